// Runs in Chromium: the notes PDF of 50 entries with 5 distinct 1,600 px chart snapshots, once the
// writer is loaded; answers the time of each document, written out as bytes.
import { loadPdfWriter } from '../src/workstation/brief/pdfWriter';
import { addJournalEntry, type Journal } from '../src/workstation/journal/journal';
import { blobDataUrl, notesPdfDoc } from '../src/workstation/journal/notesPdf';

async function snapshot(i: number): Promise<string> {
  const c = document.createElement('canvas');
  c.width = 1600;
  c.height = 900;
  const g = c.getContext('2d')!;
  g.fillStyle = '#0b0f14';
  g.fillRect(0, 0, 1600, 900);
  for (let k = 0; k < 400; k++) {
    g.fillStyle = `hsl(${(k * 37 + i * 60) % 360} 70% 55%)`;
    g.fillRect((k * 97 + i * 13) % 1600, (k * 53) % 900, 4 + (k % 40), 3);
  }
  g.fillStyle = '#e0e0e0';
  g.font = '28px sans-serif';
  g.fillText(`Snapshot ${i}`, 40, 60);
  const blob = await new Promise<Blob>((done) => c.toBlob((b) => done(b!), 'image/jpeg', 0.8));
  return blobDataUrl(blob);
}

async function documents(runs: number, warmup: number): Promise<number[]> {
  const shots = await Promise.all([0, 1, 2, 3, 4].map(snapshot));
  let j: Journal = { days: {} };
  for (let i = 0; i < 50; i++)
    j = addJournalEntry(j, 'd', {
      at: Date.UTC(2027, 0, 12, 15, i),
      kind: i % 4 === 0 ? 'alert' : 'note',
      text: `Entry ${i}: ES → 5000 ≥ held the prior value high on the second test`,
      price: 5000 + i / 4,
      compass: { long: 'edge', short: 'neutral', factors: ['Above value'] },
      ...(i % 10 === 0 ? { shot: `s:${i / 10}` } : {}),
    });
  const entries = j.days.d;
  const writer = await loadPdfWriter();
  const read = async (k: string) => shots[Number(k.slice(2))] ?? null;
  const times: number[] = [];
  for (let r = 0; r < warmup + runs; r++) {
    const t0 = performance.now();
    const doc = await notesPdfDoc(
      { symbol: '@ES#', dayLabel: 'Jan 12', precision: 2, entries },
      writer,
      read,
    );
    doc.output('arraybuffer');
    if (r >= warmup) times.push(performance.now() - t0);
  }
  return times;
}

(window as unknown as { notesPdfBench: typeof documents }).notesPdfBench = documents;
document.body.dataset.ready = '1';
