// The user's own lines and zones of a symbol, and the generated levels held past their session.

export interface UserLine {
  id: string;
  price: number;
  label: string;
  color: string;
  style: 'solid' | 'dashed';
  source: 'manual';
  kind: 'custom';
  createdAt: number;
  note?: string;
  scope?: 'both';
}

export interface UserZone {
  id: string;
  top: number;
  bottom: number;
  label: string;
  color: string;
  source: 'manual';
  note?: string;
}

export type HeldSide = 'high' | 'low' | 'vpoc' | 'spUp' | 'spDown' | 'gapUp' | 'gapDown' | 'lvn';

export interface HeldLevel {
  key: string;
  kind: string;
  side: HeldSide;
  anchor: number;
  /** Price height of one profile row. */
  letter: number;
  originTs: number;
  label: string;
  textColor: string;
  lineColor: string;
}

export const CUSTOM_COLOR = '#35c5d8';
export const MAX_FILE_LINES = 200;
export const MAX_FILE_ZONES = 50;
