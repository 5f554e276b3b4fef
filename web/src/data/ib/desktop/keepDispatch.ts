// Imported first by the bundled test: keeps the page's own event dispatcher, which the bundle's
// copy of the bridge replaces when it loads, so both copies go on hearing events.
const w = window as unknown as { __bxDispatch?: (e: string, p: unknown) => void; __bxPageDispatch?: unknown };
w.__bxPageDispatch = w.__bxDispatch;
export {};
