// The third-party notices, generated when the page is built: every package the bundle draws
// code or fonts from, with its version, licence identifier and own licence text, and the Debian
// packages of the native program (listed by scripts/notices-debian.py from the program's shared
// libraries). A shipped package without a licence fails the build.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import type { Plugin } from 'vite';

/** Replaced in the built notices module by the listing's JSON text. */
export const NOTICES_PLACEHOLDER = '__BX_NOTICES_LISTING__';

export interface NoticeComponent {
  name: string;
  version: string;
  license: string;
  /** The package's own licence text (page components). */
  text?: string;
}

export interface NoticesListing {
  generated: string;
  page: NoticeComponent[];
  native: NoticeComponent[];
  licenses: Record<string, string>;
}

const LICENCE_FILE = /^(licen[cs]e|copying|notice)([-.][\w-]+)?(\.(md|txt))?$/i;

interface PackageJson {
  name?: string;
  version?: string;
  license?: string | { type?: string };
  licenses?: { type?: string }[];
}

/** The root folder of the package that holds `file` (the last node_modules entry of its path). */
export function packageRoot(file: string): string | null {
  const at = file.lastIndexOf('/node_modules/');
  if (at < 0) return null;
  const rest = file.slice(at + '/node_modules/'.length).split('/');
  const depth = rest[0].startsWith('@') ? 2 : 1;
  return file.slice(0, at) + '/node_modules/' + rest.slice(0, depth).join('/');
}

function licenceId(pkg: PackageJson): string | null {
  if (typeof pkg.license === 'string' && pkg.license.trim()) return pkg.license.trim();
  if (pkg.license && typeof pkg.license === 'object' && pkg.license.type) return pkg.license.type;
  const types = (pkg.licenses ?? []).map((l) => l.type).filter(Boolean);
  return types.length > 0 ? types.join(' OR ') : null;
}

/** One page component from its package folder; throws for a package without a licence. */
export function pageComponent(root: string): NoticeComponent {
  const pkg = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')) as PackageJson;
  const name = pkg.name ?? root.split('/node_modules/').pop() ?? root;
  const license = licenceId(pkg);
  const file = readdirSync(root).find((f) => LICENCE_FILE.test(f));
  if (!license || !file) throw new Error(`${name} ships without a ${license ? 'licence text' : 'licence'}`);
  return { name, version: pkg.version ?? '', license, text: readFileSync(join(root, file), 'utf8').trim() };
}

// Packages a style sheet takes files from by a bare package address, as the fonts are.
const STYLE_PACKAGE = /url\(\s*['"]?((?:@[\w.-]+\/)?[\w.-]+)\/[^)'"]+/g;

function stylePackages(file: string, nodeModules: string): string[] {
  const out: string[] = [];
  for (const m of readFileSync(file, 'utf8').matchAll(STYLE_PACKAGE)) {
    const root = join(nodeModules, m[1]);
    if (existsSync(join(root, 'package.json'))) out.push(root);
  }
  return out;
}

export interface DebianListing {
  components: NoticeComponent[];
  licenses: Record<string, string>;
}

export interface NoticesOptions {
  /** The repository (for scripts/ and build/). */
  repo: string;
  /** System files the page ships (the PDF faces): listed with their Debian package. */
  systemFiles: string[];
}

function debian(repo: string, args: string[]): DebianListing {
  const out = execFileSync('python3', [join(repo, 'scripts/notices-debian.py'), ...args], {
    encoding: 'utf8',
    maxBuffer: 64 * 1024 * 1024,
  });
  return JSON.parse(out) as DebianListing;
}

/** The native program's listing: the one its build left, or one made from a built program. */
function nativeListing(repo: string): DebianListing | null {
  const saved = process.env.BX_NATIVE_NOTICES ?? join(repo, 'build/native-notices.json');
  if (existsSync(saved)) return JSON.parse(readFileSync(saved, 'utf8')) as DebianListing;
  return null;
}

export function noticesPlugin(options: NoticesOptions): Plugin {
  let listing: string | null = null;
  return {
    name: 'notices',
    apply: 'build',
    renderChunk(code) {
      if (!code.includes(NOTICES_PLACEHOLDER)) return null;
      if (listing === null) {
        const roots = new Set<string>();
        for (const id of this.getModuleIds()) {
          const file = id.split('?')[0];
          const root = packageRoot(file);
          if (root) roots.add(root);
          else if (file.endsWith('.css') && existsSync(file)) {
            for (const r of stylePackages(file, resolve(options.repo, 'web/node_modules'))) roots.add(r);
          }
        }
        const page: NoticeComponent[] = [];
        for (const root of [...roots].sort()) {
          try {
            page.push(pageComponent(root));
          } catch (e) {
            this.error(`notices: ${(e as Error).message}`);
          }
        }
        const licenses: Record<string, string> = {};
        const system = debian(
          options.repo,
          options.systemFiles.flatMap((f) => ['--file', f]),
        );
        for (const c of system.components)
          page.push({
            ...c,
            text: c.license
              .split(' and ')
              .map((id) => system.licenses[id])
              .join('\n\n'),
          });
        const native = nativeListing(options.repo);
        Object.assign(licenses, native?.licenses ?? {});
        const out: NoticesListing = {
          generated: new Date().toISOString().slice(0, 10),
          page,
          native: native?.components ?? [],
          licenses,
        };
        listing = JSON.stringify(out);
      }
      const text = JSON.stringify(listing);
      return {
        code: code.replace(new RegExp(`(['"\`])${NOTICES_PLACEHOLDER}\\1`, 'g'), () => text),
        map: null,
      };
    },
  };
}

export const REPO = resolve(dirname(new URL(import.meta.url).pathname), '../..');
