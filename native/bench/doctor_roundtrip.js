// Page side of the doctor benchmark in scripts/bench-native: `ib_doctor_check` through the
// bridge over the "auto" endpoint's four candidates (one live fake TWS, three closed) with the
// bar check. scripts/bench-native puts `window.__bxPorts` in front of this file.
(async () => {
  const bx = window.__bx;
  const args = {
    host: "127.0.0.1",
    ports: window.__bxPorts,
    clientId: 901,
    symbol: "ES",
    exchange: "CME",
    contractMonth: "202703",
  };
  const perCall = [];
  let ok = true;
  for (let i = 0; i < 35; i++) {
    const t0 = performance.now();
    const r = await bx.invoke("ib_doctor_check", args);
    perCall.push(performance.now() - t0);
    ok = ok && r.barCheck?.ok === true && r.ports[0].handshake === "ok";
  }
  perCall.splice(0, 5);
  await bx.invoke("__test|report", {
    stage: "doctor",
    perCall,
    ok,
    exit: true,
  });
})();
