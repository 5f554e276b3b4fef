// The hover-card lines of a reference line on the chart.

export interface CardLine {
  kind?: string;
  source?: string;
  note?: string;
  createdAt?: number;
}

const GENERATED: Readonly<Record<string, string>> = {
  nakedPoc: 'Naked POC: a prior point of control price has not revisited yet.',
  poc: 'Prior session point of control.',
  vah: 'Prior session value area high.',
  val: 'Prior session value area low.',
  close: 'Prior session close.',
  vwap: 'Volume-weighted average price.',
};

function ageText(now: number, createdAt: number): string {
  const days = Math.floor((now - createdAt) / 86_400_000);
  if (days <= 0) return 'today';
  if (days === 1) return 'yesterday';
  return `${days} days ago`;
}

export function refLineCardLines(line: CardLine, now: number, draggable: boolean): string[] {
  const out: string[] = [];
  const note = line.note?.trim();
  if (note) out.push(note);
  if (line.source === 'manual') {
    out.push(
      typeof line.createdAt === 'number' && Number.isFinite(line.createdAt)
        ? `Your line, added ${ageText(now, line.createdAt)}.`
        : 'Your line.',
    );
    out.push(
      draggable
        ? 'Drag it to move. The x removes it. Edit it in Tools.'
        : 'Edit or remove it in Tools > References.',
    );
  } else {
    out.push(GENERATED[line.kind ?? ''] ?? 'Generated level.');
  }
  return out;
}
