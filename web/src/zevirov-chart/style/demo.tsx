// The style panel beside a chart painted with the style it edits, on the built-in sample.
import { StrictMode, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../index.css';
import { DEFAULT_SET_STYLE } from '../../workstation/constants';
import { sampleGroups } from '../component/sampleChart';
import { ZevirovChart } from '../component/ZevirovChart';
import { DEFAULT_DISPLAY_OPTIONS, type SetStyle } from '../display';
import { CHART_THEMES } from '../themes';
import { StylePanel } from './StylePanel';

const SET_COLOR = '#2f6fdf';
const { groups } = sampleGroups(4);

function StylePage() {
  const [style, setStyle] = useState<SetStyle>({ ...DEFAULT_SET_STYLE });
  const styled = useMemo(
    () => groups.map((g) => ({ ...g, cols: g.cols.map((c) => ({ ...c, color: SET_COLOR, style })) })),
    [style],
  );
  return (
    <div className="flex h-screen bg-abyss text-fog">
      <aside
        className="w-[340px] shrink-0 overflow-y-auto border-r border-swell p-3"
        data-testid="style-aside"
      >
        <StylePanel
          style={style}
          mode="dark"
          onChange={(patch) => setStyle((s) => ({ ...s, ...patch }))}
          options={{ setColor: SET_COLOR, showExpandRecency: true, tickSided: true, tickData: true }}
        />
      </aside>
      <main className="relative flex-1" data-style={JSON.stringify(style)}>
        <ZevirovChart
          groups={styled}
          options={DEFAULT_DISPLAY_OPTIONS}
          theme={CHART_THEMES.dark}
          datasetKey="style"
          camKey="style"
        />
      </main>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <StylePage />
  </StrictMode>,
);
