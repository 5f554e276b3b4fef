// The Morning Brief of a chart, built only while its dialog is open and the chart is not loading.
import { useMemo, useRef } from 'react';
import { baseRateCache } from '../../structure';
import type { Bar, Zevirov } from '../../zevirov/types';
import { buildBrief, type MorningBrief } from './build';

const STAMP = new Intl.DateTimeFormat('en-US', {
  month: 'short',
  day: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  hour12: false,
});

export function useMorningBrief(o: {
  open: boolean;
  profiles: readonly Zevirov[];
  sessionBars?: readonly (readonly Bar[] | undefined)[];
  symbol: string;
  developing: boolean;
  precision?: number;
}): MorningBrief | null {
  const cache = useRef(baseRateCache());
  return useMemo(
    () =>
      o.open
        ? buildBrief(o.profiles, {
            symbol: o.symbol,
            lastIsDeveloping: o.developing,
            precision: o.precision,
            now: STAMP.format(new Date()),
            sessionBars: o.sessionBars,
            rateCache: cache.current,
          })
        : null,
    [o.open, o.profiles, o.sessionBars, o.symbol, o.developing, o.precision],
  );
}
