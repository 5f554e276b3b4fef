import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import config from './app.config.json';
import { APP_VERSION, MAIN_WINDOW, contentSecurityPolicy } from './appConfig';

describe('application configuration', () => {
  it('defines window "main" and a semantic version', () => {
    expect(MAIN_WINDOW).toMatchObject({ label: 'main', url: 'index.html', width: 1480, height: 920 });
    expect(APP_VERSION).toMatch(/^\d+\.\d+\.\d+$/);
  });

  it('builds the policy directive by directive; only development admits the local servers', () => {
    const built = contentSecurityPolicy({ scriptHashes: ["'sha256-abc'"] });
    expect(built).toContain(
      "default-src 'self'; script-src 'self' 'sha256-abc'; style-src 'self' 'unsafe-inline'",
    );
    expect(built).not.toContain('localhost');
    const dev = contentSecurityPolicy({ dev: true });
    expect(dev).toMatch(/connect-src 'self' https:\/\/\S+ http:\/\/localhost:1420 ws:\/\/localhost:1420/);
  });

  it('grants the plugins to "main" and chart windows only, never the window-state plugin', () => {
    expect(config.capabilities).toHaveLength(1);
    const [grant] = config.capabilities;
    expect(grant.windows).toEqual(['main', 'chart-*']);
    expect(Object.keys(grant.permissions)).not.toContain('window-state');
    expect(grant.permissions.sql).toEqual(['load', 'select', 'select_columns', 'execute', 'batch', 'close']);
    expect(grant.permissions.webview).toContain('create_webview_window');
  });

  it('names only images that exist: the page icon, the attribution marks and the program icons', () => {
    const web = join(import.meta.dirname, '..', '..');
    const html = readFileSync(join(web, 'index.html'), 'utf8');
    expect(html).toMatch(/<link rel="icon" type="image\/png" href="\/favicon.png" \/>/);
    const kinds: Record<string, string> = { png: '89504e47', icns: '69636e73', ico: '00000100' };
    const files = [
      ...['favicon.png', 'rithmic-pbo-dark.png', 'rithmic-pbo-white.png'].map((f) => join(web, 'public', f)),
      ...config.icons.map((f) => join(import.meta.dirname, f)),
    ];
    for (const file of files) {
      const head = readFileSync(file).subarray(0, 4).toString('hex');
      expect(head, file).toBe(kinds[file.split('.').pop()!]);
    }
  });
});
