// Notices about the live session: the debrief is ready once the session has closed, and IB is
// sending delayed data.
import { useEffect, useRef } from 'react';
import { notify } from '../../shell/ui';
import { minuteOfDay } from '../../zevirov/clock';
import { SESSION_ZONE } from '../viewProfiles';

export const DEBRIEF_READY_TEXT = 'Debrief ready: the session is closed';
export const IB_DELAYED_TEXT =
  'IB is sending delayed data, about 15 minutes behind. Turn on a real-time CME data subscription in IB to go live.';
export const DEBRIEF_CHECK_MS = 30_000;
const READY_WINDOW_MIN = 5;

/** The trading day to announce the debrief for, or null: within 5 minutes after the close. */
export function debriefReadyDay(now: number, sessionEnd: number, alreadyFor: number | null): number | null {
  const m = minuteOfDay(now, SESSION_ZONE);
  const after = (((m - sessionEnd) % 1440) + 1440) % 1440;
  if (after > READY_WINDOW_MIN) return null;
  // The close falls once a day, so the day of the close instant names the trading day.
  const day = Math.floor((now - after * 60_000) / 86_400_000);
  return day === alreadyFor ? null : day;
}

export function useSessionNotices(i: { ibLive: boolean; ibDelayed: boolean; sessionEnd: number }): void {
  const told = useRef<number | null>(null);
  const end = useRef(i.sessionEnd);
  end.current = i.sessionEnd;
  useEffect(() => {
    if (!i.ibLive) return;
    const check = () => {
      const day = debriefReadyDay(Date.now(), end.current, told.current);
      if (day === null) return;
      told.current = day;
      notify(DEBRIEF_READY_TEXT, 'info');
    };
    const timer = setInterval(check, DEBRIEF_CHECK_MS);
    return () => clearInterval(timer);
  }, [i.ibLive]);

  useEffect(() => {
    if (i.ibDelayed) notify(IB_DELAYED_TEXT, 'info', { persist: true });
  }, [i.ibDelayed]);
}
