// What a Databento historical API status means for the user.

export function databentoStatusText(status: number, body: string): string {
  if (status === 401)
    return 'Databento did not accept that API key. Check the key in your Databento account and paste it again.';
  if (status === 403)
    return 'Your Databento account is not entitled to this dataset (GLBX.MDP3). Check your Databento subscription.';
  if (status === 429) return 'Databento is rate limiting these requests. Wait a minute and try again.';
  return `Databento ${status}: ${body.slice(0, 300)}`;
}
