// The licence agreement and its small markup: "# " the title, "## " a section heading, any other
// line a paragraph in which text between a pair of "**" is bold; blank lines only separate.

export const AGREEMENT_VERSION = '1.0';

export type AgreementBlock =
  | { kind: 'title'; text: string }
  | { kind: 'heading'; text: string }
  | { kind: 'paragraph'; spans: { text: string; bold: boolean }[] };

/** The blocks of an agreement text, in order. */
export function parseAgreement(text: string): AgreementBlock[] {
  const out: AgreementBlock[] = [];
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (line === '') continue;
    if (line.startsWith('## ')) out.push({ kind: 'heading', text: line.slice(3) });
    else if (line.startsWith('# ')) out.push({ kind: 'title', text: line.slice(2) });
    else {
      const spans = line
        .split('**')
        .map((t, i) => ({ text: t, bold: i % 2 === 1 }))
        .filter((s) => s.text !== '');
      out.push({ kind: 'paragraph', spans });
    }
  }
  return out;
}

// The agreement the user accepts before the app opens, and reads again from the Help menu.
// Written by the app's developers as a plain account of what the app does; the maker's own
// licence terms are not part of this build yet, and this text says so.
export const AGREEMENT_TEXT = `# DevuverUziz End User License Agreement and Terms of Service

This text was written by the developers of DevuverUziz ("the Software"). It describes what the Software does and what you agree to by using it. **The licence terms of Tovrin Traders, the maker of the Software, are not yet part of this text;** when they are added, the Software will ask you to read and accept them.

## 1. What the Software does

The Software draws market profiles, volume at price, value areas and bar charts from market data, and keeps your levels, alerts, plans, journal entries and drawings. It does not place orders.

## 2. Not advice

**Nothing the Software shows is investment, trading, legal or tax advice, or a recommendation to buy or sell anything.** Its reads of market structure are descriptions of past prices, and they can be wrong.

## 3. Trading risk

Trading futures and other leveraged instruments carries substantial risk, and you can lose more than you deposit. Decisions you make with the help of the Software are yours.

## 4. Your data stays on your computer

Your settings, workspaces, drawings, notes and the market history the Software stores are kept on your computer. Credentials you enter for a provider are kept in your system's credential store. The Software keeps automatic backups of your settings on your computer; keeping backups of your own is still up to you.

## 5. Crash reports

Crash reports are off unless you switch them on in Settings, Privacy, or press the send button on the crash screen. A report carries the error, where in the code it happened, the version and the platform, and the names of your settings, **never your chart data, notes or symbols**.

## 6. Updates

The Software may check for a newer version. **An update is installed only when you agree to it.**

## 7. Providers' terms

The Software connects only to the data providers you choose and sign in to. Your agreements with those providers govern their data and services, including their fees and how you may use their data. Market data can be delayed, incomplete or wrong; the Software shows it as it arrives.

## 8. Open-source components

The Software is built from open-source components, each under its own licence, listed under Third-party notices below.

Agreement version ${AGREEMENT_VERSION}`;
