// The Rithmic gateways the login form offers, and which system name goes with which.

export interface Gateway {
  label: string;
  url: string;
}

export const RITHMIC_GATEWAYS: readonly Gateway[] = [
  { label: 'Chicago', url: 'wss://rprotocol.rithmic.com:443' },
  { label: 'New York', url: 'wss://rprotocol-nyc.rithmic.com:443' },
  { label: 'Colo75', url: 'wss://rprotocol-colo75.rithmic.com:443' },
  { label: 'Sao Paulo', url: 'wss://rprotocol-br.rithmic.com:443' },
  { label: 'Ireland', url: 'wss://rprotocol-ie.rithmic.com:443' },
  { label: 'Frankfurt', url: 'wss://rprotocol-de.rithmic.com:443' },
  { label: 'Cape Town', url: 'wss://rprotocol-za.rithmic.com:443' },
  { label: 'Mumbai', url: 'wss://rprotocol-in.rithmic.com:443' },
  { label: 'Singapore', url: 'wss://rprotocol-sg.rithmic.com:443' },
  { label: 'Hong Kong', url: 'wss://rprotocol-hk.rithmic.com:443' },
  { label: 'Seoul', url: 'wss://rprotocol-kr.rithmic.com:443' },
  { label: 'Tokyo', url: 'wss://rprotocol-jp.rithmic.com:443' },
  { label: 'Sydney', url: 'wss://rprotocol-au.rithmic.com:443' },
  { label: 'Rithmic Test', url: 'wss://rituz00100.rithmic.com:443' },
];
export const DEFAULT_GATEWAY = RITHMIC_GATEWAYS[0].url;
export const TEST_GATEWAY = RITHMIC_GATEWAYS[RITHMIC_GATEWAYS.length - 1].url;
export const TEST_SYSTEM = 'Rithmic Test';

export interface SavedLogin {
  user: string;
  systemName: string;
  url: string;
}

/** Trimmed, lower case, no trailing slashes; empty means the test gateway. */
export function normalizeGateway(address: string): string {
  const a = address.trim().toLowerCase().replace(/\/+$/, '');
  return a === '' ? TEST_GATEWAY : a;
}

export const sameGateway = (a: string, b: string): boolean => normalizeGateway(a) === normalizeGateway(b);

function hostOf(address: string): string {
  const m = /^[a-z]+:\/\/([^/:]+)/i.exec(address.trim());
  return m ? m[1] : address.trim();
}

/** The list, plus each extra address not in it, labelled by its host name. */
export function gatewayList(...extra: readonly (string | null | undefined)[]): Gateway[] {
  const out = [...RITHMIC_GATEWAYS];
  for (const e of extra) {
    if (!e || !e.trim() || out.some((g) => sameGateway(g.url, e))) continue;
    out.push({ label: hostOf(e), url: normalizeGateway(e) });
  }
  return out;
}

export function savedGatewayOf(saved: SavedLogin | null | undefined): string {
  if (!saved) return DEFAULT_GATEWAY;
  const listed = RITHMIC_GATEWAYS.find((g) => sameGateway(g.url, saved.url));
  return listed ? listed.url : normalizeGateway(saved.url);
}

export function systemNameFor(gateway: string, saved: SavedLogin | null | undefined): string {
  if (saved && sameGateway(saved.url, gateway) && saved.systemName) return saved.systemName;
  return sameGateway(gateway, TEST_GATEWAY) ? TEST_SYSTEM : '';
}

export function systemNameChoices(o: {
  gatewayUrl: string;
  saved?: SavedLogin | null;
  current?: string;
  wire?: readonly string[];
}): string[] {
  const list: string[] = [];
  if (sameGateway(o.gatewayUrl, TEST_GATEWAY)) list.push(TEST_SYSTEM);
  if (o.saved && sameGateway(o.saved.url, o.gatewayUrl)) list.push(o.saved.systemName);
  list.push(o.current ?? '', ...(o.wire ?? []));
  const out: string[] = [];
  for (const s of list.map((x) => x.trim())) if (s && !out.includes(s)) out.push(s);
  return out;
}
