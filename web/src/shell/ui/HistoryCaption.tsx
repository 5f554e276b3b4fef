/** The caption set under figures drawn from the user's own history. */
export function HistoryCaption() {
  return <div className="text-[10px] text-mist/60">History, not a signal.</div>;
}
