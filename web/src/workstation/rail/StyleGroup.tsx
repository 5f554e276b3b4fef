// The rail's Style group: theme, chrome and chart modes, reading options, the price axis, the
// current price line, zoom, auto center and the display zone.
import { Icon } from '../../shell/ui';
import type { ChartTheme } from '../../zevirov-chart/themes';
import { READING_FONTS, TIME_ZONES } from '../constants';
import type { WorkstationSettings } from '../settings';
import { autoCenterWord } from './model';
import { Section } from './Rail';
import { Button, Label, Note, Segmented, Select, Slider, Swatch, Toggle } from './widgets';

export interface StyleGroupProps {
  settings: WorkstationSettings;
  patch: (p: Partial<WorkstationSettings>) => void;
  theme: ChartTheme;
  openSettings: () => void;
}

const MODES = [
  { value: 'dark', label: 'Dark' },
  { value: 'light', label: 'Light' },
  { value: 'grey', label: 'Grey' },
];

export function StyleGroup({ settings: s, patch, theme, openSettings }: StyleGroupProps) {
  const d = s.display as Record<string, unknown>;
  const disp = (p: Record<string, unknown>) => patch({ display: { ...s.display, ...p } });
  const axisColor = typeof d.priceAxisColor === 'string' && d.priceAxisColor ? d.priceAxisColor : null;
  const lineColor =
    typeof d.currentPriceLineColor === 'string' && d.currentPriceLineColor ? d.currentPriceLineColor : null;
  const num = (v: unknown, dflt: number) => (typeof v === 'number' && Number.isFinite(v) ? v : dflt);
  return (
    <Section title="Theme">
      <Segmented
        label="Theme"
        value={s.themeName}
        options={[
          { value: 'dark', label: 'Dark' },
          { value: 'calm', label: 'Calm' },
          { value: 'cb', label: 'CB safe' },
        ]}
        onChange={(themeName) => patch({ themeName })}
      />
      <Label>Shell mode (app chrome)</Label>
      <Segmented
        label="Shell mode (app chrome)"
        value={s.shellMode}
        options={MODES}
        onChange={(shellMode) => patch({ shellMode })}
      />
      <Label>Chart mode</Label>
      <Segmented
        label="Chart mode"
        value={s.chartMode}
        options={MODES}
        onChange={(chartMode) => patch({ chartMode })}
      />
      <Label>Reading font (panels and menus)</Label>
      <Select
        label="Reading font (panels and menus)"
        value={s.readingFont}
        options={READING_FONTS.map((f) => ({ value: f.id, label: f.label }))}
        onChange={(readingFont) => patch({ readingFont })}
      />
      <Label>Text size (rail, header, menus)</Label>
      <Segmented
        label="Text size (rail, header, menus)"
        value={s.readingZoom}
        options={[1, 1.1, 1.25].map((v) => ({ value: v, label: `${Math.round(v * 100)}%` }))}
        onChange={(readingZoom) => patch({ readingZoom })}
      />
      <Label>Daro'd Ozev text size</Label>
      <Segmented
        label="Daro'd Ozev text size"
        value={s.crowsNestZoom}
        options={[1, 1.1, 1.25, 1.5].map((v) => ({ value: v, label: `${Math.round(v * 100)}%` }))}
        onChange={(crowsNestZoom) => patch({ crowsNestZoom })}
      />
      <Label>Price axis numbers (chart)</Label>
      <Slider
        label="Price axis number size"
        caption="Size"
        value={num(d.priceAxisScale, 1)}
        min={1}
        max={4}
        step={0.25}
        show={(v) => `${v.toFixed(2)}×`}
        onChange={(v) => disp({ priceAxisScale: v })}
      />
      <div className="flex items-center gap-2">
        <div className="flex-1">
          <Swatch
            label="Color"
            title="Price axis number color"
            value={axisColor ?? theme.textMuted}
            onPick={(c) => disp({ priceAxisColor: c })}
          />
        </div>
        {axisColor && <Button onClick={() => disp({ priceAxisColor: null })}>Reset</Button>}
      </div>
      <Segmented
        label="Density"
        value={d.priceAxisDense ? 'dense' : 'normal'}
        options={[
          { value: 'normal', label: 'Normal' },
          { value: 'dense', label: 'Dense' },
        ]}
        onChange={(v) => disp({ priceAxisDense: v === 'dense' })}
      />
      <Note>
        The price numbers on the right axis. Size applies to the multi-day and composite charts. Dense packs
        more numbers onto all three.
      </Note>
      <Label>Current price line (chart)</Label>
      <Toggle
        label="Show the line"
        on={!d.currentPriceLineHidden}
        onChange={(on) => disp({ currentPriceLineHidden: !on })}
      />
      <div className="flex items-center gap-2">
        <div className="flex-1">
          <Swatch
            label="Color"
            title="Current price line color"
            value={lineColor ?? '#e8b04b'}
            onPick={(c) => disp({ currentPriceLineColor: c })}
          />
        </div>
        {lineColor && <Button onClick={() => disp({ currentPriceLineColor: null })}>Reset</Button>}
      </div>
      <Slider
        label="Current price line width"
        caption="Width"
        value={num(d.currentPriceLineWidth, 1.5)}
        min={1}
        max={4}
        step={0.5}
        show={(v) => v.toFixed(1)}
        onChange={(v) => disp({ currentPriceLineWidth: v })}
      />
      <Segmented
        label="Style"
        value={typeof d.currentPriceLineStyle === 'string' ? d.currentPriceLineStyle : 'solid'}
        options={[
          { value: 'solid', label: 'Solid' },
          { value: 'dashed', label: 'Dashed' },
          { value: 'dotted', label: 'Dotted' },
        ]}
        onChange={(v) => disp({ currentPriceLineStyle: v })}
      />
      <Note>The line across the chart at the last price. The price box on the axis follows its color.</Note>
      <Label>Letter spacing (panels and menus)</Label>
      <Segmented
        label="Letter spacing (panels and menus)"
        value={s.readingTracking}
        options={[
          { value: 0, label: 'Normal' },
          { value: 0.02, label: 'Roomy' },
          { value: 0.05, label: 'Wide' },
        ]}
        onChange={(readingTracking) => patch({ readingTracking })}
      />
      <Note>Chart letters and prices stay monospaced so columns line up.</Note>
      <Label>Zoom</Label>
      <Toggle
        label="Proportional zoom"
        on={!!s.display.proportionalZoom}
        onChange={(on) => disp({ proportionalZoom: on })}
        hint="Magnifier zoom that keeps the profile's proportions at any scale (letters, columns and bars scale together). Drag the chart to pan. Applies to all views."
      />
      <Label>Auto center (multi-day)</Label>
      {s.autoCenter ? (
        <>
          <Slider
            label="Auto center price position"
            caption={`Price position: ${autoCenterWord(s.autoCenterBias)}`}
            value={s.autoCenterBias}
            min={0}
            max={1}
            step={0.05}
            show={(v) => v.toFixed(2)}
            onChange={(autoCenterBias) => patch({ autoCenterBias })}
          />
          <Slider
            label="Auto center room to the right"
            caption="Room to the right"
            value={s.autoCenterRightPct}
            min={0}
            max={0.5}
            step={0.01}
            show={(v) => `${Math.round(v * 100)}%`}
            onChange={(autoCenterRightPct) => patch({ autoCenterRightPct })}
          />
        </>
      ) : (
        <Note>
          Turn it on with the target button in the chart's top-right, then set the vertical position and the
          right-hand gap here.
        </Note>
      )}
      <Select
        label="Timezone"
        shown="Timezone"
        value={s.timezone}
        options={TIME_ZONES.map((z) => ({ value: z.id, label: z.label }))}
        onChange={(timezone) => patch({ timezone })}
      />
      <Note>All times across the app display in this zone (the chart data stays the same).</Note>
      <Button onClick={openSettings}>
        <Icon name="settings" size={13} /> Customize colors…
      </Button>
    </Section>
  );
}
