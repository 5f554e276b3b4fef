// Page side of scripts/bench-native: reports the first paint, then times `ping` round trips.
(async () => {
  const bx = window.__bx;
  // The page renders once its launch read is done; first paint is the first frame with it on screen.
  const rendered = async () => {
    const until = performance.now() + 10000;
    while (!(document.getElementById('root')?.childElementCount > 0) && performance.now() < until)
      await new Promise((r) => setTimeout(r, 10));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  };
  await rendered();
  await bx.invoke('__test|report', { stage: 'paint', sinceNavigationMs: performance.now() });
  // performance.now() is coarse in the web view (about 1 ms), so calls are timed in batches.
  const batch = 40;
  const perCall = [];
  for (let b = 0; b < 30; b++) {
    const t0 = performance.now();
    for (let i = 0; i < batch; i++) await bx.invoke('ping', {});
    perCall.push((performance.now() - t0) / batch);
  }
  perCall.splice(0, 5);
  await bx.invoke('__test|report', { stage: 'ping', perCall, exit: true });
})();
