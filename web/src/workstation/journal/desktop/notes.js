// Run inside the real app by notes.sh through the shell's test hook; helpers.js (`bxDesk`) and
// `window.__bxRun`, `window.__bxOut` come in front of this file.
/* global window, document, HTMLTextAreaElement, Event, bxDesk */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const { storeSymbol, toasts, until, waitFor, frames, passGate, snapshot } = bxDesk;
  const button = (test, root = document) => [...root.querySelectorAll('button')].find(test);
  const named = (text, root) => button((b) => b.textContent.trim() === text, root);
  const panel = () => document.querySelector('[data-testid="debrief-panel"]');
  const notes = () => document.querySelector('[data-testid="notes-tab"]');
  const stepText = () => panel()?.querySelector('[data-testid="debrief-step"]')?.textContent ?? null;
  const out = { stage: 'notes', run };
  try {
    await passGate();
    await waitFor('the sample chart', () => storeSymbol() === '@ES#', 30_000);
    if (run === 0) {
      // The welcome tour's debrief step.
      for (let i = 0; i < 8 && !named('Try a debrief'); i++) {
        await until(() => named('Next') || named('Try a debrief'), 5_000);
        if (!named('Try a debrief')) named('Next')?.click();
        await frames();
      }
      named('Try a debrief').click();
      await waitFor('the debrief panel', () => stepText()?.startsWith('moment 1/'), 15_000);
      out.firstStep = stepText();
      out.firstTitle = panel().querySelector('[data-testid="debrief-title"]')?.textContent ?? null;
      const locked = () =>
        document.querySelector('[data-testid="replay-transport"]')?.getAttribute('aria-disabled');
      await until(() => locked() === 'true', 5_000);
      out.locked = locked();
      await snapshot('debrief-ask');
      out.scores = [];
      for (let i = 0; i < 3 && stepText() !== 'summary'; i++) {
        panel().querySelector('[data-answer="up"]').click();
        await waitFor('the reveal', () => panel()?.querySelector('[data-score]'), 5_000);
        out.scores.push(panel().querySelector('[data-score]').textContent);
        if (i === 0) {
          out.playing = document.querySelector('[data-levels]')?.getAttribute('data-replay-playing');
          await snapshot('debrief-reveal');
        }
        const before = stepText();
        (named('Next moment', panel()) ?? named('Finish', panel())).click();
        await until(() => stepText() !== before, 5_000);
        out.steps = [...(out.steps ?? []), `${before} -> ${stepText()}`];
      }
      await waitFor('the summary', () => stepText() === 'summary', 5_000);
      out.draft = panel().querySelector('textarea')?.value ?? null;
      named('Add to Notes', panel()).click();
      await waitFor('the note added', () => named('Added to Notes', panel()), 5_000);
      await snapshot('debrief-summary');
      button((b) => b.getAttribute('aria-label') === 'Close debrief').click();
      await waitFor('the panel closed', () => !panel(), 5_000);

      button((b) => b.getAttribute('role') === 'tab' && b.textContent === 'Notes').click();
      await waitFor('the Notes tab', () => notes(), 5_000);
      const area = notes().querySelector('textarea');
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(
        area,
        'ES → 5000 ≥ held',
      );
      area.dispatchEvent(new Event('input', { bubbles: true }));
      const boxes = [...notes().querySelectorAll('input[type="checkbox"]')];
      for (const b of boxes) if (!b.checked) b.click();
      await frames();
      named('Add', notes()).click();
      await waitFor('the snapshot note', () => notes().querySelector('[data-shot]'), 10_000);
      out.entries = [...notes().querySelectorAll('[data-entry]')].map((e) => e.textContent);
      named('Copy day', notes()).click();
      await until(() => toasts().some((t) => t === 'Notes copied' || t === 'Copy failed'), 5_000);
      out.copyToast = toasts().find((t) => t === 'Notes copied' || t === 'Copy failed') ?? null;
      named('Download PDF', notes()).click();
      await waitFor(
        'the PDF toast',
        () => toasts().some((t) => t === 'Notes saved to Downloads' || t === 'Could not build the PDF.'),
        30_000,
      );
      out.pdfToast =
        toasts().find((t) => t.startsWith('Notes saved') || t.startsWith('Could not build')) ?? null;
      out.dayLabel = notes().querySelector('[data-testid="notes-day"]')?.textContent ?? null;
      await snapshot('notes');
    } else {
      if (!document.querySelector('[data-testid="drawer"]'))
        button((b) => b.getAttribute('aria-label')?.startsWith('Show Daro'))?.click();
      await waitFor('the drawer', () => document.querySelector('[data-testid="drawer"]'), 10_000);
      button((b) => b.getAttribute('role') === 'tab' && b.textContent === 'Notes')?.click();
      await waitFor('the Notes tab', () => notes(), 10_000);
      await until(() => notes().querySelectorAll('[data-entry]').length >= 2, 5_000);
      out.entriesAfterReopen = notes().querySelectorAll('[data-entry]').length;
    }
  } catch (e) {
    out.error = String(e instanceof Error ? `${e.message} ${e.stack}` : e);
    out.stepAtError = stepText();
  }
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
