// Alert tones synthesized on one audio context, and the stored tone and toast keep time.
import { getText, setText } from '../../state/storage';

export interface ToneRecipe {
  id: string;
  label: string;
  freqs: readonly number[];
  dur: number;
  gap: number;
  wave: OscillatorType;
  peak: number;
}

export const ALERT_TONES: readonly ToneRecipe[] = [
  { id: 'none', label: 'None', freqs: [], dur: 0, gap: 0, wave: 'sine', peak: 0 },
  { id: 'click', label: 'Click', freqs: [1500], dur: 0.03, gap: 0.04, wave: 'sine', peak: 0.18 },
  { id: 'beep', label: 'Beep', freqs: [880], dur: 0.12, gap: 0.04, wave: 'sine', peak: 0.25 },
  { id: 'double', label: 'Double beep', freqs: [880, 880], dur: 0.08, gap: 0.07, wave: 'sine', peak: 0.25 },
  { id: 'rising', label: 'Rising', freqs: [660, 990], dur: 0.1, gap: 0.04, wave: 'sine', peak: 0.25 },
  { id: 'falling', label: 'Falling', freqs: [770, 440], dur: 0.12, gap: 0.04, wave: 'sine', peak: 0.25 },
  { id: 'chime', label: 'Chime', freqs: [784, 1047, 1319], dur: 0.12, gap: 0.04, wave: 'sine', peak: 0.25 },
  { id: 'bell', label: 'Bell', freqs: [1319, 1568], dur: 0.16, gap: 0.04, wave: 'triangle', peak: 0.25 },
  {
    id: 'alarm',
    label: 'Alarm',
    freqs: [466, 392, 466, 392],
    dur: 0.14,
    gap: 0.06,
    wave: 'square',
    peak: 0.22,
  },
];

export const ALERT_TONE_KEY = 'bx:alertTone';
export const ALERT_KEEP_KEY = 'bx:alertKeep';
export const DEFAULT_TONE = 'chime';
export const KEEP_CHOICES: readonly { seconds: number; label: string }[] = [
  { seconds: 8, label: '8 seconds' },
  { seconds: 15, label: '15 seconds' },
  { seconds: 30, label: '30 seconds' },
  { seconds: 60, label: '1 minute' },
  { seconds: 0, label: 'Until I close it' },
];
const KEEPS = KEEP_CHOICES.map((k) => k.seconds);

export function isKeepSeconds(v: unknown): v is number {
  return typeof v === 'number' && KEEPS.includes(v);
}

export function readAlertTone(): string {
  const v = getText(ALERT_TONE_KEY);
  return v !== null && ALERT_TONES.some((t) => t.id === v) ? v : DEFAULT_TONE;
}

export function writeAlertTone(id: string): void {
  setText(ALERT_TONE_KEY, id);
}

export function readAlertKeep(fallback?: number): number {
  const text = getText(ALERT_KEEP_KEY);
  const stored = KEEPS.find((k) => String(k) === text);
  if (stored !== undefined) return stored;
  return isKeepSeconds(fallback) ? fallback : 8;
}

export function writeAlertKeep(seconds: number): void {
  if (isKeepSeconds(seconds)) setText(ALERT_KEEP_KEY, String(seconds));
}

/** Seeds the keep time from the reference-alert preference once, while the key is absent. */
export function seedAlertKeep(keepSeconds: unknown): void {
  if (getText(ALERT_KEEP_KEY) === null && isKeepSeconds(keepSeconds)) writeAlertKeep(keepSeconds);
}

/** How long an alert toast stays: null for until closed, else milliseconds. */
export function toastKeepFor(kind: string, seconds: number): number | null {
  return kind === 'price' || seconds === 0 ? null : seconds * 1000;
}

type AudioContextMaker = () => AudioContext | null;

function defaultMaker(): AudioContext | null {
  const C =
    typeof window === 'undefined'
      ? undefined
      : (window.AudioContext ??
        (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext);
  return C ? new C() : null;
}

let maker: AudioContextMaker = defaultMaker;
let context: AudioContext | null = null;

/** Replaces how the audio context is made (tests hand a recording stand-in); forgets the old one. */
export function setAudioContextMaker(next: AudioContextMaker | null): void {
  maker = next ?? defaultMaker;
  context = null;
}

function schedule(ctx: AudioContext, tone: ToneRecipe): void {
  let start = ctx.currentTime + 0.005;
  for (const f of tone.freqs) {
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = tone.wave;
    osc.frequency.setValueAtTime(f, start);
    gain.gain.setValueAtTime(0.0001, start);
    gain.gain.exponentialRampToValueAtTime(tone.peak, start + 0.008);
    gain.gain.exponentialRampToValueAtTime(0.0001, start + tone.dur);
    osc.connect(gain);
    gain.connect(ctx.destination);
    osc.start(start);
    osc.stop(start + tone.dur + 0.02);
    start += tone.dur + tone.gap;
  }
}

/** Plays a tone of the table; "none" and unknown ids play nothing, and every failure is quiet. */
export function playAlertTone(id: string): void {
  const tone = ALERT_TONES.find((t) => t.id === id);
  if (!tone || tone.freqs.length === 0) return;
  try {
    context ??= maker();
    const ctx = context;
    if (!ctx) return;
    if (ctx.state === 'running') {
      schedule(ctx, tone);
      return;
    }
    void ctx
      .resume()
      .then(() => schedule(ctx, tone))
      .catch(() => {});
  } catch {
    // No sound is better than a broken sweep.
  }
}
