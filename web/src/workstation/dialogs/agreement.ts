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

// A shortened agreement: the full legal text replaces it before release.
export const AGREEMENT_TEXT = `# DevuverUziz End User License Agreement

These terms are an agreement between you and **Tovrin Traders** for the DevuverUziz software ("the Software"). By installing or using the Software you accept them. If you do not accept them, do not use the Software.

## 1. Licence

You may install and use the Software on computers you own or control, for your own trading and analysis. The licence is personal, non-exclusive and non-transferable.

## 2. Restrictions

You may not sell, rent or sublicense the Software, remove its notices, or use it to build a competing product.

## 3. Market data

The Software shows data from providers you connect yourself. **Your agreements with those providers govern that data**, including its fees and its permitted use.

## 4. No trading advice

The Software draws profiles, levels and reads of the market. **Nothing it shows is advice to buy or sell.** Trading futures carries a substantial risk of loss; you alone decide and are responsible for your trades.

## 5. Your data

Your settings, drawings, notes and market history are kept on your computer. Crash reports are sent only when you switch them on.

## 6. Updates

The Software may offer updates. Installing one replaces the Software with the new version under these terms or their successor.

## 7. No warranty

The Software is provided **"as is"**, without warranty of any kind, to the extent the law allows.

## 8. Limitation of liability

To the extent the law allows, Tovrin Traders is not liable for trading losses, lost profits, or indirect or consequential damages arising from the use of the Software.

## 9. Third-party components

The Software includes open-source components, each under its own licence; they are listed under Third-party notices.

## 10. Ending the licence

The licence ends if you break these terms. On ending, stop using the Software and remove it.

Version ${AGREEMENT_VERSION}`;
