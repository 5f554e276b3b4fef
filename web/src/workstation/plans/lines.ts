// The lines an armed or active scenario draws on the chart: its frozen trigger, out and target levels.
import type { AutoLine } from '../levels/overlays';
import { conditionText, type Scenario } from './model';

export function planLines(
  scenarios: readonly Scenario[],
  colors: { muted: string; up: string; down: string },
  fmt: (p: number) => string,
  now: number,
): AutoLine[] {
  const out: AutoLine[] = [];
  for (const s of scenarios) {
    if (s.state !== 'armed' && s.state !== 'active') continue;
    const title = s.title.trim() || 'Plan';
    const createdAt = s.stateAt.armed ?? now;
    const at = (key: string) => {
      const v = s.runtime.levels[key];
      return typeof v === 'number' && Number.isFinite(v) ? v : null;
    };
    const conditions = (list: Scenario['trigger'], p: 't' | 'i', label: string, color: string) =>
      list.forEach((c, i) => {
        const price = at(`${p}${i}`);
        if (price === null) return;
        out.push({
          id: `plan:${s.id}:${p}${i}`,
          price,
          label: `${title} ${label}`,
          color,
          style: 'dashed',
          source: 'auto',
          kind: 'plan',
          createdAt,
          note: conditionText(c, fmt, price),
        });
      });
    conditions(s.trigger, 't', 'trigger', colors.muted);
    conditions(s.invalidation, 'i', 'out', colors.down);
    s.targets.forEach((_, i) => {
      const price = at(`g${i}`);
      if (price === null) return;
      out.push({
        id: `plan:${s.id}:g${i}`,
        price,
        label: `${title} target`,
        color: colors.up,
        style: 'solid',
        source: 'auto',
        kind: 'plan',
        createdAt,
        note: `Target: ${fmt(price)}`,
      });
    });
  }
  return out;
}
