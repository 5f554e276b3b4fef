// The editor of one profile style record: every change goes straight out as a partial style.
import type { SetStyle } from '../display';
import { normaliseObjectOrder } from '../layout';
import { NEW_VOLUME_COLUMN, volumeColumns } from '../volumeColumns';
import { Check, ColorRow, ModeSwatch, Section, Seg, Slider, TierEditor, type TierPatch } from './controls';
import {
  columnEntries,
  columnPatch,
  footprintPatch,
  moveSegment,
  numbersOnlyPatch,
  SEGMENT_LABELS,
  stampPatch,
  undoStampPatch,
} from './styleOps';

export interface StylePanelOptions {
  maxVolWidth?: number;
  tickSided?: boolean;
  tickData?: boolean;
  setColor?: string;
  showExpandRecency?: boolean;
  metricFallback?: 'tpo' | 'volume';
  letterDefaults?: { letter: string; single: string; out: string };
  pocDefaults?: { vpoc: string; tpoc: string; trail: string };
  spanSet?: boolean;
}

export interface StylePanelProps {
  style: SetStyle;
  onChange: (patch: Partial<SetStyle>) => void;
  mode: string;
  options?: StylePanelOptions;
}

const SPAN_NOTE =
  'Weekly, monthly and yearly sets draw the volume profile only: total volume, the value area (from TPO time or volume, your choice), the VPOC and time-POC lines, data numbers, open / close and halfback. Letters, expanded and current-period objects, footprint, delta and bid/ask, time splits, the IB and tails do not apply here.';
const TICK = 'Tick data required';
const LINE_STYLES = [
  ['solid', 'Solid'],
  ['dashed', 'Dashed'],
  ['dotted', 'Dotted'],
] as const;

const num = (v: unknown, d: number) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
const str = (v: unknown, d: string) => (typeof v === 'string' && v ? v : d);
const bool = (v: unknown, d: boolean) => (typeof v === 'boolean' ? v : d);

/** The three controls of a column's volume bars: gamma, width and flip. */
function VolBarControls({
  col,
  maxW,
  set,
}: {
  col: { gamma: number; width: number; mirror: boolean };
  maxW: number;
  set: (p: { gamma?: number; width?: number; mirror?: boolean }) => void;
}) {
  return (
    <>
      <Slider
        label="Vol gamma"
        value={col.gamma}
        min={0.2}
        max={1}
        step={0.05}
        onChange={(v) => set({ gamma: v })}
      />
      <Slider
        label="Vol width"
        value={col.width}
        min={0.3}
        max={maxW}
        step={maxW > 10 ? 0.5 : 0.1}
        digits={1}
        onChange={(v) => set({ width: v })}
      />
      <Check label="Flip bars" on={col.mirror} onChange={(v) => set({ mirror: v })} />
    </>
  );
}

function LineControls({
  s,
  on,
  prefix,
  color,
  width,
  styleKey,
  opacity,
  defaultWidth = 1.25,
  mode,
  onChange,
}: {
  s: SetStyle;
  on: boolean;
  prefix: string;
  color: string;
  width: string;
  styleKey: string;
  opacity: string;
  /** What the chart draws while the width is absent. */
  defaultWidth?: number;
  mode: string;
  onChange: (p: Partial<SetStyle>) => void;
}) {
  if (!on) return null;
  return (
    <div className="pl-5" data-block={prefix}>
      <ColorRow
        label="Line color"
        value={str(s[color], prefix)}
        mode={mode}
        onPick={(c) => onChange({ [color]: c })}
      />
      <Slider
        label="Line width"
        value={num(s[width], defaultWidth)}
        min={0.5}
        max={5}
        step={0.5}
        digits={1}
        onChange={(v) => onChange({ [width]: v })}
      />
      <Seg
        label="Line style"
        value={str(s[styleKey], 'dashed')}
        options={LINE_STYLES}
        onChange={(v) => onChange({ [styleKey]: v })}
      />
      <Slider
        label="Opacity"
        value={num(s[opacity], 1)}
        min={0.1}
        max={1}
        step={0.05}
        onChange={(v) => onChange({ [opacity]: v })}
      />
    </div>
  );
}

export function StylePanel({ style: s, onChange, mode, options = {} }: StylePanelProps) {
  const span = !!options.spanSet;
  const sided = !!options.tickSided;
  const tickData = !!options.tickData;
  const maxW = options.maxVolWidth ?? 10;
  const letters = options.letterDefaults ?? { letter: '#ffffff', single: '#ffff00', out: '#7a7a7a' };
  const pocs = options.pocDefaults ?? { vpoc: '#00d0d0', tpoc: '#00ff36', trail: '#ffd700' };
  const tiers = {
    high: str(s.cVolHigh, '#ff0000'),
    mid: str(s.cVolMid, '#ff2ea8'),
    low: str(s.cVolLow, '#f0f0f0'),
  };
  const cut = { top: num(s.tierTopPct, 30), bot: num(s.tierBotPct, 30) };
  const scheme = str(s.tpoColorScheme, 'tovrin');
  const entries = columnEntries(s);
  const resolved = volumeColumns(
    Array.isArray(s.volumes) && s.volumes.length > 0 ? s : { ...s, volumes: undefined },
  );
  const plainIdx = entries.map((e, i) => (e.footprint ? -1 : i)).filter((i) => i >= 0);
  const fpIdx = entries.findIndex((e) => e.footprint);
  const tierKeys = (h: string, m: string, l: string, t: string, b: string) => (p: TierPatch) => {
    const out: Partial<SetStyle> = {};
    if (p.high !== undefined) out[h] = p.high;
    if (p.mid !== undefined) out[m] = p.mid;
    if (p.low !== undefined) out[l] = p.low;
    if (p.top !== undefined) out[t] = p.top;
    if (p.bot !== undefined) out[b] = p.bot;
    onChange(out);
  };
  const tierEditor = (h: string, m: string, l: string, t: string, b: string) => (
    <TierEditor
      mode={mode}
      high={str(s[h], tiers.high)}
      mid={str(s[m], tiers.mid)}
      low={str(s[l], tiers.low)}
      top={num(s[t], cut.top)}
      bottom={num(s[b], cut.bot)}
      onPatch={tierKeys(h, m, l, t, b)}
    />
  );
  const shownLetterKeys =
    scheme === 'tovrin' ? ['cLetter'] : scheme === 'classic' ? ['cLetter', 'cSingle', 'cOut'] : [];
  const expanded = !!s.showExpanded;
  const order = normaliseObjectOrder(s.objectOrder as readonly unknown[] | undefined).filter((id) =>
    span ? id === 'data' || id === 'volume' : true,
  );
  const fp = fpIdx >= 0 ? entries[fpIdx] : null;
  const fpCol = fpIdx >= 0 ? resolved[fpIdx] : null;
  const setFp = (p: Record<string, unknown>) => onChange(columnPatch(s, fpIdx, p));

  return (
    <div className="w-full text-[11.5px] text-fog" data-testid="style-panel">
      <Section title="TPO & profile set">
        {span ? (
          <p className="text-mist">{SPAN_NOTE}</p>
        ) : (
          <>
            <Check
              label="Show TPO letters"
              on={bool(s.showTpo, true)}
              onChange={(v) => onChange({ showTpo: v })}
            />
            <Seg
              label="Letter colors"
              value={scheme}
              options={[
                ['tovrin', 'One color'],
                ['classic', 'Value area'],
                ['volume', 'Volume tiers'],
              ]}
              onChange={(v) => onChange({ tpoColorScheme: v })}
            />
            {scheme === 'tovrin' && (
              <ColorRow
                label="Letters"
                value={str(s.cLetter, letters.letter)}
                mode={mode}
                onPick={(c) => onChange({ cLetter: c })}
              />
            )}
            {scheme === 'classic' && (
              <>
                <ColorRow
                  label="In value area"
                  value={str(s.cLetter, letters.letter)}
                  mode={mode}
                  onPick={(c) => onChange({ cLetter: c })}
                />
                <ColorRow
                  label="Singles"
                  value={str(s.cSingle, letters.single)}
                  mode={mode}
                  onPick={(c) => onChange({ cSingle: c })}
                />
                <ColorRow
                  label="Outside"
                  value={str(s.cOut, letters.out)}
                  mode={mode}
                  onPick={(c) => onChange({ cOut: c })}
                />
              </>
            )}
            {shownLetterKeys.some((k) => typeof s[k] === 'string') && (
              <button
                type="button"
                title="Reset to theme"
                className="rounded bg-swell/60 px-1.5"
                onClick={() => onChange(Object.fromEntries(shownLetterKeys.map((k) => [k, undefined])))}
              >
                ↺
              </button>
            )}
          </>
        )}
        {options.setColor &&
          (s.stampUndo ? (
            <button
              type="button"
              title="Put back the colors the last Paint overwrote"
              className="mt-1 rounded bg-swell px-2 py-0.5"
              onClick={() => onChange(undoStampPatch(s))}
            >
              Undo paint
            </button>
          ) : (
            <button
              type="button"
              title="One-time stamp: colors the value area, POC lines, and every tier palette from this set's color"
              className="mt-1 rounded bg-swell px-2 py-0.5"
              onClick={() => onChange(stampPatch(s, options.setColor!))}
            >
              Paint from set color
            </button>
          ))}
        {!span && (
          <>
            {scheme === 'volume' && (
              <div className="my-1 rounded border border-swell p-1">
                <div className="text-mist">Letter tier colors</div>
                {tierEditor('cTpoHigh', 'cTpoMid', 'cTpoLow', 'tpoTierTopPct', 'tpoTierBotPct')}
              </div>
            )}
            <Check label="TPO as blocks" on={!!s.blockMode} onChange={(v) => onChange({ blockMode: v })} />
            <Slider
              label="Letter size"
              value={num(s.letterScale, 1)}
              min={0.7}
              max={1.3}
              step={0.05}
              onChange={(v) => onChange({ letterScale: v })}
            />
            <Check label="Expanded profile" on={expanded} onChange={(v) => onChange({ showExpanded: v })} />
            {options.showExpandRecency && (
              <Seg
                label="Expand"
                value={num(s.expandRecentDays, 0)}
                disabled={!expanded}
                options={[
                  [0, 'All'],
                  [1, '1'],
                  [2, '2'],
                  [3, '3'],
                  [5, '5'],
                ]}
                onChange={(v) => onChange({ expandRecentDays: v })}
              />
            )}
            <Check
              label="Halfback per period"
              on={!!s.expandHalfback}
              disabled={!expanded}
              onChange={(v) => onChange({ expandHalfback: v })}
            />
          </>
        )}
        <Check label="Volume-POC line" on={!!s.showPoc} onChange={(v) => onChange({ showPoc: v })} />
        <LineControls
          s={{ ...s, vpocColor: str(s.vpocColor, pocs.vpoc) }}
          on={!!s.showPoc}
          prefix={pocs.vpoc}
          color="vpocColor"
          width="vpocWidth"
          styleKey="vpocStyle"
          opacity="vpocOpacity"
          mode={mode}
          onChange={onChange}
        />
        {!span && (
          <>
            <Check
              label="Time-POC coloring"
              on={bool(s.showTpoc, true)}
              onChange={(v) => onChange({ showTpoc: v })}
            />
            {bool(s.showTpoc, true) && (
              <div className="pl-5">
                <ColorRow
                  label="Current color"
                  value={str(s.tpocColor, pocs.tpoc)}
                  mode={mode}
                  onPick={(c) => onChange({ tpocColor: c })}
                />
                <ColorRow
                  label="Trail color"
                  value={str(s.tpocTrailColor, pocs.trail)}
                  mode={mode}
                  onPick={(c) => onChange({ tpocTrailColor: c })}
                />
              </div>
            )}
            <Check
              label="Time-POC line"
              on={!!s.showTpocLine}
              onChange={(v) => onChange({ showTpocLine: v })}
            />
            <LineControls
              s={{ ...s, tpocLineColor: str(s.tpocLineColor, pocs.tpoc) }}
              on={!!s.showTpocLine}
              prefix={pocs.tpoc}
              color="tpocLineColor"
              width="tpocLineWidth"
              styleKey="tpocLineStyle"
              opacity="tpocLineOpacity"
              mode={mode}
              onChange={onChange}
            />
          </>
        )}
      </Section>

      <Section title="Volume profiles">
        <Check
          label="Volume profile"
          on={bool(s.showVolume, true)}
          onChange={(v) => onChange({ showVolume: v })}
        />
        {bool(s.showVolume, true) &&
          plainIdx.map((i, n) => {
            const e = entries[i];
            const c = resolved[i];
            const set = (p: Record<string, unknown>) => onChange(columnPatch(s, i, p));
            const volMode = span ? 'total' : c.mode;
            return (
              <div key={i} className="my-1 rounded border border-swell p-1" data-block="volume-column">
                {plainIdx.length > 1 && (
                  <div className="flex items-center gap-1">
                    <span className="flex-1 font-semibold">{`Zevirov ${n + 1}`}</span>
                    <button
                      type="button"
                      title="Move left on the chart"
                      disabled={n === 0}
                      onClick={() => onChange(swapColumns(entries, i, plainIdx[n - 1]))}
                    >
                      ↑
                    </button>
                    <button
                      type="button"
                      title="Move right on the chart"
                      disabled={n === plainIdx.length - 1}
                      onClick={() => onChange(swapColumns(entries, i, plainIdx[n + 1]))}
                    >
                      ↓
                    </button>
                    <button
                      type="button"
                      title="Remove this volume profile"
                      onClick={() => onChange({ volumes: entries.filter((_, j) => j !== i) })}
                    >
                      ×
                    </button>
                  </div>
                )}
                {!span && (
                  <Seg
                    label="Volume style"
                    value={c.mode}
                    disabled={!sided}
                    note={sided ? undefined : TICK}
                    options={[
                      ['total', 'Total'],
                      ['delta', 'Delta'],
                      ['bidask', 'Bid/Ask'],
                    ]}
                    onChange={(v) => set({ mode: v })}
                  />
                )}
                {volMode === 'total' && (
                  <>
                    <Check
                      label="Tiered colors"
                      on={e.tiered !== false}
                      onChange={(v) => set({ tiered: v })}
                    />
                    {e.tiered !== false ? (
                      <TierEditor
                        mode={mode}
                        high={str(e.cHigh, tiers.high)}
                        mid={str(e.cMid, tiers.mid)}
                        low={str(e.cLow, tiers.low)}
                        top={num(e.tierTopPct, 30)}
                        bottom={num(e.tierBotPct, 30)}
                        onPatch={(p) =>
                          set({
                            ...(p.high !== undefined && { cHigh: p.high }),
                            ...(p.mid !== undefined && { cMid: p.mid }),
                            ...(p.low !== undefined && { cLow: p.low }),
                            ...(p.top !== undefined && { tierTopPct: p.top }),
                            ...(p.bot !== undefined && { tierBotPct: p.bot }),
                          })
                        }
                      />
                    ) : (
                      <ColorRow
                        label="Bar color"
                        value={str(e.cVol, '#f0f0f0')}
                        mode={mode}
                        onPick={(col) => set({ cVol: col })}
                      />
                    )}
                  </>
                )}
                {!span && sided && c.mode === 'delta' && (
                  <>
                    <ColorRow
                      label="Buyers won"
                      value={c.cVolPos}
                      mode={mode}
                      onPick={(col) => set({ cVolPos: col })}
                    />
                    <ColorRow
                      label="Sellers won"
                      value={c.cVolNeg}
                      mode={mode}
                      onPick={(col) => set({ cVolNeg: col })}
                    />
                  </>
                )}
                {!span && sided && c.mode === 'bidask' && (
                  <>
                    <Seg
                      label="Layout"
                      value={c.bidAskLayout}
                      options={[
                        ['mirror', 'Mirror split'],
                        ['stacked', 'Stacked'],
                      ]}
                      onChange={(v) => set({ bidAskLayout: v })}
                    />
                    <ColorRow
                      label="Buyers"
                      value={c.cVolPos}
                      mode={mode}
                      onPick={(col) => set({ cVolPos: col })}
                    />
                    <ColorRow
                      label="Sellers"
                      value={c.cVolNeg}
                      mode={mode}
                      onPick={(col) => set({ cVolNeg: col })}
                    />
                  </>
                )}
                {!span && (
                  <Seg
                    label="Time split"
                    value={c.split}
                    disabled={!tickData}
                    note={tickData ? undefined : TICK}
                    options={[
                      ['session', 'Session'],
                      ['60m', '60m'],
                      ['30m', '30m'],
                      ['15m', '15m'],
                      ['5m', '5m'],
                    ]}
                    onChange={(v) => set({ split: v })}
                  />
                )}
                {!span && c.split !== 'session' && (
                  <>
                    <Seg
                      label="Cell numbers"
                      value={c.cellNumbers}
                      options={[
                        ['off', 'Off'],
                        ['bidask', 'Bid×Ask'],
                        ['delta', 'Delta'],
                        ['total', 'Total'],
                      ]}
                      onChange={(v) => set({ cellNumbers: v })}
                    />
                    {c.cellNumbers !== 'off' && (
                      <ColorRow
                        label="Number color"
                        value={c.cellNumberColor}
                        mode={mode}
                        onPick={(col) => set({ cellNumberColor: col })}
                      />
                    )}
                    <Slider
                      label="Split gap"
                      value={c.splitGap}
                      min={0}
                      max={5}
                      step={0.25}
                      onChange={(v) => set({ splitGap: v })}
                    />
                  </>
                )}
                <VolBarControls col={c} maxW={maxW} set={set} />
              </div>
            );
          })}
        {bool(s.showVolume, true) && (
          <button
            type="button"
            className="rounded bg-swell px-2 py-0.5"
            onClick={() => onChange({ volumes: [...entries, { ...NEW_VOLUME_COLUMN }] })}
          >
            + Add volume profile
          </button>
        )}
        {!span && (
          <>
            <Check
              label="Current-period volume"
              on={!!s.showCurrentVol}
              onChange={(v) => onChange({ showCurrentVol: v })}
            />
            {(s.showCurrentVol || s.showCpData) && (
              <div className="my-1 rounded border border-swell p-1">
                <Check
                  label="Current-period tiers"
                  on={bool(s.cpTiered, bool(s.tierVolume, true))}
                  onChange={(v) => onChange({ cpTiered: v })}
                />
                {tierEditor('cCpHigh', 'cCpMid', 'cCpLow', 'cpTierTopPct', 'cpTierBotPct')}
                <Check
                  label="Mirror current-period bars"
                  on={!!s.mirrorVolume}
                  onChange={(v) => onChange({ mirrorVolume: v })}
                />
              </div>
            )}
          </>
        )}
        <Check label="Data: volume numbers" on={!!s.showData} onChange={(v) => onChange({ showData: v })} />
        <Seg
          label=""
          value={s.volNumberFull ? 'full' : 'abbr'}
          disabled={!s.showData}
          options={[
            ['abbr', 'Abbreviated'],
            ['full', 'Unabbreviated'],
          ]}
          onChange={(v) => onChange({ volNumberFull: v === 'full' })}
        />
        {s.showData && (
          <>
            <Seg
              label="Number style"
              value={str(s.dataMode, 'total')}
              disabled={!sided}
              note={sided ? undefined : TICK}
              options={[
                ['total', 'Total'],
                ['delta', 'Delta'],
                ['bidask', 'Bid/Ask'],
              ]}
              onChange={(v) => onChange({ dataMode: v })}
            />
            {sided && str(s.dataMode, 'total') !== 'total' && (
              <>
                <ColorRow
                  label="Buyers"
                  value={str(s.cDataPos, '#00c853')}
                  mode={mode}
                  onPick={(c) => onChange({ cDataPos: c })}
                />
                <ColorRow
                  label="Sellers"
                  value={str(s.cDataNeg, '#ff1744')}
                  mode={mode}
                  onPick={(c) => onChange({ cDataNeg: c })}
                />
              </>
            )}
            {str(s.dataMode, 'total') === 'total' && (
              <>
                <Check
                  label="Tiered numbers"
                  on={bool(s.dataTiered, bool(s.tierVolume, true))}
                  onChange={(v) => onChange({ dataTiered: v })}
                />
                {tierEditor('cDataHigh', 'cDataMid', 'cDataLow', 'dataTierTopPct', 'dataTierBotPct')}
              </>
            )}
          </>
        )}
        {!span && (
          <>
            <Check
              label="Data: current-period numbers"
              on={!!s.showCpData}
              onChange={(v) => onChange({ showCpData: v })}
            />
            <Seg
              label=""
              value={s.cpNumberFull ? 'full' : 'abbr'}
              disabled={!s.showCpData}
              options={[
                ['abbr', 'Abbreviated'],
                ['full', 'Unabbreviated'],
              ]}
              onChange={(v) => onChange({ cpNumberFull: v === 'full' })}
            />
          </>
        )}
      </Section>

      {!span && (
        <Section title="Footprint">
          <Check
            label="Show footprint"
            on={fpIdx >= 0}
            disabled={!(sided && tickData)}
            note={sided && tickData ? undefined : TICK}
            onChange={(v) => onChange(footprintPatch(s, v))}
          />
          {fp && fpCol && (
            <div className="pl-1">
              <Seg
                label="Bar period"
                value={str(fp.split, '5m')}
                options={[
                  ['60m', '60m'],
                  ['30m', '30m'],
                  ['15m', '15m'],
                  ['5m', '5m'],
                ]}
                onChange={(v) => setFp({ split: v })}
              />
              <Seg
                label="Cell numbers"
                value={fpCol.cellNumbers}
                options={
                  (fpCol.barsOff
                    ? [
                        ['bidask', 'Bid×Ask'],
                        ['delta', 'Delta'],
                        ['total', 'Total'],
                      ]
                    : [
                        ['bidask', 'Bid×Ask'],
                        ['delta', 'Delta'],
                        ['total', 'Total'],
                        ['off', 'Off'],
                      ]) as [string, string][]
                }
                onChange={(v) => setFp({ cellNumbers: v })}
              />
              {fpCol.cellNumbers !== 'off' && (
                <>
                  <ColorRow
                    label="Number color"
                    value={fpCol.cellNumberColor}
                    mode={mode}
                    onPick={(c) => setFp({ cellNumberColor: c })}
                  />
                  <Seg
                    label=""
                    value={fpCol.cellNumbersFull ? 'full' : 'abbr'}
                    options={[
                      ['abbr', 'Abbreviated'],
                      ['full', 'Unabbreviated'],
                    ]}
                    onChange={(v) => setFp({ cellNumbersFull: v === 'full' })}
                  />
                </>
              )}
              {fpCol.cellNumbers === 'delta' && (
                <>
                  <Check
                    label="Color by sign"
                    on={fpCol.cellSignColors}
                    onChange={(v) =>
                      setFp(
                        v
                          ? {
                              cellSignColors: true,
                              cellPosColor: fpCol.cellPosColor || '#00c853',
                              cellNegColor: fpCol.cellNegColor || '#ff1744',
                            }
                          : { cellSignColors: false },
                      )
                    }
                  />
                  {fpCol.cellSignColors && (
                    <>
                      <ColorRow
                        label="Positive"
                        value={fpCol.cellPosColor}
                        mode={mode}
                        onPick={(c) => setFp({ cellPosColor: c })}
                      />
                      <ColorRow
                        label="Negative"
                        value={fpCol.cellNegColor}
                        mode={mode}
                        onPick={(c) => setFp({ cellNegColor: c })}
                      />
                    </>
                  )}
                </>
              )}
              <Seg
                label="Bar layout"
                value={fpCol.barsOff ? 'numbers' : fpCol.bidAskLayout}
                options={[
                  ['mirror', 'Mirror split'],
                  ['stacked', 'Stacked'],
                  ['numbers', 'Numbers only'],
                ]}
                onChange={(v) =>
                  setFp(v === 'numbers' ? numbersOnlyPatch(fp, true) : { bidAskLayout: v, barsOff: false })
                }
              />
              <ColorRow
                label="Buyers"
                value={fpCol.cVolPos}
                mode={mode}
                onPick={(c) => setFp({ cVolPos: c })}
              />
              <ColorRow
                label="Sellers"
                value={fpCol.cVolNeg}
                mode={mode}
                onPick={(c) => setFp({ cVolNeg: c })}
              />
              <Check label="Imbalances" on={fpCol.imbalanceOn} onChange={(v) => setFp({ imbalanceOn: v })} />
              {fpCol.imbalanceOn && (
                <>
                  <NumberRow
                    label="Ratio %"
                    value={num(fp.imbalanceRatioPct, 300)}
                    min={100}
                    max={1000}
                    step={25}
                    bad={300}
                    onChange={(v) => setFp({ imbalanceRatioPct: v })}
                  />
                  <NumberRow
                    label="Min volume"
                    value={num(fp.imbalanceFloor, 20)}
                    min={0}
                    max={100000}
                    step={5}
                    bad={0}
                    onChange={(v) => setFp({ imbalanceFloor: v })}
                  />
                  <p className="text-[10.5px] text-mist">
                    Tints a side when it beats the diagonal opposite by the ratio. Min volume skips tiny
                    prints.
                  </p>
                </>
              )}
              <Check label="Bar footers" on={fpCol.footerOn} onChange={(v) => setFp({ footerOn: v })} />
              {fpCol.footerOn && (
                <div className="pl-5">
                  <Check
                    label="Bar delta"
                    on={fp.footerDelta !== false}
                    onChange={(v) => setFp({ footerDelta: v })}
                  />
                  <Check
                    label="Bar volume"
                    on={fp.footerVolume !== false}
                    onChange={(v) => setFp({ footerVolume: v })}
                  />
                  <Check
                    label="Day delta"
                    on={fp.footerCumDelta !== false}
                    onChange={(v) => setFp({ footerCumDelta: v })}
                  />
                </div>
              )}
              <div className="flex items-center gap-2">
                <Check label="POC outline" on={fpCol.pocOutline} onChange={(v) => setFp({ pocOutline: v })} />
                <ModeSwatch
                  value={str(fp.pocColor, '#ffffff')}
                  mode={mode}
                  onPick={(c) => setFp({ pocColor: c })}
                  label="POC outline"
                />
              </div>
              <Slider
                label="Split gap"
                value={fpCol.splitGap}
                min={0}
                max={5}
                step={0.25}
                onChange={(v) => setFp({ splitGap: v })}
              />
              {!fpCol.barsOff && (
                <>
                  <VolBarControls col={fpCol} maxW={maxW} set={setFp} />
                </>
              )}
              <p className="text-[10.5px] text-mist">
                Its place on the set is the Footprint entry under Layout, Order.
              </p>
            </div>
          )}
        </Section>
      )}

      <Section title="Value area">
        <Check
          label="Value area"
          on={bool(s.showValueArea, true)}
          onChange={(v) => onChange({ showValueArea: v })}
        />
        <Seg
          label="Calculate from"
          value={str(s.valueAreaMetric, options.metricFallback ?? 'tpo')}
          options={[
            ['tpo', 'TPO'],
            ['volume', 'Volume'],
          ]}
          onChange={(v) => onChange({ valueAreaMetric: v })}
        />
        {bool(s.showValueArea, true) && (
          <>
            <ColorRow
              label="Outline color"
              value={str(s.vaEdgeColor, '#2f6fdf')}
              mode={mode}
              onPick={(c) => onChange({ vaEdgeColor: c })}
            />
            <Slider
              label="Outline width"
              value={num(s.vaEdgeWidth, 1)}
              min={0}
              max={5}
              step={0.5}
              digits={1}
              onChange={(v) => onChange({ vaEdgeWidth: v })}
            />
            <ColorRow
              label="Bg color"
              value={str(s.vaFillColor, '#2f6fdf')}
              mode={mode}
              onPick={(c) => onChange({ vaFillColor: c })}
            />
            <Slider
              label="Bg opacity"
              value={num(s.vaFillOpacity, 0.12)}
              min={0}
              max={1}
              step={0.02}
              onChange={(v) => onChange({ vaFillOpacity: v })}
            />
          </>
        )}
      </Section>

      <Section title="Layout">
        <Slider
          label="Object gap"
          value={num(s.objectGap, 1)}
          min={0.3}
          max={4}
          step={0.1}
          digits={1}
          onChange={(v) => onChange({ objectGap: v })}
        />
        {!span && (
          <Slider
            label="Letter gap"
            value={num(s.letterSpacing, 1)}
            min={0.5}
            max={2.5}
            step={0.1}
            digits={1}
            onChange={(v) => onChange({ letterSpacing: v })}
          />
        )}
        <div className="text-mist">Order (left to right)</div>
        <ol>
          {order.map((id, i) => (
            <li key={id} className="flex items-center gap-1">
              <span className="flex-1">{`${i + 1}. ${SEGMENT_LABELS[id] ?? id}`}</span>
              <button
                type="button"
                title="Move up"
                disabled={i === 0}
                onClick={() =>
                  onChange({
                    objectOrder: moveSegment(s.objectOrder as unknown[] | undefined, order, id, -1),
                  })
                }
              >
                ▲
              </button>
              <button
                type="button"
                title="Move down"
                disabled={i === order.length - 1}
                onClick={() =>
                  onChange({ objectOrder: moveSegment(s.objectOrder as unknown[] | undefined, order, id, 1) })
                }
              >
                ▼
              </button>
            </li>
          ))}
        </ol>
      </Section>

      <Section title="Markers">
        {(
          [
            ['Initial balance', 'showIb', 'cIb', '#00c853', !span],
            ['Opening price', 'showOpen', 'cOpen', '#00c853', true],
            ['Current / close', 'showClose', 'cClose', '#00c853', true],
            ['Buying tail', 'showBuyTail', 'cBuyTail', '#00c853', !span],
            ['Selling tail', 'showSellTail', 'cSellTail', '#ff1744', !span],
            ['Single prints', 'showSingles', 'cSingles', '#ffff00', !span],
          ] as const
        ).map(([label, on, color, def, shown]) =>
          shown ? (
            <div key={on}>
              <div className="flex items-center justify-between">
                <Check label={label} on={!!s[on]} onChange={(v) => onChange({ [on]: v })} />
                <ModeSwatch
                  value={str(s[color], def)}
                  mode={mode}
                  onPick={(c) => onChange({ [color]: c })}
                  label={label}
                />
              </div>
              {on === 'showOpen' && s.showOpen && (
                <Slider
                  label="Open dot size"
                  value={num(s.openSize, 2.5)}
                  min={1}
                  max={8}
                  step={0.5}
                  digits={1}
                  onChange={(v) => onChange({ openSize: v })}
                />
              )}
              {on === 'showClose' && s.showClose && (
                <Slider
                  label="Close box size"
                  value={num(s.closeSize, 1.5)}
                  min={0.5}
                  max={5}
                  step={0.5}
                  digits={1}
                  onChange={(v) => onChange({ closeSize: v })}
                />
              )}
            </div>
          ) : null,
        )}
        <Check label="Halfback line" on={!!s.showHalfback} onChange={(v) => onChange({ showHalfback: v })} />
        <LineControls
          s={{ ...s, cHalfback: str(s.cHalfback, '#ffffff') }}
          on={!!s.showHalfback}
          prefix="#ffffff"
          color="cHalfback"
          width="halfbackWidth"
          styleKey="halfbackStyle"
          opacity="halfbackOpacity"
          defaultWidth={1.5}
          mode={mode}
          onChange={onChange}
        />
      </Section>
    </div>
  );
}

function swapColumns(
  entries: readonly Partial<Record<string, unknown>>[],
  a: number,
  b: number,
): Partial<SetStyle> {
  const list = entries.map((c) => ({ ...c }));
  [list[a], list[b]] = [list[b], list[a]];
  return { volumes: list };
}

function NumberRow({
  label,
  value,
  min,
  max,
  step,
  bad,
  onChange,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  bad: number;
  onChange: (v: number) => void;
}) {
  return (
    <label className="flex items-center gap-2 py-0.5">
      <span className="w-24 text-mist">{label}</span>
      <input
        aria-label={label}
        type="number"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => {
          const n = Math.round(Number(e.target.value));
          onChange(Number.isFinite(n) && e.target.value !== '' ? Math.max(min, Math.min(max, n)) : bad);
        }}
        className="w-20 rounded border border-swell bg-abyss px-1 text-fog"
      />
    </label>
  );
}
