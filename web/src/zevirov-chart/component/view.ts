// The chart component's camera policy and the pure decisions behind its
// gestures, apart from React so that each rule can be checked on its own.

import { round8 } from '../../zevirov/ticks';
import {
  autoCentreTx,
  autoCentreTy,
  cameraAction,
  centreDay,
  fitAll,
  fitDay,
  fitRecent,
  reanchorCamera,
  zoomCamera,
  type Camera,
  type DayAnchor,
} from '../camera';
import type { DisplayOptions } from '../display';
import {
  axisMetrics,
  LAYOUT,
  type ChartLayout,
  type DayGroup,
  type GroupSpan,
  type LayoutColumn,
  type Margins,
} from '../layout';

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

/** Pixels per price unit at scale 1: 40 × vScale ÷ tickMult. */
export function chartPxp(options: Partial<DisplayOptions> | undefined): number {
  const v = options?.vScale;
  const m = options?.tickMult;
  const vScale = clamp(typeof v === 'number' && Number.isFinite(v) ? v : 1, 0.25, 1);
  const tickMult = Math.max(1, Math.round(typeof m === 'number' && Number.isFinite(m) ? m : 1));
  return (LAYOUT.rowHeight * vScale) / tickMult;
}

export function roundToTick(price: number, tick: number): number {
  const t = tick > 0 && Number.isFinite(tick) ? tick : 0.25;
  return round8(Math.round(price / t) * t);
}

/** Tick-rounded price under a screen y. */
export function priceAtY(y: number, camera: Camera, pxp: number, tick: number): number {
  return roundToTick(-((y - camera.ty) / camera.scale) / pxp, tick);
}

export function yOfPrice(price: number, camera: Camera, pxp: number): number {
  return camera.ty - price * pxp * camera.scale;
}

export function contentX(x: number, camera: Camera): number {
  return (x - camera.tx) / camera.scale;
}

/** The laid-out column under a content x. */
export function columnAt(layout: ChartLayout, cx: number): LayoutColumn | null {
  for (const c of layout.cols) if (cx >= c.x && cx <= c.x + c.w) return c;
  return null;
}

/** The group span under a content x. */
export function spanAt(layout: ChartLayout, cx: number): GroupSpan | null {
  for (const s of layout.groupSpans) if (cx >= s.x0 && cx <= s.x1) return s;
  return null;
}

/** Tick size and precision of the first column's profile. */
export function firstProfileTicks(layout: ChartLayout): { tick: number; precision: number } {
  const cfg = layout.cols[0]?.zevirov.config;
  const tick = cfg && cfg.tickSize > 0 ? cfg.tickSize : 0.25;
  const precision = cfg && Number.isFinite(cfg.pricePrecision) ? cfg.pricePrecision : 2;
  return { tick, precision };
}

export interface PlotBox {
  left: number;
  right: number;
  top: number;
  bottom: number;
  /** Width of the price axis right of the plot. */
  axisWidth: number;
  /** Axis growth factor (Part of the axis metrics). */
  k: number;
}

export function plotBox(
  layout: ChartLayout,
  camera: Camera | null,
  width: number,
  height: number,
  margins: Margins,
  priceAxisScale: number | undefined,
): PlotBox {
  const { precision } = firstProfileTicks(layout);
  const axis = axisMetrics(camera?.scale ?? 1, priceAxisScale, layout.priceMax, precision, margins.axis);
  return {
    left: margins.left,
    right: width - axis.width,
    top: margins.top,
    bottom: height - margins.bottom,
    axisWidth: axis.width,
    k: axis.k,
  };
}

/** Wheel deltas in pixels: lines count 40 px, pages 400 px. */
export function wheelDistance(deltaY: number, deltaMode: number): number {
  return deltaY * (deltaMode === 1 ? 40 : deltaMode === 2 ? 400 : 1);
}

export const WHEEL_FACTOR_MIN = 1 / 1.5;
export const WHEEL_FACTOR_MAX = 1.5;

export function wheelFactor(deltaY: number, deltaMode = 0): number {
  const f = Math.exp(-wheelDistance(deltaY, deltaMode) * 0.0015);
  return Number.isFinite(f) ? clamp(f, WHEEL_FACTOR_MIN, WHEEL_FACTOR_MAX) : 1;
}

export const ZOOM_STEP = 1.25;
/** A press that moves further than this is a drag, not a click. */
export const DRAG_THRESHOLD_PX = 4;
/** Reach of a horizontal line for grabbing and for its context menu. */
export const HLINE_REACH_PX = 5;

export function isDrag(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) > DRAG_THRESHOLD_PX;
}

/** A command from the host: a new `n` runs `dir`. */
export interface CameraCommand {
  n: number;
  dir: 'in' | 'out' | 'reset' | 'reset-all';
}

/** Everything the camera policy keeps between frames. */
export interface CameraState {
  camera: Camera | null;
  /** The camera came from an automatic fit (new data refits it). */
  fromFit: boolean;
  pendingFrame: string | null;
  /** The camera from before a day was framed. */
  savedCamera: Camera | null;
  fitAllRequested: boolean;
  cmdN: number | undefined;
  frameDay: string | null;
  datasetKey: string | undefined;
  groups: readonly DayGroup[] | null;
  anchor: DayAnchor | null;
  /** The camera the anchor was taken from. */
  anchorCamera: Camera | null;
  pxp: number;
  /** What auto-centre last followed. */
  centred: { price: number; width: number; height: number; groups: readonly DayGroup[] | null } | null;
  width: number;
}

export interface CameraInputs {
  groups: readonly DayGroup[];
  layout: ChartLayout;
  datasetKey?: string;
  frameDay?: string | null;
  camCmd?: CameraCommand | null;
  width: number;
  height: number;
  pxp: number;
  margins: Margins;
  priceAxisScale?: number;
  autoCenter?: boolean;
  autoCenterBias?: number;
  autoCenterRightPct?: number;
  currentPrice?: number | null;
}

/** What the policy knew of a camera it handed to the memory. */
interface CameraOrigin {
  fromFit: boolean;
  /** The groups list the camera was last settled on. */
  groups: readonly DayGroup[] | null;
}

// Kept beside the remembered cameras, so that a chart remounting from memory applies the policy
// to data that changed while it was away: an automatic fit (also one that auto-centre or a pxp
// change has since moved) is refitted, a user camera re-anchored on its centre day.
const origins = new WeakMap<Camera, CameraOrigin>();

/** Notes where the state's camera came from; called whenever it is written to the memory. */
export function rememberCameraOrigin(st: CameraState): void {
  if (st.camera) origins.set(st.camera, { fromFit: st.fromFit, groups: st.groups });
}

export function initialCameraState(
  remembered: Camera | null | undefined,
  anchor: DayAnchor | null | undefined,
  datasetKey: string | undefined,
  camCmd: CameraCommand | null | undefined,
): CameraState {
  const origin = remembered ? origins.get(remembered) : undefined;
  return {
    camera: remembered ?? null,
    fromFit: origin?.fromFit ?? false,
    pendingFrame: null,
    savedCamera: null,
    fitAllRequested: false,
    cmdN: camCmd?.n,
    frameDay: null,
    datasetKey,
    groups: origin?.groups ?? null,
    anchor: anchor ?? null,
    anchorCamera: remembered ?? null,
    pxp: NaN,
    centred: null,
    width: NaN,
  };
}

/** A camera the user made (zoom, pan): new data keeps its day in place. */
export function withUserCamera(st: CameraState, camera: Camera): CameraState {
  if (camera === st.camera && !st.fromFit) return st;
  return { ...st, camera, fromFit: false };
}

/** Drops the camera so the next frame fits: the last five days, or everything. */
export function withRefit(st: CameraState, all: boolean): CameraState {
  return { ...st, camera: null, fitAllRequested: all };
}

function fitCamera(st: CameraState, inp: CameraInputs): Camera {
  const fit = (m: Margins) =>
    st.pendingFrame
      ? fitDay(inp.layout, st.pendingFrame, inp.width, inp.height, inp.pxp, m)
      : st.fitAllRequested
        ? fitAll(inp.layout, inp.width, inp.height, inp.pxp, m)
        : fitRecent(inp.layout, inp.width, inp.height, inp.pxp, m);
  let cam = fit(inp.margins);
  // The axis grows with the zoom; a fit that widens it is redone against the wider axis.
  const axis = plotBox(inp.layout, cam, inp.width, inp.height, inp.margins, inp.priceAxisScale).axisWidth;
  if (axis > inp.margins.axis) cam = fit({ ...inp.margins, axis });
  return cam;
}

function sameNumber(a: number, b: number): boolean {
  return a === b || (Number.isNaN(a) && Number.isNaN(b));
}

/**
 * Applies the camera policy for one frame: data-set switches, framing,
 * commands, new groups, fits, pxp changes and auto-centre. Answers the same
 * object when nothing changes, so that it can run during every render.
 */
export function resolveCamera(st: CameraState, inp: CameraInputs): CameraState {
  const s: CameraState = { ...st };
  const frameDay = inp.frameDay || null;

  if (inp.datasetKey !== s.datasetKey) {
    s.datasetKey = inp.datasetKey;
    s.camera = null;
  }

  if (frameDay !== s.frameDay) {
    if (frameDay && !s.frameDay) {
      s.savedCamera = s.camera;
      s.pendingFrame = frameDay;
      s.camera = null;
    } else if (frameDay) {
      s.pendingFrame = frameDay;
      s.camera = null;
    } else {
      if (s.savedCamera) {
        s.camera = s.savedCamera;
        s.fromFit = false;
      }
      s.savedCamera = null;
      s.pendingFrame = null;
    }
    s.frameDay = frameDay;
  }

  const hasGroups = inp.groups.length > 0 && inp.layout.cols.length > 0;
  const cmd = inp.camCmd && inp.camCmd.n !== s.cmdN ? inp.camCmd : null;
  if (inp.camCmd) s.cmdN = inp.camCmd.n;
  if (!hasGroups || !(inp.width > 0) || !(inp.height > 0)) return settle(st, s);

  if (s.camera && s.groups && inp.groups !== s.groups && !s.pendingFrame) {
    const action = cameraAction(s.fromFit, s.anchor);
    if (action === 'refit') s.camera = null;
    else if (action === 'reanchor' && s.anchor)
      s.camera = reanchorCamera(s.camera, s.anchor, inp.layout) ?? s.camera;
  }

  if (s.camera && Number.isFinite(s.pxp) && s.pxp !== inp.pxp) {
    // Keep the price at the plot's vertical middle where it is.
    const mid = inp.margins.top + (inp.height - inp.margins.top - inp.margins.bottom) / 2;
    const price = (s.camera.ty - mid) / (s.pxp * s.camera.scale);
    s.camera = { ...s.camera, ty: mid + price * inp.pxp * s.camera.scale };
  }
  s.pxp = inp.pxp;

  if (cmd && (cmd.dir === 'reset' || cmd.dir === 'reset-all')) {
    s.camera = null;
    s.fitAllRequested = cmd.dir === 'reset-all';
  }

  if (!s.camera) {
    const cam = fitCamera(s, inp);
    s.fromFit = !s.pendingFrame;
    s.camera = cam;
    s.pendingFrame = null;
    s.fitAllRequested = false;
  }

  if (cmd && (cmd.dir === 'in' || cmd.dir === 'out')) {
    const plot = plotBox(inp.layout, s.camera, inp.width, inp.height, inp.margins, inp.priceAxisScale);
    const f = cmd.dir === 'in' ? ZOOM_STEP : 1 / ZOOM_STEP;
    s.camera = zoomCamera(s.camera, f, (plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2);
    s.fromFit = false;
  }

  const price = inp.currentPrice;
  if (inp.autoCenter && typeof price === 'number' && Number.isFinite(price)) {
    const c = s.centred;
    if (
      !c ||
      c.price !== price ||
      c.width !== inp.width ||
      c.height !== inp.height ||
      c.groups !== inp.groups
    ) {
      const plot = plotBox(inp.layout, s.camera, inp.width, inp.height, inp.margins, inp.priceAxisScale);
      const cam = s.camera;
      const ty = autoCentreTy(
        cam,
        price,
        inp.pxp,
        plot.top,
        plot.bottom - plot.top,
        inp.autoCenterBias ?? 0.5,
      );
      let tx = autoCentreTx(
        cam,
        inp.layout.totalW,
        plot.right,
        plot.right - plot.left,
        inp.autoCenterRightPct ?? 0.12,
      );
      if (Math.abs(tx - cam.tx) < 0.5) tx = cam.tx;
      if (ty !== cam.ty || tx !== cam.tx) s.camera = { scale: cam.scale, tx, ty };
      s.centred = { price, width: inp.width, height: inp.height, groups: inp.groups };
    }
  } else if (s.centred) s.centred = null;

  if (s.camera !== s.anchorCamera || inp.groups !== st.groups || inp.width !== st.width) {
    const plot = plotBox(inp.layout, s.camera, inp.width, inp.height, inp.margins, inp.priceAxisScale);
    const a = centreDay(inp.layout, s.camera, inp.width, { left: plot.left, axis: plot.axisWidth });
    if (a && (!s.anchor || a.date !== s.anchor.date || a.x0 !== s.anchor.x0)) s.anchor = a;
    s.anchorCamera = s.camera;
  }
  s.groups = inp.groups;
  s.width = inp.width;
  return settle(st, s);
}

/** `prev` when `next` holds the same values, so that unchanged frames keep one state object. */
function settle(prev: CameraState, next: CameraState): CameraState {
  for (const k of Object.keys(next) as (keyof CameraState)[]) {
    const a = prev[k];
    const b = next[k];
    if (typeof a === 'number' && typeof b === 'number' ? !sameNumber(a, b) : a !== b) return next;
  }
  return prev;
}
