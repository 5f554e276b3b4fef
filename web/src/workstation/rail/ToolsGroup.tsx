// The rail's Tools group: drawings and the measure tool, alerts, IB extension zones, VWAP, CVD,
// references and the balance map.
import type { ReactNode } from 'react';
import { toolLabel, TEXT_TOOLS, type ZevirovDrawing } from '../../zevirov-chart/drawings/model';
import type { ChartTheme } from '../../zevirov-chart/themes';
import { formatPrice } from '../alerts/format';
import { BALANCE_MAP_DEFAULTS } from '../constants';
import type { WorkstationSettings } from '../settings';
import { ibConeDaysOf, thicknessText, zoneLineWidthOf } from './model';
import { Section } from './Rail';
import { Button, Check, Label, Note, Segmented, Select, Slider, Swatch, TextField, Toggle } from './widgets';

export interface DrawingsHook {
  list: readonly ZevirovDrawing[];
  camera: readonly ZevirovDrawing[];
  update(id: string, patch: Partial<ZevirovDrawing>): void;
  remove(id: string): void;
  clearAll(): void;
  measuring: boolean;
  setMeasuring(on: boolean): void;
}

export interface ConeHook {
  /** The cone on the chart, with its day count and summary rows. */
  cone: { n: number; rows: readonly { id: string; hits: number; n: number }[] } | null;
  /** Completed-IB days available to the cone. */
  available: number;
  hasProfiles: boolean;
  rowLabel(id: string): string;
}

export interface ToolsGroupProps {
  settings: WorkstationSettings;
  patch: (p: Partial<WorkstationSettings>) => void;
  theme: ChartTheme;
  decimals: number;
  drawings: DrawingsHook;
  alerts: ReactNode;
  references: ReactNode;
  cone: ConeHook;
  /** The selected session's period count, for the anchored VWAP; 0 without a selected session. */
  periods: number;
  /** The anchored VWAP lives with the layout, not the settings. */
  anchor: {
    on: boolean;
    period: number;
    set(p: { vwapAnchored?: boolean; vwapAnchorPeriod?: number }): void;
  };
  sided: boolean;
}

const PRICE_TOOLS = new Set(['hline', 'hray', 'priceNote', 'arrowUp', 'arrowDown']);

export function ToolsGroup(p: ToolsGroupProps) {
  const multi = p.settings.view !== 'composite';
  return (
    <>
      <DrawingsSection {...p} />
      <Section title="Alerts">{p.alerts}</Section>
      {multi && <ConeSection {...p} />}
      <VwapSection {...p} />
      <CvdSection {...p} />
      <Section title="References">{p.references}</Section>
      <BalanceSection {...p} />
    </>
  );
}

function DrawingsSection(p: ToolsGroupProps) {
  const s = p.settings;
  const d = s.display as Record<string, unknown>;
  const dr = p.drawings;
  const all = [...dr.list.map((x) => ({ x, cam: false })), ...dr.camera.map((x) => ({ x, cam: true }))];
  const size =
    typeof d.drawTextSize === 'number'
      ? d.drawTextSize
      : typeof d.refTextSize === 'number'
        ? d.refTextSize
        : 12;
  const disp = (patch: Record<string, unknown>) => p.patch({ display: { ...s.display, ...patch } });
  return (
    <Section title="Drawings">
      <Toggle
        label="Show drawing toolbar"
        on={!s.hidePalette}
        onChange={(on) => p.patch({ hidePalette: !on })}
        hint="The drawing toolbar sits in the top-left of the chart. Hide it to clear the corner for a left-docked cumulative profile; a small tab in the corner brings it back."
      />
      <Check
        label="Fixed size (ignore zoom)"
        ariaLabel="Fixed drawing label size"
        on={!!d.drawTextFixed}
        onChange={(on) => disp({ drawTextFixed: on })}
      />
      <Slider
        label="Drawing label size"
        caption="Label size"
        value={size}
        min={8}
        max={48}
        step={1}
        show={String}
        onChange={(v) => disp({ drawTextSize: v })}
      />
      {all.length === 0 ? (
        <Note>
          Pick a tool from the chart toolbar and draw on the chart. Drawings appear here to toggle, recolour,
          or remove.
        </Note>
      ) : (
        all.map(({ x, cam }) => {
          const label = toolLabel(x.tool);
          const price =
            PRICE_TOOLS.has(x.tool) && x.points[0] ? ` ${formatPrice(x.points[0].price, p.decimals)}` : '';
          return (
            <div key={x.id} className="flex items-center gap-1" data-drawing={x.id}>
              <input
                type="checkbox"
                className="accent-gold"
                aria-label="Show or hide drawing"
                checked={!x.hidden}
                onChange={() => dr.update(x.id, { hidden: !x.hidden })}
              />
              <Swatch
                label=""
                title="Colour"
                value={x.color}
                onPick={(color) => dr.update(x.id, { color })}
              />
              {TEXT_TOOLS.has(x.tool) ? (
                <input
                  value={x.text ?? ''}
                  placeholder={label}
                  title={cam ? `${label} · multi` : label}
                  onChange={(e) => dr.update(x.id, { text: e.target.value })}
                  className="min-w-0 flex-1 rounded border border-swell bg-abyss px-1"
                />
              ) : (
                <span className="min-w-0 flex-1 truncate">
                  {`${label}${price}${cam ? ' · multi' : ''}${x.text ? ` · ${x.text}` : ''}`}
                </span>
              )}
              <button type="button" title="Remove" aria-label="Remove" onClick={() => dr.remove(x.id)}>
                ×
              </button>
            </div>
          );
        })
      )}
      {all.length > 1 && <Button onClick={dr.clearAll}>Clear all drawings</Button>}
      <div className="flex items-center gap-1">
        <Toggle label="" ariaLabel="Measure tool" on={dr.measuring} onChange={dr.setMeasuring} />
        <span className="flex-1">Measure (drag two prices for Δ / ticks / %)</span>
        <button
          type="button"
          title="Clear / turn off measure"
          aria-label="Clear / turn off measure"
          onClick={() => dr.setMeasuring(false)}
        >
          ×
        </button>
      </div>
      <Segmented
        label="Measure readout side"
        value={d.measureSide === 'right' ? 'right' : 'left'}
        options={[
          { value: 'left', label: 'Left' },
          { value: 'right', label: 'Right' },
        ]}
        onChange={(v) => disp({ measureSide: v })}
      />
      <Segmented
        label="Above or below the band"
        value={d.measurePlace === 'below' ? 'below' : 'above'}
        options={[
          { value: 'above', label: 'Above' },
          { value: 'below', label: 'Below' },
        ]}
        onChange={(v) => disp({ measurePlace: v })}
      />
    </Section>
  );
}

function ConeSection(p: ToolsGroupProps) {
  const s = p.settings;
  const c = p.cone;
  const status = c.cone
    ? `Median (solid) and 80th percentile (dashed) of ${c.cone.n} loaded days, drawn on the latest session once its IB completes. History, not a target.`
    : c.hasProfiles
      ? 'Waiting: needs 8+ completed sessions in the history and a completed IB on the latest session.'
      : 'No data loaded.';
  const using = s.ibConeDays ?? c.available;
  const rows = c.cone?.rows.filter((r) => r.n > 0) ?? [];
  const zone = (label: string, key: 'ibZoneUpColor' | 'ibZoneDownColor', themeColor: string) => (
    <div className="flex items-center gap-2">
      <span className="flex-1 text-mist">{label}</span>
      <Check
        label="Theme"
        on={s[key] === null}
        onChange={(on) => p.patch({ [key]: on ? null : themeColor })}
      />
      {s[key] !== null && (
        <Swatch label="" title={label} value={s[key] as string} onPick={(v) => p.patch({ [key]: v })} />
      )}
    </div>
  );
  return (
    <Section title="IB extension zones">
      <Toggle label="Show zones" on={s.ibConeOn} onChange={(on) => p.patch({ ibConeOn: on })} />
      <Note>
        Where days in the loaded history typically traveled beyond their IB, as translucent zones on the
        latest session. History, not a target.
      </Note>
      {s.ibConeOn && (
        <>
          {zone('Up zone color', 'ibZoneUpColor', p.theme.up)}
          {zone('Down zone color', 'ibZoneDownColor', p.theme.down)}
          <Slider
            label="IB zone fill opacity"
            caption="Fill opacity"
            value={s.ibZoneFillOpacity}
            min={0}
            max={0.5}
            step={0.01}
            show={(v) => v.toFixed(2)}
            onChange={(v) => p.patch({ ibZoneFillOpacity: v })}
          />
          <label className="flex items-center justify-between gap-2">
            <span className="text-mist">Line thickness</span>
            <TextField
              label="IB zone line thickness"
              type="number"
              className="w-16"
              value={String(s.ibZoneLineWidth)}
              commit={(t) => p.patch({ ibZoneLineWidth: zoneLineWidthOf(t) })}
            />
          </label>
        </>
      )}
      <Note>{status}</Note>
      <Label>Mode</Label>
      <Segmented
        label="Mode"
        value={s.ibConeMode}
        options={[
          { value: 'default', label: 'Default' },
          { value: 'program', label: 'Program' },
        ]}
        onChange={(ibConeMode) => p.patch({ ibConeMode })}
      />
      {s.ibConeMode === 'program' && (
        <div className="flex items-center gap-2">
          <span className="text-mist">Days</span>
          <TextField
            label="IB extension days"
            type="number"
            className="w-16"
            value={String(s.ibConeDays ?? c.available)}
            commit={(t) => {
              const v = ibConeDaysOf(t, c.available);
              if (v !== s.ibConeDays) p.patch({ ibConeDays: v });
            }}
          />
          <span className="text-mist">{`using ${Math.min(using, Math.max(8, c.available))}`}</span>
        </div>
      )}
      {c.cone &&
        (rows.length > 0 ? (
          <>
            {rows.map((r) => (
              <div key={r.id} className="flex gap-2 text-[11px]">
                <span className="w-9 text-right tabular-nums text-gold">{`${Math.round((100 * r.hits) / r.n)}%`}</span>
                <span className="flex-1">{c.rowLabel(r.id)}</span>
              </div>
            ))}
            <Note>Computed over the loaded history. These shares drift across eras; art, not science.</Note>
          </>
        ) : (
          <Note>No completed-IB days in the loaded history yet.</Note>
        ))}
    </Section>
  );
}

function VwapSection(p: ToolsGroupProps) {
  const s = p.settings;
  const sets = s.zevirovSets;
  const vwapColor = (s.styleOverrides.vwap as string | undefined) ?? p.theme.vwap ?? '#ffffff';
  const bands = [1, 2, 3].filter((k) => k <= s.vwapBandCount);
  const anchorAt = Math.max(1, Math.min(p.periods, Number(p.anchor.period) || 1));
  return (
    <Section title="VWAP">
      <Toggle label="Show VWAP" on={s.showVwap} onChange={(on) => p.patch({ showVwap: on })} />
      {s.showVwap && (
        <>
          <Label>Show for sets</Label>
          {sets.map((z) => (
            <label key={z.id} className="flex items-center gap-2">
              <input
                type="checkbox"
                className="accent-gold"
                checked={s.vwapSets.length === 0 || s.vwapSets.includes(z.id)}
                onChange={(e) => {
                  const base = s.vwapSets.length === 0 ? sets.map((x) => x.id) : s.vwapSets;
                  p.patch({
                    vwapSets: e.target.checked
                      ? [...new Set([...base, z.id])]
                      : base.filter((id) => id !== z.id),
                  });
                }}
              />
              <span className="inline-block h-2 w-2 rounded-full" style={{ background: z.color }} />
              {z.name}
            </label>
          ))}
          <Note>
            Each set computes VWAP from its own session window: one step mark per period, the newest mark
            developing.
          </Note>
        </>
      )}
      <Swatch
        label="VWAP color"
        value={vwapColor}
        onPick={(c) => p.patch({ styleOverrides: { ...s.styleOverrides, vwap: c } })}
      />
      <Slider
        label="VWAP line thickness"
        caption="Line thickness"
        value={s.vwapWidth}
        min={1}
        max={4}
        step={0.5}
        show={(v) => v.toFixed(1)}
        onChange={(v) => p.patch({ vwapWidth: v })}
      />
      <Label>Bands (standard deviations)</Label>
      <Segmented
        label="Bands (standard deviations)"
        value={s.vwapBandCount}
        options={[0, 1, 2, 3].map((v) => ({ value: v, label: v === 0 ? 'Off' : String(v) }))}
        onChange={(vwapBandCount) => p.patch({ vwapBandCount })}
      />
      {bands.map((k) => (
        <Swatch
          key={k}
          label={`Band ${k} color`}
          value={s.vwapBandColors[k - 1] || vwapColor}
          onPick={(c) => {
            const next = [...s.vwapBandColors];
            next[k - 1] = c;
            p.patch({ vwapBandColors: Array.from(next, (x) => x ?? '') });
          }}
        />
      ))}
      {bands.length > 0 && (
        <Slider
          label="VWAP band thickness"
          caption="Band thickness"
          value={s.vwapBandWidth}
          min={1}
          max={4}
          step={0.5}
          show={(v) => v.toFixed(1)}
          onChange={(v) => p.patch({ vwapBandWidth: v })}
        />
      )}
      <Note>
        Bands are volume weighted standard deviations around the running VWAP. On the multi day view they draw
        on the live session only; closed days keep just their step path.
      </Note>
      <Toggle label="Anchor VWAP" on={p.anchor.on} onChange={(on) => p.anchor.set({ vwapAnchored: on })} />
      {p.anchor.on && p.periods > 0 && (
        <Slider
          label="Anchor period"
          caption={`Anchored from period ${anchorAt} / ${p.periods} → close`}
          value={anchorAt}
          min={1}
          max={p.periods}
          step={1}
          show={String}
          onChange={(v) => p.anchor.set({ vwapAnchorPeriod: v })}
        />
      )}
    </Section>
  );
}

function CvdSection(p: ToolsGroupProps) {
  const s = p.settings;
  return (
    <Section title="CVD">
      {p.sided ? (
        <Toggle label="Show CVD strip" on={s.cvdOn} onChange={(on) => p.patch({ cvdOn: on })} />
      ) : (
        <>
          <span>Show CVD strip</span>
          <Note>Tick data required. The strip draws once the chart carries buyer/seller data.</Note>
        </>
      )}
      {s.cvdOn && p.sided && (
        <>
          <Note>
            One continuous line across every day with buyer/seller data: the running total of buying minus
            selling, stepped per period. The read is the slope and its divergence from price, anchored by the
            dashed zero line.
          </Note>
          <Swatch
            label="Rising color"
            title="CVD rising color"
            value={s.cvdPosColor}
            onPick={(c) => p.patch({ cvdPosColor: c })}
          />
          <Swatch
            label="Falling color"
            title="CVD falling color"
            value={s.cvdNegColor}
            onPick={(c) => p.patch({ cvdNegColor: c })}
          />
          <Slider
            label="CVD line thickness"
            caption="Line thickness"
            value={s.cvdLineWidth}
            min={0.5}
            max={4}
            step={0.5}
            show={(v) => v.toFixed(1)}
            onChange={(v) => p.patch({ cvdLineWidth: v })}
          />
          <Slider
            label="CVD strip height"
            caption="Strip height"
            value={s.cvdStripHeight}
            min={32}
            max={160}
            step={4}
            show={String}
            onChange={(v) => p.patch({ cvdStripHeight: v })}
          />
          <Slider
            label="CVD opacity"
            caption="Opacity"
            value={s.cvdOpacity}
            min={0.2}
            max={1}
            step={0.05}
            show={(v) => v.toFixed(2)}
            onChange={(v) => p.patch({ cvdOpacity: v })}
          />
        </>
      )}
    </Section>
  );
}

function BalanceSection(p: ToolsGroupProps) {
  const s = p.settings;
  return (
    <Section title="Balance map">
      <Toggle
        label="Show the balance strip"
        on={s.balanceStripOn}
        onChange={(on) => p.patch({ balanceStripOn: on })}
      />
      <Note>
        The line under the header reading the current multi-day balance: bracket range, position, edge tests,
        and unconfirmed shifts.
      </Note>
      <Toggle
        label="Show brackets on the chart"
        on={s.balanceOverlayOn}
        onChange={(on) => p.patch({ balanceOverlayOn: on })}
      />
      <Note>
        Draws each balance area behind the profiles on the multi-day view: the accepted value shaded, the
        price extremes as thin lines, and a small tick where an edge was tested. The current balance reads
        stronger than closed ones.
      </Note>
      {s.balanceOverlayOn && (
        <>
          <Select
            label="Balance areas to show"
            shown="Areas to show"
            value={s.bmShow}
            options={[
              { value: 'current', label: 'Current only' },
              { value: 'plus1', label: 'Current +1' },
              { value: 'plus2', label: 'Current +2' },
              { value: 'plus3', label: 'Current +3' },
              { value: 'all', label: 'All' },
            ]}
            onChange={(bmShow) => p.patch({ bmShow })}
          />
          <Label>The box</Label>
          <Note>The shaded area covering the accepted value. The outline traces the same shape.</Note>
          <Swatch
            label="Inside color"
            title="Balance area fill color"
            value={s.bmFillColor || p.theme.textMuted}
            onPick={(c) => p.patch({ bmFillColor: c })}
          />
          <Slider
            label="Balance area fill opacity percent"
            caption="Inside opacity"
            value={Math.round(s.bmFillOpacity * 100)}
            min={0}
            max={50}
            step={1}
            show={(v) => `${v}%`}
            onChange={(v) => p.patch({ bmFillOpacity: v / 100 })}
          />
          <Swatch
            label="Outline color"
            title="Balance area outline color"
            value={s.bmEdgeColor || p.theme.textMuted}
            onPick={(c) => p.patch({ bmEdgeColor: c })}
          />
          <Slider
            label="Balance area outline thickness"
            caption="Outline thickness"
            value={s.bmEdgeWidth}
            min={0}
            max={4}
            step={0.5}
            show={thicknessText}
            onChange={(v) => p.patch({ bmEdgeWidth: v })}
          />
          <Label>Range extremes</Label>
          <Note>
            The lines outside the box at the balance area high and low, and the ticks marking where an edge
            was tested.
          </Note>
          <Swatch
            label="Line color"
            title="Balance range extreme line color"
            value={s.bmRangeColor || p.theme.textMuted}
            onPick={(c) => p.patch({ bmRangeColor: c })}
          />
          <Slider
            label="Balance range extreme line thickness"
            caption="Line thickness"
            value={s.bmRangeWidth}
            min={0}
            max={4}
            step={0.5}
            show={thicknessText}
            onChange={(v) => p.patch({ bmRangeWidth: v })}
          />
          <Toggle label="Fade older areas" on={s.bmFade} onChange={(on) => p.patch({ bmFade: on })} />
          <Note>
            Off, every closed area draws at the same strength however old it is. On, each older one steps
            dimmer than the one before it, so distance reads as depth.
          </Note>
          <Button onClick={() => p.patch({ ...BALANCE_MAP_DEFAULTS })}>Return to default</Button>
        </>
      )}
    </Section>
  );
}
