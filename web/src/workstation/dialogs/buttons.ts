// The two button looks the dialogs share.
export const PRIMARY_BUTTON =
  'rounded-md bg-gold px-3 py-1.5 text-[12.5px] font-semibold text-abyss hover:bg-brass disabled:opacity-50';
export const PLAIN_BUTTON =
  'rounded-md border border-swell px-3 py-1.5 text-[12.5px] text-fog hover:bg-swell disabled:opacity-50';
