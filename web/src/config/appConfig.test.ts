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
});
