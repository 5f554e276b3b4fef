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
export const AGREEMENT_TEXT = `# DevuverUziz End User License Agreement and Terms of Service

This End User License Agreement and Terms of Service ("Agreement") is a legal agreement between you, either as an individual or on behalf of the entity you represent ("you"), and **Tovrin Traders** ("we", "us"), for the DevuverUziz desktop application, its updates, its built-in content and its documentation (together, "the Software").

**By installing, opening or using the Software you agree to this Agreement.** If you do not agree, do not install or use the Software, and remove any copy you have.

## 1. Definitions

"Market data" means prices, volumes, trades, quotes and any other information about financial instruments that the Software receives from a provider you connect. "Provider" means a broker, exchange, data vendor or other third party whose service you connect to the Software. "Your content" means the settings, layouts, workspaces, drawings, levels, alerts, plans, notes and journal entries you create in the Software.

## 2. Grant of licence

Subject to this Agreement, we grant you a personal, non-exclusive, non-transferable, revocable licence to install and use the Software on computers that you own or control, for your own trading, research and analysis.

You may make one copy of the installer for backup. Every copy must keep the notices the Software carries.

## 3. Beta and preview releases

Some releases are marked beta or preview. They may be incomplete, may change without notice, and may contain errors that affect what the Software shows. **Do not rely on a beta or preview release for decisions you cannot afford to get wrong.**

## 4. Restrictions

You may not, and may not allow anyone else to: sell, rent, lease, lend or sublicense the Software; reverse engineer, decompile or disassemble it, except where the law expressly permits this despite this restriction; remove or alter its notices; use it to provide a service to third parties; or use it to build a product that competes with it.

## 5. Ownership

The Software is licensed, not sold. We and our licensors keep every right, title and interest in the Software, including all intellectual property rights, except the rights this Agreement grants you. Your content remains yours.

## 6. Third-party providers and market data

The Software connects only to providers you choose and sign in to yourself. **Your agreements with those providers govern their market data and services**, including subscription fees, permitted use, redistribution and display. You are responsible for holding the subscriptions and permissions your use requires.

We do not supply, check or guarantee market data. Market data may be delayed, incomplete, interrupted or wrong, and the Software shows it as received.

## 7. Accounts, keys and credentials

Credentials and API keys you enter for a provider are stored on your computer, in the system's credential store where one is available. Keep your computer and your credentials secure. You are responsible for all activity under your provider accounts.

## 8. No investment advice

The Software draws market profiles, levels, statistics and plain-language reads of market structure. **Nothing the Software shows is investment, trading, legal or tax advice, or a recommendation to buy or sell any instrument.** Reads, alerts and plans are tools for your own judgement.

## 9. Risk of trading

Trading futures and other leveraged instruments involves substantial risk and is not suitable for everyone. You can lose more than you deposit. Past results, including those shown in a replay or debrief, do not indicate future results. **You alone decide on your trades and are responsible for their outcome.**

## 10. Your content and your data

Your content, settings and the market history the Software stores are kept on your computer. You are responsible for keeping your own backups; the Software's automatic settings backups are a convenience and not a guarantee.

## 11. Crash reports and feedback

The Software sends a crash report only when you switch crash reports on, or when you press the send button on the crash screen. A report holds a description of the error and technical details about the Software and your system; it does not hold your credentials. Feedback you send is used to improve the Software, and you allow us to use it for that purpose without obligation to you.

## 12. Updates

The Software may check for updates and offer to install them. An update is installed only when you agree. Updates are covered by this Agreement unless they come with their own terms. We are not obliged to provide updates, support or any particular feature.

## 13. Open-source components

The Software includes open-source components, each licensed under its own terms, which are listed under Third-party notices. Nothing in this Agreement limits your rights under those licences.

## 14. Fees

If a version of the Software is offered for a fee, the terms shown at the time of purchase apply in addition to this Agreement. Fees already paid are not refundable except where the law requires it.

## 15. Disclaimer of warranties

**The Software is provided "as is" and "as available", with all faults and without warranty of any kind.** To the fullest extent the law allows, we disclaim all warranties, express or implied, including warranties of merchantability, fitness for a particular purpose, accuracy, quiet enjoyment and non-infringement. We do not warrant that the Software will be uninterrupted or error-free, or that it will show market data correctly.

## 16. Limitation of liability

To the fullest extent the law allows, **we are not liable for any trading losses, lost profits, lost data, or indirect, incidental, special, consequential or punitive damages** arising from or related to the Software or this Agreement, even if we were told they were possible. Our total liability for any claim is limited to the amount you paid for the Software in the twelve months before the claim, or fifty US dollars if you paid nothing.

## 17. Indemnity

You agree to defend and hold us harmless against claims by third parties arising from your use of the Software in breach of this Agreement or of a provider's terms.

## 18. Term and termination

This Agreement applies from the moment you accept it until it ends. It ends automatically if you break it. You may end it at any time by removing the Software. When it ends, you must stop using the Software and remove every copy. Sections 5, 8, 9, 15, 16, 17, 20 and 21 survive its end.

## 19. Export and sanctions

You may not use or export the Software in breach of the export control or sanctions laws that apply to you or to us.

## 20. Governing law

This Agreement is governed by the laws of the place where we are established, without regard to its conflict-of-law rules. Where the law of your country of residence gives you rights that cannot be set aside by agreement, nothing here takes those rights away.

## 21. General

This Agreement is the whole agreement between you and us about the Software. If a court finds any part of it unenforceable, the rest stays in force. Our failure to enforce a term is not a waiver. You may not transfer this Agreement without our consent; we may transfer it to a successor. We may change this Agreement for later versions of the Software; a new version is shown to you before it applies, and you accept it by agreeing when the Software asks.

If you have questions about this Agreement, use the support link in Help, About.

Agreement version ${AGREEMENT_VERSION}`;
