// A 2-D context stand-in for tests: it keeps the drawing state a canvas keeps
// and logs every drawing call with the state it was made in.

export interface Call {
  op: string;
  args: unknown[];
  fillStyle: string;
  strokeStyle: string;
  globalAlpha: number;
  font: string;
  lineWidth: number;
  dash: number[];
  /** Scale of the current transform (x). */
  scale: number;
}

interface State {
  fillStyle: string;
  strokeStyle: string;
  globalAlpha: number;
  font: string;
  lineWidth: number;
  dash: number[];
  textAlign: string;
  textBaseline: string;
  letterSpacing: string;
  m: [number, number, number, number, number, number];
}

const DRAWS = [
  'fillRect',
  'strokeRect',
  'clearRect',
  'rect',
  'fill',
  'stroke',
  'fillText',
  'moveTo',
  'lineTo',
  'arc',
  'clip',
];

export class RecordingContext {
  calls: Call[] = [];
  private s: State = {
    fillStyle: '#000000',
    strokeStyle: '#000000',
    globalAlpha: 1,
    font: '10px sans-serif',
    lineWidth: 1,
    dash: [],
    textAlign: 'start',
    textBaseline: 'alphabetic',
    letterSpacing: '0px',
    m: [1, 0, 0, 1, 0, 0],
  };
  private stack: State[] = [];

  get fillStyle(): unknown {
    return this.s.fillStyle;
  }
  set fillStyle(v: unknown) {
    this.s.fillStyle = typeof v === 'string' ? v : '<gradient>';
  }
  get strokeStyle(): unknown {
    return this.s.strokeStyle;
  }
  set strokeStyle(v: unknown) {
    this.s.strokeStyle = String(v);
  }
  get globalAlpha(): number {
    return this.s.globalAlpha;
  }
  set globalAlpha(v: number) {
    this.s.globalAlpha = v;
  }
  get font(): string {
    return this.s.font;
  }
  set font(v: string) {
    this.s.font = v;
  }
  get lineWidth(): number {
    return this.s.lineWidth;
  }
  set lineWidth(v: number) {
    this.s.lineWidth = v;
  }
  get textAlign(): string {
    return this.s.textAlign;
  }
  set textAlign(v: string) {
    this.s.textAlign = v;
  }
  get textBaseline(): string {
    return this.s.textBaseline;
  }
  set textBaseline(v: string) {
    this.s.textBaseline = v;
  }
  get letterSpacing(): string {
    return this.s.letterSpacing;
  }
  set letterSpacing(v: string) {
    this.s.letterSpacing = v;
  }

  private log(op: string, args: unknown[]): void {
    const s = this.s;
    this.calls.push({
      op,
      args,
      fillStyle: s.fillStyle,
      strokeStyle: s.strokeStyle,
      globalAlpha: s.globalAlpha,
      font: s.font,
      lineWidth: s.lineWidth,
      dash: s.dash,
      scale: s.m[0],
    });
  }

  save(): void {
    this.stack.push({ ...this.s, m: [...this.s.m] as State['m'] });
  }
  restore(): void {
    const s = this.stack.pop();
    if (s) this.s = s;
  }
  translate(x: number, y: number): void {
    const m = this.s.m;
    m[4] += m[0] * x + m[2] * y;
    m[5] += m[1] * x + m[3] * y;
  }
  scale(x: number, y: number): void {
    const m = this.s.m;
    m[0] *= x;
    m[1] *= x;
    m[2] *= y;
    m[3] *= y;
  }
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void {
    this.s.m = [a, b, c, d, e, f];
  }
  setLineDash(d: number[]): void {
    this.s.dash = [...d];
  }
  getLineDash(): number[] {
    return [...this.s.dash];
  }
  beginPath(): void {
    this.log('beginPath', []);
  }
  closePath(): void {}
  createLinearGradient(): { addColorStop(): void } {
    return { addColorStop() {} };
  }
  measureText(text: string): { width: number } {
    return { width: text.length * 6 };
  }

  /** Calls of one kind. */
  ops(op: string): Call[] {
    return this.calls.filter((c) => c.op === op);
  }

  /** Texts drawn, with their colour and font. */
  texts(): {
    text: string;
    color: string;
    alpha: number;
    font: string;
    x: number;
    y: number;
    scale: number;
  }[] {
    return this.ops('fillText').map((c) => ({
      text: String(c.args[0]),
      color: c.fillStyle,
      alpha: c.globalAlpha,
      font: c.font,
      x: c.args[1] as number,
      y: c.args[2] as number,
      scale: c.scale,
    }));
  }
}

for (const op of DRAWS) {
  (RecordingContext.prototype as unknown as Record<string, (...a: unknown[]) => void>)[op] = function (
    this: RecordingContext,
    ...args: unknown[]
  ) {
    (this as unknown as { log(op: string, a: unknown[]): void }).log(op, args);
  };
}

/** The recording context typed as the canvas one, for the painter. */
export function recordingContext(): { rec: RecordingContext; ctx: CanvasRenderingContext2D } {
  const rec = new RecordingContext();
  return { rec, ctx: rec as unknown as CanvasRenderingContext2D };
}
