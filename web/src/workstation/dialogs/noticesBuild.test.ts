import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { packageRoot, pageComponent, REPO } from '../../../tools/notices';

function fakePackage(files: Record<string, string>): string {
  const root = join(mkdtempSync(join(tmpdir(), 'bx-notices-')), 'node_modules', 'pkg');
  mkdirSync(root, { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(join(root, name), text);
  return root;
}

describe('notices of the page', () => {
  it.each([
    ['/w/node_modules/react/index.js', '/w/node_modules/react'],
    ['/w/node_modules/@fontsource/inter/files/a.woff2', '/w/node_modules/@fontsource/inter'],
    ['/w/node_modules/jspdf/node_modules/fflate/esm/x.js', '/w/node_modules/jspdf/node_modules/fflate'],
    ['/w/src/main.tsx', null],
  ])('finds the package of %s', (file, root) => {
    expect(packageRoot(file)).toBe(root);
  });

  it('takes the version, licence and own licence text of a package', () => {
    const root = fakePackage({
      'package.json': JSON.stringify({ name: 'pkg', version: '1.2.3', license: 'MIT' }),
      'LICENSE-MIT.txt': 'MIT License\n\nCopyright (c) the authors\n',
    });
    expect(pageComponent(root)).toEqual({
      name: 'pkg',
      version: '1.2.3',
      license: 'MIT',
      text: 'MIT License\n\nCopyright (c) the authors',
    });
  });

  it.each([
    ['no licence named', { 'package.json': '{"name":"pkg","version":"1"}', LICENSE: 'text' }],
    ['no licence text', { 'package.json': '{"name":"pkg","version":"1","license":"MIT"}' }],
  ])('fails the build for a package with %s', (_, files) => {
    expect(() => pageComponent(fakePackage(files))).toThrow(/pkg ships without a licen/);
  });
});

describe('notices of the native program', () => {
  it('fails for a shipped file no Debian package holds', () => {
    const stray = join(mkdtempSync(join(tmpdir(), 'bx-notices-')), 'libstray.so');
    writeFileSync(stray, '');
    expect(() =>
      execFileSync('python3', [join(REPO, 'scripts/notices-debian.py'), '--file', stray], { stdio: 'pipe' }),
    ).toThrow(/no Debian package holds/);
  });

  it('lists a package with its version, licence ids and their texts', () => {
    const out = execFileSync(
      'python3',
      [join(REPO, 'scripts/notices-debian.py'), '--file', '/usr/include/nlohmann/json.hpp'],
      {
        encoding: 'utf8',
      },
    );
    const listing = JSON.parse(out) as {
      components: { name: string; version: string; license: string }[];
      licenses: Record<string, string>;
    };
    expect(listing.components).toHaveLength(1);
    const [c] = listing.components;
    expect(c.name).toBe('nlohmann-json3-dev');
    expect(c.version).toMatch(/^\d/);
    for (const id of c.license.split(' and ')) expect(listing.licenses[id]?.length).toBeGreaterThan(100);
  });
});
