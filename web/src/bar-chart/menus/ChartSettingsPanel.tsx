// The chart settings panel of a cell: theme, canvas, candles, scale, status line, margins and
// time, each control merged into the cell's appearance record.

import { useEffect, useRef, type ReactNode } from 'react';
import { BAR_CHART_PRESETS, resolvePreset, type ChartAppearance, type DashName } from '../appearance';
import { colorInputValue, DASH_GLYPHS } from './LineStyleEditor';
import { NumberField } from './NumberField';
import './menus.css';

export interface ChartSettingsPanelProps {
  appearance: ChartAppearance | undefined;
  onChange: (next: ChartAppearance) => void;
  onClose: () => void;
  symbol: string;
}

const clamp = (v: number, lo: number, hi: number, otherwise: number) =>
  Number.isFinite(v) ? Math.max(lo, Math.min(hi, v)) : otherwise;
const typed = (text: string) => (text.trim() === '' ? NaN : Number(text));

/** The numeric fields as the panel stores a typed text. */
export const settingNumber = {
  lastPriceWidth: (t: string) => clamp(typed(t), 1, 4, 1),
  watermarkOpacity: (t: string) => clamp(typed(t), 0, 50, 8),
  margin: (t: string) => clamp(typed(t), 0, 40, 0),
  futureBars: (t: string) => clamp(Math.round(typed(t)), 0, 200, 0),
};

function Check({ on, label, onToggle }: { on: boolean; label: string; onToggle: () => void }) {
  return (
    <button type="button" role="checkbox" aria-checked={on} className="gl-set-check" onClick={onToggle}>
      <span className={on ? 'gl-ind-check gl-ind-check-on' : 'gl-ind-check'} aria-hidden="true">
        {on ? '✓' : ''}
      </span>
      <span className="gl-set-label">{label}</span>
    </button>
  );
}

function Seg<T extends string>({
  value,
  options,
  onPick,
}: {
  value: T;
  options: readonly { id: T; label: string; title?: string }[];
  onPick: (id: T) => void;
}) {
  return (
    <span className="gl-seg">
      {options.map((o) => (
        <button
          key={o.id}
          type="button"
          className={o.id === value ? 'gl-seg-btn gl-seg-on' : 'gl-seg-btn'}
          title={o.title}
          aria-pressed={o.id === value}
          onClick={() => onPick(o.id)}
        >
          {o.label}
        </button>
      ))}
    </span>
  );
}

function Color({ value, title, onPick }: { value: string; title: string; onPick: (c: string) => void }) {
  return (
    <input
      type="color"
      className="gl-set-color"
      title={title}
      aria-label={title}
      value={colorInputValue(value)}
      onChange={(e) => onPick(e.target.value)}
    />
  );
}

function Dashes({ value, onPick, name }: { value: DashName; onPick: (d: DashName) => void; name?: string }) {
  return (
    <span className="gl-ls">
      {DASH_GLYPHS.map((d) => (
        <button
          key={d.dash}
          type="button"
          className={d.dash === value ? 'gl-ls-dashbtn gl-ls-dashbtn-on' : 'gl-ls-dashbtn'}
          title={d.dash}
          aria-label={name ? `${name}${d.dash}` : d.dash}
          aria-pressed={d.dash === value}
          onClick={() => onPick(d.dash)}
        >
          {d.glyph}
        </button>
      ))}
    </span>
  );
}

const Row = ({ children }: { children: ReactNode }) => <div className="gl-set-row">{children}</div>;
const Label = ({ children }: { children: ReactNode }) => <span className="gl-set-label">{children}</span>;

export function ChartSettingsPanel({ appearance, onChange, onClose, symbol }: ChartSettingsPanelProps) {
  const a = appearance ?? {};
  const ref = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeRef.current();
    };
    const onDown = (e: MouseEvent) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      closeRef.current();
    };
    document.addEventListener('keydown', onKey);
    // One turn later, so that the press that opened the panel does not close it.
    const timer = setTimeout(() => document.addEventListener('mousedown', onDown, true), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onDown, true);
    };
  }, []);

  const set = (patch: Partial<ChartAppearance>) => onChange({ ...a, ...patch });
  const theme = resolvePreset(a.preset);
  const bgColor = a.bgColor ?? theme.bg;
  const bodyUp = a.bodyUp ?? theme.up;
  const bodyDown = a.bodyDown ?? theme.down;
  const customPrice = a.lastPriceColor !== undefined;
  const watermark = a.watermark ?? false;

  return (
    <div ref={ref} className="gl-settings" role="dialog" aria-label={`Chart settings: ${symbol}`}>
      <div className="gl-set-head">
        <strong>Chart settings</strong>
        <span>{symbol}</span>
        <button type="button" className="gl-set-close" title="Close" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </div>

      <div className="gl-set-group">Theme</div>
      <Row>
        <Label>Preset</Label>
        {BAR_CHART_PRESETS.map((p) => (
          <button
            key={p.id}
            type="button"
            className={(a.preset ?? 'dark') === p.id ? 'gl-set-preset gl-set-preset-on' : 'gl-set-preset'}
            aria-pressed={(a.preset ?? 'dark') === p.id}
            onClick={() => set({ preset: p.id })}
          >
            {p.label}
          </button>
        ))}
      </Row>
      <Row>
        <Check
          on={a.mode === 'grey'}
          label="Greyscale"
          onToggle={() => set({ mode: a.mode === 'grey' ? 'normal' : 'grey' })}
        />
      </Row>

      <div className="gl-set-group">Canvas</div>
      <Row>
        <Label>Background</Label>
        <Seg
          value={a.bgType ?? 'solid'}
          options={[
            { id: 'solid', label: 'Solid' },
            { id: 'gradient', label: 'Gradient' },
          ]}
          onPick={(bgType) => set({ bgType })}
        />
        <Color value={bgColor} title="Background color" onPick={(bgColor) => set({ bgColor })} />
        {a.bgType === 'gradient' && (
          <Color
            value={a.bgColor2 ?? bgColor}
            title="Gradient stop 2"
            onPick={(bgColor2) => set({ bgColor2 })}
          />
        )}
      </Row>
      <Row>
        <Check
          on={a.gridH ?? true}
          label="Horizontal grid"
          onToggle={() => set({ gridH: !(a.gridH ?? true) })}
        />
        <Color
          value={a.gridHColor ?? theme.grid}
          title="Grid color"
          onPick={(gridHColor) => set({ gridHColor })}
        />
      </Row>
      <Row>
        <Check
          on={a.gridV ?? true}
          label="Vertical grid"
          onToggle={() => set({ gridV: !(a.gridV ?? true) })}
        />
        <Color
          value={a.gridVColor ?? theme.grid}
          title="Grid color"
          onPick={(gridVColor) => set({ gridVColor })}
        />
      </Row>
      <Row>
        <Label>Crosshair</Label>
        <Color
          value={a.crosshairColor ?? theme.textMuted}
          title="Crosshair color"
          onPick={(crosshairColor) => set({ crosshairColor })}
        />
        <Dashes value={a.crosshairDash ?? 'dashed'} onPick={(crosshairDash) => set({ crosshairDash })} />
      </Row>

      <div className="gl-set-group">Candles</div>
      <Row>
        <Check
          on={a.candleByPrevClose ?? false}
          label="Color by previous close"
          onToggle={() => set({ candleByPrevClose: !(a.candleByPrevClose ?? false) })}
        />
      </Row>
      <div className="gl-set-cols">
        <span>Up</span>
        <span>Down</span>
      </div>
      <Row>
        <Check
          on={a.candleBody ?? true}
          label="Body"
          onToggle={() => set({ candleBody: !(a.candleBody ?? true) })}
        />
        <Color value={bodyUp} title="Body up color" onPick={(c) => set({ bodyUp: c })} />
        <Color value={bodyDown} title="Body down color" onPick={(c) => set({ bodyDown: c })} />
      </Row>
      <Row>
        <Check
          on={a.candleBorders ?? true}
          label="Borders"
          onToggle={() => set({ candleBorders: !(a.candleBorders ?? true) })}
        />
        <Color value={a.borderUp ?? bodyUp} title="Border up color" onPick={(c) => set({ borderUp: c })} />
        <Color
          value={a.borderDown ?? bodyDown}
          title="Border down color"
          onPick={(c) => set({ borderDown: c })}
        />
      </Row>
      <Row>
        <Check
          on={a.candleWick ?? true}
          label="Wick"
          onToggle={() => set({ candleWick: !(a.candleWick ?? true) })}
        />
        <Color value={a.wickUp ?? bodyUp} title="Wick up color" onPick={(c) => set({ wickUp: c })} />
        <Color value={a.wickDown ?? bodyDown} title="Wick down color" onPick={(c) => set({ wickDown: c })} />
      </Row>

      <div className="gl-set-group">Scale</div>
      <Row>
        <Label>Price axis</Label>
        <Seg
          value={a.scaleLog ? 'log' : 'linear'}
          options={[
            { id: 'linear', label: 'Linear' },
            { id: 'log', label: 'Log' },
          ]}
          onPick={(v) => set({ scaleLog: v === 'log' })}
        />
      </Row>
      <Row>
        <Label>Decimals</Label>
        <select
          className="gl-set-select"
          aria-label="Decimals"
          value={a.priceAuto ? 'auto' : String(a.pricePrecision ?? 2)}
          onChange={(e) =>
            e.target.value === 'auto'
              ? set({ priceAuto: true })
              : set({ priceAuto: false, pricePrecision: Number(e.target.value) })
          }
        >
          <option value="auto">Auto</option>
          {[0, 1, 2, 3, 4, 5, 6].map((d) => (
            <option key={d} value={String(d)}>
              {d}
            </option>
          ))}
        </select>
      </Row>
      <Row>
        <Check
          on={a.lastPriceLine ?? true}
          label="Current price line"
          onToggle={() => set({ lastPriceLine: !(a.lastPriceLine ?? true) })}
        />
        <Seg
          value={customPrice ? 'custom' : 'auto'}
          options={[
            { id: 'auto', label: 'Auto', title: 'Follow candle direction' },
            { id: 'custom', label: 'Custom', title: 'Custom color' },
          ]}
          onPick={(v) => {
            if (v === 'custom') set({ lastPriceColor: a.lastPriceColor ?? theme.up });
            else {
              const next = { ...a };
              delete next.lastPriceColor;
              onChange(next);
            }
          }}
        />
        {customPrice && (
          <Color
            value={a.lastPriceColor ?? theme.up}
            title="Current price line color"
            onPick={(lastPriceColor) => set({ lastPriceColor })}
          />
        )}
      </Row>
      <Row>
        <Label>Width</Label>
        <NumberField
          className="gl-set-num"
          title="Current price line width"
          min={1}
          max={4}
          step={0.5}
          value={a.lastPriceWidth ?? 1}
          read={settingNumber.lastPriceWidth}
          onValue={(lastPriceWidth) => set({ lastPriceWidth })}
        />
        <span className="gl-set-unit">px</span>
      </Row>
      <Row>
        <Label>Style</Label>
        <Dashes
          value={a.lastPriceStyle ?? 'dashed'}
          name="Current price line "
          onPick={(lastPriceStyle) => set({ lastPriceStyle })}
        />
      </Row>
      <Row>
        <Label>Placement</Label>
        <Seg
          value={a.axisSide ?? 'right'}
          options={[
            { id: 'right', label: 'Right' },
            { id: 'left', label: 'Left' },
          ]}
          onPick={(axisSide) => set({ axisSide })}
        />
      </Row>

      <div className="gl-set-group">Status line</div>
      <Row>
        <Check
          on={a.showLegend ?? true}
          label="Chart info"
          onToggle={() => set({ showLegend: !(a.showLegend ?? true) })}
        />
      </Row>
      <Row>
        <Check
          on={a.showIndicatorTags ?? true}
          label="Indicator names"
          onToggle={() => set({ showIndicatorTags: !(a.showIndicatorTags ?? true) })}
        />
      </Row>
      <Row>
        <Check
          on={a.showOhlc ?? true}
          label="OHLC values on hover"
          onToggle={() => set({ showOhlc: !(a.showOhlc ?? true) })}
        />
      </Row>
      <Row>
        <Check on={watermark} label="Symbol watermark" onToggle={() => set({ watermark: !watermark })} />
        {watermark && (
          <>
            <NumberField
              className="gl-set-num"
              title="Watermark opacity (%)"
              min={0}
              max={50}
              step={1}
              value={a.watermarkOpacity ?? 8}
              read={settingNumber.watermarkOpacity}
              onValue={(watermarkOpacity) => set({ watermarkOpacity })}
            />
            <span className="gl-set-unit">%</span>
          </>
        )}
      </Row>

      <div className="gl-set-group">Margins &amp; time</div>
      <Row>
        <Label>Top / bottom %</Label>
        <NumberField
          className="gl-set-num"
          title="Headroom above price (%)"
          min={0}
          max={40}
          step={1}
          value={a.marginTop ?? 4}
          read={settingNumber.margin}
          onValue={(marginTop) => set({ marginTop })}
        />
        <NumberField
          className="gl-set-num"
          title="Headroom below price (%)"
          min={0}
          max={40}
          step={1}
          value={a.marginBottom ?? 4}
          read={settingNumber.margin}
          onValue={(marginBottom) => set({ marginBottom })}
        />
      </Row>
      <Row>
        <Label>Future bars</Label>
        <NumberField
          className="gl-set-num"
          title="Empty bar slots reserved right of the last bar, for drawings anchored in the future"
          min={0}
          max={200}
          step={1}
          value={a.futureBars ?? 0}
          read={settingNumber.futureBars}
          onValue={(futureBars) => set({ futureBars })}
        />
      </Row>
      <Row>
        <Label>Clock</Label>
        <Seg
          value={a.clock ?? '24h'}
          options={[
            { id: '24h', label: '24h' },
            { id: '12h', label: '12h' },
          ]}
          onPick={(clock) => set({ clock })}
        />
      </Row>
      <Row>
        <Label>Date</Label>
        <select
          className="gl-set-select"
          aria-label="Date"
          value={a.dateFmt ?? 'mdy'}
          onChange={(e) => set({ dateFmt: e.target.value as ChartAppearance['dateFmt'] })}
        >
          <option value="mdy">Jul 24</option>
          <option value="dmy">24 Jul</option>
          <option value="iso">07-24</option>
        </select>
      </Row>
    </div>
  );
}
