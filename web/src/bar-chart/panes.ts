// Indicator panes below the price plot: their layout and the pane types' short names.

export { dragPaneDivider, layoutPanes, PANE_GAP, PANE_MIN, type PaneBand } from './indicators/panes';

const SHORT_NAMES: Readonly<Record<string, string>> = {
  volume: 'Vol',
  volumeDelta: 'Δ vol',
  cvd: 'CVD',
  rsi: 'RSI',
  stoch: 'Stoch',
  macd: 'MACD',
  atr: 'ATR',
};

export function paneShortName(id: string): string {
  return SHORT_NAMES[id] ?? id;
}
