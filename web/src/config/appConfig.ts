// The application configuration the desktop shell is built from (app.config.json), as the page
// sees it: its identity, and the content security policy in its built and development forms.
import config from './app.config.json';

export const PRODUCT_NAME: string = config.productName;
export const APP_VERSION: string = config.version;
export const MAIN_WINDOW = config.windows[0];

type Directives = Record<string, string[]>;

/**
 * The policy as a header value. The shell adds its injected scripts' hashes to script-src when it
 * serves the built page; the development form also admits the local development servers.
 */
export function contentSecurityPolicy(options: { dev?: boolean; scriptHashes?: string[] } = {}): string {
  const directives: Directives = config.security.csp;
  return Object.entries(directives)
    .map(([name, sources]) => {
      const all = [...sources];
      if (name === 'script-src') all.push(...(options.scriptHashes ?? []));
      if (name === 'connect-src' && options.dev) all.push(...config.security.devConnectSrc);
      return [name, ...all].join(' ');
    })
    .join('; ');
}
