// Runs in Chromium: mounts the drawer's Read tab on the newest of 20 sample days and answers the
// time of each re-render after a live bar changed that day's profile.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { classifyDay } from '../src/structure';
import { sampleGroups } from '../src/zevirov-chart/component/sampleChart';
import { Drawer } from '../src/workstation/drawer/Drawer';
import { NO_SIGNALS } from '../src/workstation/drawer/terms';
import type { Zevirov } from '../src/zevirov/types';

const { profiles } = sampleGroups(20);
const last = profiles[profiles.length - 1];
const prior = profiles[profiles.length - 2];

const host = document.createElement('div');
host.style.cssText = 'position:absolute;right:0;top:0;width:288px;height:920px;overflow:auto';
document.body.appendChild(host);
const root = createRoot(host);

function draw(p: Zevirov): void {
  const read = classifyDay(p, { prior, developing: true });
  root.render(
    <Drawer
      profile={p}
      composite={false}
      precision={2}
      vaMetric="volume"
      read={read}
      loading={false}
      timeTravel={false}
      signals={NO_SIGNALS}
      taken={NO_SIGNALS}
      onTaken={() => {}}
      onAddLine={() => {}}
    />,
  );
}

flushSync(() => draw(last));

// A live bar: the newest period reaches a tick higher and the close moves with it.
function barred(i: number): Zevirov {
  const periods = last.periods.map((q, k) =>
    k === last.periods.length - 1 ? { ...q, high: q.high + (i % 2) * 0.25 } : q,
  );
  return { ...last, periods, close: last.close + (i % 3) * 0.25 };
}

(window as unknown as { drawerBench: unknown }).drawerBench = {
  rerenders(warmup: number, runs: number): number[] {
    const times: number[] = [];
    for (let i = 0; i < warmup + runs; i++) {
      const p = barred(i);
      const t0 = performance.now();
      flushSync(() => draw(p));
      const t = performance.now() - t0;
      if (i >= warmup) times.push(t);
    }
    return times;
  },
};
document.body.dataset.ready = '1';
