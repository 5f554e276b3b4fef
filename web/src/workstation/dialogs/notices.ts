// The third-party notices, loaded the first time they are viewed.
// Shortened listing: the page's shipped packages come from its package file, the native program's
// libraries are named by hand, and the licence texts themselves are not bundled yet.
import pkg from '../../../package.json';

export interface NoticeComponent {
  name: string;
  version: string;
  license: string;
}

export interface Notices {
  /** YYYY-MM-DD. */
  generated: string;
  page: NoticeComponent[];
  native: NoticeComponent[];
  /** Licence identifier -> full text. */
  licenses: Record<string, string>;
}

const PAGE_LICENSES: Record<string, string> = { jspdf: 'MIT', react: 'MIT', 'react-dom': 'MIT' };

const NATIVE: NoticeComponent[] = [
  { name: 'GTK', version: '3', license: 'LGPL-2.1-or-later' },
  { name: 'WebKitGTK', version: '4.1 API', license: 'LGPL-2.1-or-later' },
  { name: 'Brotli', version: '1', license: 'MIT' },
  { name: 'nlohmann/json', version: '3', license: 'MIT' },
  { name: 'Boost', version: '1.81 or later', license: 'BSL-1.0' },
  { name: 'OpenSSL', version: '3', license: 'Apache-2.0' },
  { name: 'SQLite', version: '3', license: 'blessing' },
];

export const NOTICES: Notices = {
  generated: '2026-12-26',
  page: Object.entries(pkg.dependencies as Record<string, string>).map(([name, range]) => ({
    name,
    version: range.replace(/^[\^~]/, ''),
    license: PAGE_LICENSES[name] ?? 'see the package',
  })),
  native: NATIVE,
  licenses: {},
};
