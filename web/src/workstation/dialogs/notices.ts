// The third-party notices, loaded the first time they are viewed. The listing is written into
// this module when the page is built (tools/notices.ts); a page served by the development server
// has none.

export interface NoticeComponent {
  name: string;
  version: string;
  license: string;
  /** The component's own licence text (components of the page). */
  text?: string;
}

export interface Notices {
  /** YYYY-MM-DD; empty when the page was not built. */
  generated: string;
  page: NoticeComponent[];
  native: NoticeComponent[];
  /** Licence identifier -> full text, for the native components. */
  licenses: Record<string, string>;
}

const LISTING: string = '__BX_NOTICES_LISTING__';

export function parseNotices(text: string): Notices {
  try {
    const v = JSON.parse(text) as Notices;
    if (typeof v.generated === 'string' && Array.isArray(v.page) && Array.isArray(v.native)) return v;
  } catch {
    // not built: the empty listing below
  }
  return { generated: '', page: [], native: [], licenses: {} };
}

export const NOTICES: Notices = parseNotices(LISTING);
