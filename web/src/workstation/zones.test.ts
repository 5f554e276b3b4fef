import { describe, expect, it } from 'vitest';
import { displayToMinute, hoverZoneOf, minuteToDisplay } from './zones';

const JULY = Date.UTC(2026, 6, 15, 14);
const JANUARY = Date.UTC(2026, 0, 15, 14);

describe('display-zone conversion', () => {
  it.each<[string, string, number, number, string]>([
    ['Tokyo, the open', 'tok', 570, JULY, '22:30'],
    ['Tokyo, the close past midnight', 'tok', 960, JULY, '05:00'],
    ['Tokyo in winter', 'tok', 960, JANUARY, '06:00'],
    ['UTC in winter', 'utc', 570, JANUARY, '14:30'],
    ['Los Angeles, back over midnight', 'pt', 60, JULY, '22:00'],
    ['New York itself', 'et', 0, JULY, '00:00'],
  ])('%s', (_name, zone, minute, now, text) => {
    expect(minuteToDisplay(minute, zone, now)).toBe(text);
    expect(displayToMinute(text, zone, now)).toBe(minute);
  });

  it('stores a London 09:30 in July as New York minute 270', () => {
    expect(displayToMinute('09:30', 'lon', JULY)).toBe(270);
  });

  it('reads missing parts as 0', () => {
    expect(displayToMinute('9', 'et', JULY)).toBe(540);
    expect(displayToMinute('', 'et', JULY)).toBe(0);
  });

  it('labels hover cards with the zone and its offset', () => {
    expect(hoverZoneOf('lon', JULY)).toEqual({ zone: 'Europe/London', offsetMin: 60, abbr: 'LON' });
    expect(hoverZoneOf('utc', JULY)).toEqual({ zone: 'UTC', offsetMin: 0, abbr: 'UTC' });
  });
});
