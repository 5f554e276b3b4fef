// A plan day's scenarios as stored: "plan:<store symbol>:<day>", read back defensively.
import { decodeStored, encodeStored, getText, isPlainObject } from '../../state/storage';
import { emptyRuntime, planKey, type Scenario } from './model';

const STATES = ['draft', 'armed', 'active', 'achieved', 'invalidated', 'expired'];
const DIRS = ['long', 'short', 'watch'];

function scenarioOf(v: unknown): Scenario | null {
  if (!isPlainObject(v) || typeof v.id !== 'string') return null;
  const list = (x: unknown) => (Array.isArray(x) ? x.filter(isPlainObject) : []);
  const rt = isPlainObject(v.runtime) ? v.runtime : {};
  return {
    id: v.id,
    day: typeof v.day === 'string' ? v.day : '',
    symbol: typeof v.symbol === 'string' ? v.symbol : '',
    title: typeof v.title === 'string' ? v.title : '',
    direction: DIRS.includes(v.direction as string) ? (v.direction as Scenario['direction']) : 'long',
    trigger: list(v.trigger) as unknown as Scenario['trigger'],
    invalidation: list(v.invalidation) as unknown as Scenario['invalidation'],
    targets: list(v.targets) as unknown as Scenario['targets'],
    note: typeof v.note === 'string' ? v.note : '',
    source: v.source === 'brief' ? 'brief' : 'manual',
    state: STATES.includes(v.state as string) ? (v.state as Scenario['state']) : 'draft',
    stateAt: isPlainObject(v.stateAt) ? (v.stateAt as Scenario['stateAt']) : {},
    runtime: {
      ...emptyRuntime(),
      ...(isPlainObject(rt.levels) ? { levels: rt.levels as Scenario['runtime']['levels'] } : {}),
      ...(isPlainObject(rt.latched) ? { latched: rt.latched as Scenario['runtime']['latched'] } : {}),
      ...(isPlainObject(rt.holdSince) ? { holdSince: rt.holdSince as Scenario['runtime']['holdSince'] } : {}),
    },
    ...(isPlainObject(v.outcome) && typeof v.outcome.call === 'string'
      ? { outcome: v.outcome as Scenario['outcome'] }
      : {}),
  };
}

export function readPlan(sym: string, day: string): Scenario[] {
  const v = decodeStored(getText(planKey(sym, day)));
  return Array.isArray(v) ? v.map(scenarioOf).filter((s): s is Scenario => s !== null) : [];
}

export const encodePlan = (list: readonly Scenario[]) => encodeStored(list);
