// The kit on one page, for the browser tests and for looking at the pieces side by side.
import { StrictMode, useEffect, useState, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import '../../index.css';
import { FeedbackDialog } from '../feedback/FeedbackDialog';
import { BlockedHint, useBlockedPress } from './blocked';
import { HelpCard } from './HelpCard';
import { HELP_CARDS } from './helpCards';
import { HistoryCaption } from './HistoryCaption';
import { HoverCardView } from './HoverCardView';
import { IconButton } from './IconButton';
import { ART_ICONS, Icon, LINE_ICONS } from './icons';
import { KeyCap, modifierLabel } from './keys';
import { LoadingHourglass } from './LoadingHourglass';
import { Modal } from './Modal';
import { ToastStack, notify } from './toast';
import { ToggleSwitch } from './ToggleSwitch';
import { Tooltip } from './Tooltip';

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="rounded-lg border border-swell bg-deck p-4">
      <h2 className="mb-3 text-[11px] font-semibold tracking-wider text-mist uppercase">{title}</h2>
      {children}
    </section>
  );
}

// A snapshot stand-in: a small canvas picture, as the chart would hand over.
function fakeSnapshot(): string | null {
  const c = document.createElement('canvas');
  c.width = 420;
  c.height = 160;
  const g = c.getContext('2d');
  if (!g) return null;
  g.fillStyle = '#0a0e17';
  g.fillRect(0, 0, c.width, c.height);
  g.fillStyle = '#e8b04b';
  for (let i = 0; i < 14; i++) g.fillRect(20 + i * 28, 150 - 8 * ((i * 7) % 13) - 20, 18, 8);
  return c.toDataURL('image/png');
}

function Gallery() {
  const [modal, setModal] = useState(false);
  const [docked, setDocked] = useState(false);
  const [feedback, setFeedback] = useState(false);
  const [toggles, setToggles] = useState({ a: true, b: false });
  const [agreed, setAgreed] = useState(false);
  const gate = useBlockedPress(agreed ? null : 'Tick the box to agree first.');

  useEffect(() => {
    notify('Workspace saved.', 'success');
    notify('Loading the sample session.');
    notify(
      'Send failed (network blocked or unreachable). Use Download and attach the file instead.',
      'error',
      {
        persist: true,
      },
    );
  }, []);

  return (
    <div className="bx-noselect min-h-full space-y-4 p-6">
      <h1 className="text-lg font-semibold text-fog">
        DevuverUziz UI kit <span className="text-mist">· fonts, tokens and pieces</span>
      </h1>

      <Section title="Design tokens">
        <div className="flex flex-wrap gap-2" data-testid="tokens">
          {['abyss', 'deck', 'deck-2', 'swell', 'mist', 'fog', 'gold', 'brass', 'sea', 'kelp', 'blood'].map(
            (t) => (
              <div key={t} className="text-center text-[10px] text-mist">
                <div
                  className="h-8 w-14 rounded border border-swell"
                  style={{ background: `var(--color-${t})` }}
                />
                {t}
              </div>
            ),
          )}
        </div>
      </Section>

      <Section title="Fonts">
        <div className="grid grid-cols-2 gap-1 text-[14px]">
          {[
            ['Inter', 400],
            ['Inter', 800],
            ['Atkinson Hyperlegible', 700],
            ['OpenDyslexic', 400],
            ['Roboto', 400],
            ['Open Sans', 700],
            ['Lato', 400],
            ['Nunito Sans', 700],
          ].map(([family, weight]) => (
            <div key={`${family}${weight}`} style={{ fontFamily: `'${family}'`, fontWeight: weight }}>
              {family} {weight} — POC 5,412.25 · Ωμ Жж
            </div>
          ))}
          <div className="font-mono tabular">mono 0123456789</div>
        </div>
      </Section>

      <Section title={`Icons (${Object.keys(ART_ICONS).length} art, ${Object.keys(LINE_ICONS).length} line)`}>
        <div className="flex flex-wrap gap-3 text-fog">
          {Object.keys(ART_ICONS).map((name) => (
            <span key={name} title={name} className="text-gold">
              <Icon name={name} size={28} />
            </span>
          ))}
        </div>
        <div className="mt-3 grid grid-cols-[repeat(auto-fill,minmax(92px,1fr))] gap-1 text-fog">
          {Object.keys(LINE_ICONS).map((name) => (
            <span key={name} className="flex items-center gap-1.5 text-[10px] text-mist">
              <span className="text-fog">
                <Icon name={name} size={16} />
              </span>
              {name}
            </span>
          ))}
        </div>
      </Section>

      <div className="grid grid-cols-2 gap-4">
        <Section title="Buttons, tooltip, help card">
          <div className="flex items-center gap-2">
            <IconButton icon="settings" label="Settings" />
            <IconButton icon="layers" label="Layers" active />
            <IconButton icon="crows-nest" label="Daro'd Ozev" iconWidth={20} iconHeight={16} size={18} />
            <Tooltip text="A short tip">
              <span className="rounded border border-swell px-2 py-1 text-[12px]" data-testid="tip">
                Hover me
              </span>
            </Tooltip>
            <HelpCard card={HELP_CARDS.settings}>
              <span className="rounded border border-swell px-2 py-1 text-[12px]" data-testid="help">
                Help card
              </span>
            </HelpCard>
          </div>
          <div className="mt-3 flex items-center gap-1 text-[12px] text-mist">
            Command palette <KeyCap>{modifierLabel()}K</KeyCap> · replay <KeyCap>P</KeyCap>
          </div>
          <div className="mt-3 flex flex-wrap gap-2">
            <button
              type="button"
              className="rounded-md bg-gold px-3 py-1.5 text-[13px] font-semibold text-abyss hover:bg-brass"
              onClick={() => setModal(true)}
            >
              Open modal
            </button>
            <button
              type="button"
              className="rounded-md border border-swell px-3 py-1.5 text-[13px] hover:border-gold hover:text-gold"
              onClick={() => setDocked(true)}
            >
              Open docked
            </button>
            <button
              type="button"
              className="rounded-md border border-swell px-3 py-1.5 text-[13px] hover:border-gold hover:text-gold"
              onClick={() => setFeedback(true)}
            >
              Open feedback
            </button>
          </div>
        </Section>

        <Section title="Switches, hint, select, slider">
          <div className="w-64 space-y-2">
            <ToggleSwitch
              label="Help cards"
              checked={toggles.a}
              onChange={(a) => setToggles({ ...toggles, a })}
            />
            <ToggleSwitch
              label="Feed name on chart"
              hint="Shows which feed the prices come from"
              checked={toggles.b}
              onChange={(b) => setToggles({ ...toggles, b })}
            />
          </div>
          <div className="mt-3 flex items-center gap-2 text-[12px]">
            <label className="flex items-center gap-1.5">
              <input
                type="checkbox"
                className="accent-gold"
                checked={agreed}
                onChange={(e) => setAgreed(e.target.checked)}
              />
              I agree
            </label>
            <button
              type="button"
              aria-disabled={gate.blocked}
              className="rounded-md bg-gold px-3 py-1 font-semibold text-abyss"
              onClick={() => gate.press()}
            >
              Continue
            </button>
          </div>
          <BlockedHint text={gate.shown} />
          <div className="mt-3 flex items-center gap-3">
            <select
              className="rounded-md border border-swell bg-deck-2 py-1 pl-2 text-[12px] text-fog"
              defaultValue="Inter"
            >
              <option>Inter</option>
              <option>OpenDyslexic</option>
            </select>
            <input type="range" min={0} max={10} defaultValue={6} className="w-32" aria-label="Zoom" />
          </div>
        </Section>
      </div>

      <div className="grid grid-cols-2 gap-4">
        <Section title="Hover card">
          <div className="relative h-28 rounded border border-swell bg-abyss">
            <HoverCardView
              x={12}
              y={10}
              title="Value area high 5,418.50"
              lines={['Tested twice, held both', 'Age 3 sessions', 'Distance 6.25 points']}
            />
          </div>
          <div className="mt-2">
            <HistoryCaption />
          </div>
        </Section>
        <Section title="Loading">
          <LoadingHourglass />
        </Section>
      </div>

      <Modal open={modal} onClose={() => setModal(false)} title="A dialog">
        <p className="text-[13px] text-fog">Tab stays inside; Escape or a press outside closes it.</p>
        <div className="mt-3 flex gap-2">
          <input
            aria-label="Inside field"
            className="rounded-md border border-swell bg-deck-2 px-2 py-1 text-[13px]"
          />
          <button
            type="button"
            className="rounded-md bg-gold px-3 py-1 text-[13px] font-semibold text-abyss"
            onClick={() => setModal(false)}
          >
            OK
          </button>
        </div>
      </Modal>
      <Modal open={docked} onClose={() => setDocked(false)} title="Docked" dock="left" width={320}>
        <p className="text-[13px] text-fog">Left docked, page undimmed.</p>
      </Modal>
      <FeedbackDialog
        open={feedback}
        onClose={() => setFeedback(false)}
        capturePng={fakeSnapshot}
        context={{ view: 'multi', symbol: 'ESH7', feedStatus: 'sample' }}
        // The gallery posts to the server that serves it, so a test can read what arrived.
        channel={{
          url: new URL('__feedback', location.href).href,
          token: 'kitkitkitkitkitkitkitkitkitkitki',
        }}
      />
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ToastStack>
      <Gallery />
    </ToastStack>
  </StrictMode>,
);
