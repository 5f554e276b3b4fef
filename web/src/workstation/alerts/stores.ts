// The alert stores of one symbol: price alerts and the reference-alert memory.
import { decodeStored, encodeStored, getText, isPlainObject } from '../../state/storage';
import { FIRED_KEEP, EVENTS_KEEP, type PriceAlert, type RefAlertState, type RefEvent } from './sweeps';

export const alertsKey = (sym: string) => `alerts:${sym}`;
export const refAlertsKey = (sym: string) => `refalerts:${sym}`;

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function alertOf(v: unknown): PriceAlert | null {
  if (!isPlainObject(v) || typeof v.id !== 'string' || !finite(v.price)) return null;
  const a: PriceAlert = {
    id: v.id,
    price: v.price,
    enabled: v.enabled !== false,
    createdAt: finite(v.createdAt) ? v.createdAt : 0,
  };
  if (typeof v.label === 'string') a.label = v.label;
  if (finite(v.armedFrom)) a.armedFrom = v.armedFrom;
  if (finite(v.triggeredAt)) a.triggeredAt = v.triggeredAt;
  return a;
}

export function readAlerts(sym: string): PriceAlert[] {
  const v = decodeStored(getText(alertsKey(sym)));
  return Array.isArray(v) ? v.map(alertOf).filter((a): a is PriceAlert => a !== null) : [];
}

function eventOf(v: unknown): RefEvent | null {
  if (!isPlainObject(v) || typeof v.key !== 'string' || !finite(v.price)) return null;
  return {
    key: v.key,
    kind: typeof v.kind === 'string' ? v.kind : '',
    price: v.price,
    label: typeof v.label === 'string' ? v.label : '',
    at: finite(v.at) ? v.at : 0,
  };
}

export function readRefAlertState(sym: string): RefAlertState {
  const v = decodeStored(getText(refAlertsKey(sym)));
  if (!isPlainObject(v)) return { fired: [], events: [] };
  const fired = Array.isArray(v.fired) ? v.fired.filter((k): k is string => typeof k === 'string') : [];
  const events = Array.isArray(v.events)
    ? v.events.map(eventOf).filter((e): e is RefEvent => e !== null)
    : [];
  return { fired: fired.slice(-FIRED_KEEP), events: events.slice(0, EVENTS_KEEP) };
}

export { encodeStored };
