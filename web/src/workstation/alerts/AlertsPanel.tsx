// The rail's Alerts section: price alerts, tones and reference events.
import { useState } from 'react';
import { ToggleSwitch } from '../../shell/ui';
import { REF_ALERT_KINDS } from '../setStyle';
import { formatPrice } from './format';
import type { AlertCenter } from './useAlertCenter';
import {
  ALERT_TONES,
  KEEP_CHOICES,
  playAlertTone,
  readAlertKeep,
  readAlertTone,
  writeAlertKeep,
  writeAlertTone,
} from './tones';

const KIND_LABELS: Readonly<Record<string, string>> = {
  virgin: 'Naked VPOCs',
  poor: 'Poor highs / lows',
  singleprint: 'Single prints',
  gap: 'Gap fills',
  lvn: 'Low volume nodes',
  weak: 'Weak references',
  sessionhilo: 'Session highs / lows',
  confluence: 'Confluence clusters',
  prior: 'Prior levels',
  'bracket-edge-test': 'Edge tests',
  'bracket-look-fail': 'Failed looks',
  'bracket-acceptance': 'Acceptances',
};

const hhmm = (at: number) => {
  const d = new Date(at);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

export function AlertsSection({ center: c, precision }: { center: AlertCenter; precision: number }) {
  const [tone, setTone] = useState(readAlertTone);
  const [keep, setKeep] = useState(() => readAlertKeep(c.refAlertCfg.keepSeconds));
  const f = (v: number) => formatPrice(v, precision);
  const cfg = c.refAlertCfg;
  const kinds = Object.keys(REF_ALERT_KINDS);
  const kindToggle = (k: string) => (
    <ToggleSwitch
      key={k}
      checked={cfg.kinds[k] === true}
      onChange={(on) => c.setRefAlertCfg({ ...cfg, kinds: { ...cfg.kinds, [k]: on } })}
      label={`${KIND_LABELS[k]} events`}
    />
  );
  return (
    <div className="flex flex-col gap-2" data-testid="alerts-section">
      <label className="flex items-center gap-2">
        <span>Alert sound</span>
        <select
          value={tone}
          className="rounded border border-swell bg-abyss px-1"
          onChange={(e) => {
            setTone(e.target.value);
            writeAlertTone(e.target.value);
          }}
        >
          {ALERT_TONES.map((t) => (
            <option key={t.id} value={t.id}>
              {t.label}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="rounded border border-swell px-2 disabled:opacity-40"
          disabled={tone === 'none'}
          onClick={() => playAlertTone(tone)}
        >
          Test
        </button>
      </label>
      <label className="flex items-center gap-2">
        <span>Keep on screen</span>
        <select
          aria-label="Keep alerts on screen"
          value={keep}
          className="rounded border border-swell bg-abyss px-1"
          onChange={(e) => {
            const v = Number(e.target.value);
            setKeep(v);
            writeAlertKeep(v);
          }}
        >
          {KEEP_CHOICES.map((k) => (
            <option key={k.seconds} value={k.seconds}>
              {k.label}
            </option>
          ))}
        </select>
      </label>
      <p className="text-mist">Price alerts stay until you close them.</p>
      <div className="flex gap-2">
        <input
          aria-label="Alert price"
          placeholder="Price"
          inputMode="decimal"
          value={c.alertPriceInput}
          onChange={(e) => c.setAlertPriceInput(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && c.addAlertFromInput()}
          className="w-28 rounded border border-swell bg-abyss px-2 py-0.5"
        />
        <button type="button" className="rounded border border-swell px-2" onClick={c.addAlertFromInput}>
          Add
        </button>
      </div>
      <p className="text-mist">
        Fires once when the live feed trades to the level (toast and sound), while DevuverUziz is open. Live
        data only.
      </p>
      {c.alerts.length === 0 ? (
        <p className="text-mist">No alerts set.</p>
      ) : (
        c.alerts.map((a) => (
          <div key={a.id} className="flex items-center gap-2" data-alert={a.price}>
            <ToggleSwitch
              checked={a.enabled}
              ariaLabel={`Alert at ${f(a.price)}`}
              onChange={(on) =>
                c.setAlerts((list) => list.map((x) => (x.id === a.id ? { ...x, enabled: on } : x)))
              }
            />
            <span className="tabular-nums">{f(a.price)}</span>
            {a.triggeredAt !== undefined ? (
              <>
                <span title={new Date(a.triggeredAt).toLocaleString()}>{`hit ${hhmm(a.triggeredAt)}`}</span>
                <button type="button" title="Re-arm" onClick={() => c.rearm(a.id)}>
                  ↻
                </button>
              </>
            ) : (
              <span className="text-mist">{a.enabled ? 'armed' : 'off'}</span>
            )}
            <button
              type="button"
              title="Remove"
              className="ml-auto"
              onClick={() => c.setAlerts((list) => list.filter((x) => x.id !== a.id))}
            >
              ×
            </button>
          </div>
        ))
      )}
      <ToggleSwitch
        checked={cfg.enabled}
        onChange={(on) => c.setRefAlertCfg({ ...cfg, enabled: on })}
        ariaLabel="Reference event alerts"
        label="Reference events"
      />
      <p className="text-mist">
        Fires once when price first trades a reference the chart is generating (held levels included). Live
        data only.
      </p>
      {cfg.enabled && (
        <div className="flex flex-col gap-1 pl-2">
          {kinds.filter((k) => !k.startsWith('bracket-')).map(kindToggle)}
          <div className="mt-1 text-[11px] font-semibold text-mist">Balance map</div>
          <p className="text-mist">
            Fires on the active balance area's edges, a look that turns back, and value accepting outside.
            Live data only.
          </p>
          {kinds.filter((k) => k.startsWith('bracket-')).map(kindToggle)}
        </div>
      )}
      {c.refEvents.length > 0 && (
        <div>
          <div className="flex items-center">
            <span className="flex-1 font-semibold">Recent</span>
            <button type="button" onClick={() => c.setRefEvents([])}>
              Clear
            </button>
          </div>
          {c.refEvents.slice(0, 8).map((e) => (
            <div key={`${e.key}-${e.at}`} className="flex gap-2">
              <span className="flex-1">{e.label}</span>
              <span className="text-mist">{hhmm(e.at)}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
