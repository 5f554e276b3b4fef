// A 2-D context that records what is drawn, for the painters' tests (no canvas in Node).

export interface Op {
  op: string;
  args: number[];
  text?: string;
  fill: string;
  stroke: string;
  alpha: number;
  dash: number[];
  width: number;
}

class StubPath {
  moveTo(): void {}
  lineTo(): void {}
  rect(): void {}
  ellipse(): void {}
  arc(): void {}
}

/** With `paths`, the points of paths are recorded too. */
export function recordingContext(paths = false): { ctx: CanvasRenderingContext2D; ops: Op[] } {
  (globalThis as { Path2D?: unknown }).Path2D ??= StubPath;
  const ops: Op[] = [];
  const state = {
    fillStyle: '#000000' as unknown,
    strokeStyle: '#000000' as unknown,
    globalAlpha: 1,
    lineWidth: 1,
  };
  let dash: number[] = [];
  const stack: (typeof state & { dash: number[] })[] = [];
  const rec = (op: string, args: number[], text?: string) =>
    ops.push({
      op,
      args,
      text,
      fill: String(state.fillStyle),
      stroke: String(state.strokeStyle),
      alpha: state.globalAlpha,
      dash,
      width: state.lineWidth,
    });
  const base = {
    save: () => stack.push({ ...state, dash }),
    restore: () => {
      const s = stack.pop();
      if (s) {
        Object.assign(state, s);
        dash = s.dash;
      }
    },
    setLineDash: (d: number[]) => (dash = [...d]),
    measureText: (t: string) => ({ width: t.length * 6 }),
    createLinearGradient: () => ({ addColorStop: () => {}, toString: () => 'gradient' }),
    fillRect: (...a: number[]) => rec('fillRect', a),
    strokeRect: (...a: number[]) => rec('strokeRect', a),
    clearRect: (...a: number[]) => rec('clearRect', a),
    fillText: (t: string, ...a: number[]) => rec('fillText', a, t),
    fill: () => rec('fill', []),
    stroke: () => rec('stroke', []),
    ...(paths && {
      beginPath: () => rec('beginPath', []),
      moveTo: (...a: number[]) => rec('moveTo', a),
      lineTo: (...a: number[]) => rec('lineTo', a),
      rect: (...a: number[]) => rec('rect', a),
      closePath: () => rec('closePath', []),
    }),
  };
  const ctx = new Proxy(base as Record<string | symbol, unknown>, {
    get: (t, k) => (k in t ? t[k] : k in state ? state[k as keyof typeof state] : () => {}),
    set: (_t, k, v) => {
      (state as Record<string | symbol, unknown>)[k] = v;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, ops };
}
