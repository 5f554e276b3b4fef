// The References panel: every setting of the level overlays, the prior-level lines, the
// cessation line and the held levels, then the user's own lines and zones.
import { useCallback, useState, type ReactNode } from 'react';
import { Icon, IconButton, ToggleSwitch } from '../../shell/ui';
import { isSpanSet, primaryDaySet } from '../../zevirov/composites';
import { formatPrice } from '../alerts/format';
import { kept } from '../keepRender';
import type { WorkstationSettings } from '../settings';
import type { UserLevels } from '../userLevels/useUserLevels';
import {
  AutoColorRow,
  Caption,
  ClearsWhen,
  ColorBox,
  GenerateFor,
  Hint,
  Pressed,
  Row,
  SectionHeader,
  SetChecklist,
  type SetLike,
} from './controls';
import {
  flipKey,
  lvnThreshold,
  PRIOR_COLUMNS,
  PRIOR_ROWS,
  priorLineWidth,
  sourcesOf,
  toggleInList,
  toggleSource,
} from './refOps';

type S = WorkstationSettings;
type ListKey = {
  [K in keyof S]: S[K] extends string[] ? K : never;
}[keyof S];

export type RefCollapse = { collapsed: ReadonlySet<string>; toggle: (key: string) => void };

/** The folded sub-sections of one chart instance: empty at start, never stored. */
export function useRefCollapse(): RefCollapse {
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const toggle = useCallback((key: string) => setCollapsed((c) => flipKey(c, key)), []);
  return { collapsed, toggle };
}

export interface ReferencesPanelProps {
  settings: S;
  patch: (p: Partial<S>) => void;
  levels: UserLevels;
  /** Opens the level-set file input. */
  onImport: () => void;
  precision: number;
  collapse: RefCollapse;
}

const TWO_LETTERS = 'Whichever checked set trades 2 letters through clears it.';
const FIRST_REACH = 'Whichever checked set reaches the level first clears the ray.';
const WEAK_SOURCES_HINT =
  "Which sets' levels this set reads as references: its own prior day (high, low, close, gap) and other sets that finished earlier the same trading day, plus their carried weak and poor levels. Default: everything.";
const TRUE_GAPS_HINT = "True gaps compare the open to the prior session's close instead of its range.";
const PRIOR_HINT =
  "The prior day's, week's, and month's high, low, value area, and POCs as standing lines across the chart. Prior week draws dashed, prior month dotted (it needs a month or more loaded). Naked VPOC already draws the untested prior VPOC, so VPOC here starts off.";
const PRIOR_SET_HINT =
  "The last row reads another set's own prior session, for example the prior overnight, in that set's color. Prior day only; the set has to show more than today.";
const NUMBER_INPUT = 'w-16 rounded border border-swell bg-abyss px-1 py-0.5 text-right tabular-nums text-fog';

/** What the sub-sections' bodies work with, over one settings record. */
interface RefTools {
  s: S;
  patch: (p: Partial<S>) => void;
  sets: SetLike[];
  ids: string[];
  line: (k: string) => string;
  text: (k: string) => string;
  setLine: (k: string, v: string) => void;
  setText: (k: string, v: string) => void;
  toggleList: (key: ListKey, emptyMeansAll?: boolean) => (id: string, on: boolean) => void;
  clears: (
    name: string,
    scopeKey: 'virginScope' | 'weakScope' | 'poorScope' | 'sessionHiLoScope' | 'spScope' | 'lvnScope',
    repairKey: ListKey,
    hint: string,
  ) => ReactNode;
  weakGenerating: SetLike[];
  dayChoices: SetLike[];
  priorOn: (k: string) => boolean;
}

function refTools(s: S, patch: (p: Partial<S>) => void): RefTools {
  const sets: SetLike[] = s.zevirovSets;
  const ids = sets.map((x) => x.id);
  const line = (k: string) => s.refLineColors[k] ?? '#ffffff';
  const text = (k: string) => s.refTextColors[k] ?? '#ffffff';
  const setLine = (k: string, v: string) => patch({ refLineColors: { ...s.refLineColors, [k]: v } });
  const setText = (k: string, v: string) => patch({ refTextColors: { ...s.refTextColors, [k]: v } });
  const toggleList =
    (key: ListKey, emptyMeansAll = false) =>
    (id: string, on: boolean) =>
      patch({ [key]: toggleInList(s[key], id, on, ids, emptyMeansAll) } as Partial<S>);

  const clears = (
    name: string,
    scopeKey: 'virginScope' | 'weakScope' | 'poorScope' | 'sessionHiLoScope' | 'spScope' | 'lvnScope',
    repairKey: ListKey,
    hint: string,
  ) => (
    <ClearsWhen
      name={name}
      scope={s[scopeKey]}
      repairSets={s[repairKey]}
      sets={sets}
      onScope={(v) => patch({ [scopeKey]: v } as Partial<S>)}
      onRepair={toggleList(repairKey)}
      hint={hint}
    />
  );

  const priorOn = (k: string) => s.priorLevelSet.includes(k);

  return {
    s,
    patch,
    sets,
    ids,
    line,
    text,
    setLine,
    setText,
    toggleList,
    clears,
    // Read only by the sections that show them.
    get weakGenerating() {
      return sets.filter((x) => s.weakGenSets.includes(x.id));
    },
    get dayChoices() {
      return s.zevirovSets.filter((x) => x.enabled !== false && !isSpanSet(x));
    },
    priorOn,
  };
}

interface RefSectionProps {
  sectionKey: string;
  label: string;
  onKey: keyof S;
  settings: S;
  patch: (p: Partial<S>) => void;
  expanded: boolean;
  onCollapse: (key: string) => void;
  body: (t: RefTools) => ReactNode;
}

function RefSection({
  sectionKey: key,
  label,
  onKey,
  settings: s,
  patch,
  expanded,
  onCollapse,
  body,
}: RefSectionProps) {
  const on = s[onKey] === true;
  return (
    <div className="flex flex-col gap-1.5" data-ref-section={key}>
      <SectionHeader
        label={label}
        on={on}
        onToggle={(v) => patch({ [onKey]: v } as Partial<S>)}
        expanded={expanded}
        onCollapse={() => onCollapse(key)}
      />
      {on && expanded && <div className="flex flex-col gap-1.5 pb-1 pl-2">{body(refTools(s, patch))}</div>}
    </div>
  );
}

/**
 * A sub-section renders again only when a setting it read changed. Its body reads everything
 * from the tools it is handed, so the latest body gives the same output as the one it replaced.
 */
const KeptRefSection = kept(RefSection, ['settings']);

export function ReferencesPanel({
  settings: s,
  patch,
  levels: u,
  onImport,
  precision,
  collapse,
}: ReferencesPanelProps) {
  const f = (v: number) => formatPrice(v, precision);
  const section = (key: string, label: string, onKey: keyof S, body: (t: RefTools) => ReactNode) => (
    <KeptRefSection
      key={key}
      sectionKey={key}
      label={label}
      onKey={onKey}
      settings={s}
      patch={patch}
      expanded={!collapse.collapsed.has(key)}
      onCollapse={collapse.toggle}
      body={body}
    />
  );
  const held = u.heldLevels.length;
  const hasOwn = u.manualLines.length > 0 || u.manualZones.length > 0;

  return (
    <div className="flex flex-col gap-2.5 text-[12px]" data-testid="references-panel">
      <Row label="Label size">
        <input
          type="range"
          min={8}
          max={48}
          step={1}
          aria-label="Reference label size"
          value={s.display.refTextSize}
          onChange={(e) => patch({ display: { ...s.display, refTextSize: Number(e.target.value) } })}
        />
        <span className="w-6 text-right tabular-nums">{s.display.refTextSize}</span>
      </Row>
      <ToggleSwitch
        label="Fixed size (ignore zoom)"
        ariaLabel="Fixed reference label size"
        checked={s.display.refTextFixed === true}
        onChange={(on) => patch({ display: { ...s.display, refTextFixed: on } })}
      />

      {section(
        'virgin',
        'Naked VPOC',
        'autoRefsOn',
        ({ s, patch, sets, line, text, setLine, setText, toggleList, clears }) => (
          <>
            <Row label="Line color">
              <label className="flex items-center gap-1 text-mist">
                <input
                  type="checkbox"
                  checked={line('virgin') === 'set'}
                  onChange={(e) => setLine('virgin', e.target.checked ? 'set' : '#ff8c42')}
                />{' '}
                Use set color
              </label>
              {line('virgin') !== 'set' && (
                <ColorBox
                  value={line('virgin')}
                  onPick={(c) => setLine('virgin', c)}
                  label="Naked VPOC line color"
                />
              )}
            </Row>
            <Row label="Line width">
              <input
                type="range"
                min={0.5}
                max={5}
                step={0.5}
                aria-label="Naked VPOC line width"
                value={s.virginLineWidth}
                onChange={(e) => patch({ virginLineWidth: Number(e.target.value) })}
              />
              <span className="w-6 text-right tabular-nums">{s.virginLineWidth.toFixed(1)}</span>
            </Row>
            <Row label="Line style">
              <Pressed
                name="Naked VPOC line style"
                value={s.virginLineStyle}
                options={[
                  ['solid', 'Solid'],
                  ['dashed', 'Dashed'],
                  ['dotted', 'Dotted'],
                ]}
                onChange={(v) => patch({ virginLineStyle: v })}
              />
            </Row>
            <AutoColorRow
              label="Text color"
              caption="Use set color"
              value={text('virgin')}
              auto="set"
              manual="#ffffff"
              onChange={(v) => setText('virgin', v)}
              boxLabel="Naked VPOC text color"
            />
            <GenerateFor
              sets={sets}
              list={s.virginGenSets}
              emptyMeansAll
              onChange={toggleList('virginGenSets', true)}
            />
            <Hint>
              Uncheck a set (like the current session) so it does not leave a naked VPOC until its session
              ends.
            </Hint>
            {clears('Naked VPOC return scope', 'virginScope', 'virginRepairSets', FIRST_REACH)}
          </>
        ),
      )}

      {section(
        'weak',
        'Weak References',
        'weakRefsOn',
        ({ s, patch, sets, ids, line, text, setLine, setText, toggleList, clears, weakGenerating }) => (
          <>
            <Row label="Line color (High)">
              <ColorBox
                value={line('weakHigh')}
                onPick={(c) => setLine('weakHigh', c)}
                label="Weak high line color"
              />
            </Row>
            <Row label="Line color (Low)">
              <ColorBox
                value={line('weakLow')}
                onPick={(c) => setLine('weakLow', c)}
                label="Weak low line color"
              />
            </Row>
            <AutoColorRow
              label="Text color"
              caption="Auto (high/low)"
              value={text('weak')}
              auto="auto"
              manual="#ffffff"
              onChange={(v) => setText('weak', v)}
              boxLabel="Weak reference text color"
            />
            <GenerateFor sets={sets} list={s.weakGenSets} onChange={toggleList('weakGenSets')} />
            {clears('Weak reference return scope', 'weakScope', 'weakRepairSets', TWO_LETTERS)}
            <Caption>Reference sources</Caption>
            {weakGenerating.length === 0 ? (
              <Hint>Pick a set under Generate for sets first.</Hint>
            ) : (
              weakGenerating.map((g) => {
                const reads = sourcesOf(s.weakSourceSets, g.id, ids);
                return (
                  <div key={g.id} className="flex flex-col gap-0.5" data-weak-sources={g.id}>
                    <div className="text-fog">{`${g.name} reads`}</div>
                    <SetChecklist
                      sets={sets}
                      isChecked={(id) => reads.includes(id)}
                      nameOf={(x) => (x.id === g.id ? `${x.name} (own prior day)` : x.name)}
                      onChange={(id, on) =>
                        patch({ weakSourceSets: toggleSource(s.weakSourceSets, g.id, id, on, ids) })
                      }
                    />
                  </div>
                );
              })
            )}
            <Hint>{WEAK_SOURCES_HINT}</Hint>
          </>
        ),
      )}

      {section(
        'poor',
        'Poor References',
        'poorRefsOn',
        ({ s, sets, line, text, setLine, setText, toggleList, clears }) => (
          <>
            <Row label="Line color (High)">
              <ColorBox
                value={line('poorHigh')}
                onPick={(c) => setLine('poorHigh', c)}
                label="Poor high line color"
              />
            </Row>
            <Row label="Line color (Low)">
              <ColorBox
                value={line('poorLow')}
                onPick={(c) => setLine('poorLow', c)}
                label="Poor low line color"
              />
            </Row>
            <AutoColorRow
              label="Text color"
              caption="Auto (high/low)"
              value={text('poor')}
              auto="auto"
              manual="#ffffff"
              onChange={(v) => setText('poor', v)}
              boxLabel="Poor reference text color"
            />
            <GenerateFor sets={sets} list={s.poorGenSets} onChange={toggleList('poorGenSets')} />
            {clears('Poor reference return scope', 'poorScope', 'poorRepairSets', TWO_LETTERS)}
          </>
        ),
      )}

      {section(
        'sessionhilo',
        'Session High/Low',
        'sessionHiLoOn',
        ({ s, sets, line, text, setLine, setText, toggleList, clears }) => (
          <>
            <Row label="Line color">
              <ColorBox
                value={line('sessionhilo')}
                onPick={(c) => setLine('sessionhilo', c)}
                label="Session high/low line color"
              />
            </Row>
            <Row label="Text color">
              <ColorBox
                value={text('sessionhilo')}
                onPick={(c) => setText('sessionhilo', c)}
                label="Session high/low text color"
              />
            </Row>
            <GenerateFor
              sets={sets}
              list={s.sessionHiLoGenSets}
              onChange={toggleList('sessionHiLoGenSets')}
            />
            {clears(
              'Session High/Low return scope',
              'sessionHiLoScope',
              'sessionHiLoRepairSets',
              TWO_LETTERS,
            )}
          </>
        ),
      )}

      {section(
        'single',
        'Single Prints',
        'singlePrintsOn',
        ({ s, sets, line, text, setLine, setText, toggleList, clears }) => (
          <>
            <Row label="Line color">
              <ColorBox
                value={line('singleprint')}
                onPick={(c) => setLine('singleprint', c)}
                label="Single print line color"
              />
            </Row>
            <Row label="Text color">
              <ColorBox
                value={text('singleprint')}
                onPick={(c) => setText('singleprint', c)}
                label="Single print text color"
              />
            </Row>
            <GenerateFor sets={sets} list={s.spGenSets} onChange={toggleList('spGenSets')} />
            {clears('Single prints return scope', 'spScope', 'spRepairSets', FIRST_REACH)}
          </>
        ),
      )}

      {section(
        'lvn',
        'Low Volume Nodes',
        'lvnOn',
        ({ s, patch, sets, line, text, setLine, setText, toggleList, clears }) => (
          <>
            <Row label="Line color">
              <ColorBox
                value={line('lvn')}
                onPick={(c) => setLine('lvn', c)}
                label="Low volume node line color"
              />
            </Row>
            <Row label="Text color">
              <ColorBox
                value={text('lvn')}
                onPick={(c) => setText('lvn', c)}
                label="Low volume node text color"
              />
            </Row>
            <Row label="Interior, under">
              <input
                type="number"
                min={1}
                aria-label="Interior LVN threshold (contracts)"
                value={s.lvnInteriorMax}
                onChange={(e) => patch({ lvnInteriorMax: lvnThreshold(e.target.value) })}
                className={NUMBER_INPUT}
              />
            </Row>
            <Row label="Edge, under">
              <input
                type="number"
                min={1}
                aria-label="Edge LVN threshold (contracts)"
                value={s.lvnEdgeMax}
                onChange={(e) => patch({ lvnEdgeMax: lvnThreshold(e.target.value) })}
                className={NUMBER_INPUT}
              />
            </Row>
            <Hint>
              Price rows trading fewer contracts than these thresholds mark a vacuum. Runs touching the
              session high or low use the stricter edge bar. Defaults 200 / 100 fit ES as of mid 2026; retune
              when the regime changes. This needs tick-by-tick (Time and Sales) data for the true volume at
              each price. On bar feeds like IB Gateway, per-row volume is only estimated, so nodes are sparse
              or absent until a tick feed is connected.
            </Hint>
            <GenerateFor sets={sets} list={s.lvnGenSets} onChange={toggleList('lvnGenSets')} />
            {clears(
              'Low volume node return scope',
              'lvnScope',
              'lvnRepairSets',
              'Whichever checked set trades the level first clears the ray.',
            )}
          </>
        ),
      )}

      {section('gaps', 'Gaps', 'gapsOn', ({ s, patch, sets, line, text, setLine, setText, toggleList }) => (
        <>
          <Row label="Line color">
            <ColorBox value={line('gap')} onPick={(c) => setLine('gap', c)} label="Gap line color" />
          </Row>
          <AutoColorRow
            label="Text color"
            caption="Auto (direction)"
            value={text('gap')}
            auto="auto"
            manual="#ffffff"
            onChange={(v) => setText('gap', v)}
            boxLabel="Gap text color"
          />
          <Row label="Type">
            <Pressed
              name="Gap type"
              value={s.gapMode}
              options={[
                ['rth', 'RTH gaps'],
                ['true', 'True gaps'],
              ]}
              onChange={(v) => patch({ gapMode: v })}
            />
          </Row>
          {s.gapMode === 'true' && <Hint>{TRUE_GAPS_HINT}</Hint>}
          <GenerateFor
            sets={sets}
            list={s.gapGenSets}
            emptyMeansAll
            onChange={toggleList('gapGenSets', true)}
          />
          <label className="flex items-center gap-1.5">
            <input
              type="checkbox"
              checked={s.gapIncludeRay}
              onChange={(e) => patch({ gapIncludeRay: e.target.checked })}
            />
            Include ray (white line at the fill level)
          </label>
        </>
      ))}

      {section(
        'prior',
        'Prior levels',
        'priorLevelsOn',
        ({ s, patch, sets, line, setLine, dayChoices, priorOn }) => (
          <>
            <Hint>{PRIOR_HINT}</Hint>
            {dayChoices.length > 0 && (
              <Row label="Prior day from">
                <select
                  aria-label="Prior day from"
                  value={primaryDaySet(dayChoices, s.priorDaySetId)?.id ?? ''}
                  onChange={(e) => patch({ priorDaySetId: e.target.value })}
                  className="rounded border border-swell bg-abyss px-1 py-0.5 text-fog"
                >
                  {dayChoices.map((x) => (
                    <option key={x.id} value={x.id}>
                      {x.name}
                    </option>
                  ))}
                </select>
              </Row>
            )}
            <table className="text-center text-[11px]">
              <thead>
                <tr>
                  <th />
                  {PRIOR_COLUMNS.map(([c]) => (
                    <th key={c} className="font-normal text-mist">
                      {c}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {PRIOR_ROWS.map(([row, span]) => (
                  <tr key={span}>
                    <td className="pr-1 text-left text-fog">{row}</td>
                    {PRIOR_COLUMNS.map(([c, kind]) => {
                      const k = `${span}:${kind}`;
                      return (
                        <td key={c}>
                          <input
                            type="checkbox"
                            aria-label={`${row} ${c}`}
                            checked={priorOn(k)}
                            onChange={(e) =>
                              patch({ priorLevelSet: toggleInList(s.priorLevelSet, k, e.target.checked, []) })
                            }
                          />
                        </td>
                      );
                    })}
                  </tr>
                ))}
                <tr>
                  <td className="pr-1 text-left">
                    <select
                      aria-label="Prior day of another set"
                      value={s.priorSetId ?? ''}
                      onChange={(e) => patch({ priorSetId: e.target.value === '' ? null : e.target.value })}
                      className="max-w-[92px] rounded border border-swell bg-abyss px-0.5 text-fog"
                    >
                      <option value="">Set: off</option>
                      {sets.map((x) => (
                        <option key={x.id} value={x.id}>
                          {x.name}
                        </option>
                      ))}
                    </select>
                  </td>
                  {PRIOR_COLUMNS.map(([c, kind]) => (
                    <td key={c}>
                      <input
                        type="checkbox"
                        aria-label={`Set prior day ${c}`}
                        disabled={s.priorSetId === null}
                        checked={s.priorSetKinds.includes(kind)}
                        onChange={(e) =>
                          patch({ priorSetKinds: toggleInList(s.priorSetKinds, kind, e.target.checked, []) })
                        }
                      />
                    </td>
                  ))}
                </tr>
              </tbody>
            </table>
            <Hint>{PRIOR_SET_HINT}</Hint>
            <Row label="When crossed">
              <select
                aria-label="Prior level behavior when crossed"
                value={s.priorCrossed}
                onChange={(e) => patch({ priorCrossed: e.target.value })}
                className="rounded border border-swell bg-abyss px-1 py-0.5 text-fog"
              >
                <option value="keep">Keep the line</option>
                <option value="dim">Dim once traded through</option>
                <option value="remove">Remove once traded through</option>
              </select>
            </Row>
            <Row label="Line width">
              <input
                type="number"
                min={0.5}
                max={6}
                step={0.5}
                aria-label="Prior level line width"
                value={s.priorLineWidth}
                onChange={(e) => patch({ priorLineWidth: priorLineWidth(e.target.value) })}
                className={NUMBER_INPUT}
              />
            </Row>
            <Caption>Colors (day and week share)</Caption>
            <div className="grid grid-cols-2 gap-x-3 gap-y-1">
              {(
                [
                  ['High', 'priorHigh'],
                  ['Low', 'priorLow'],
                  ['VAH', 'priorVah'],
                  ['VAL', 'priorVal'],
                  ['POC', 'priorPoc'],
                  ['VPOC', 'priorVpoc'],
                ] as const
              ).map(([label, k]) => (
                <Row key={k} label={label}>
                  <ColorBox
                    value={line(k)}
                    onPick={(c) => setLine(k, c)}
                    label={`Prior ${label} line color`}
                  />
                </Row>
              ))}
            </div>
          </>
        ),
      )}

      {section('cessation', 'Cessation', 'cessationOn', ({ line, text, setLine, setText }) => (
        <>
          <Row label="Line color">
            <ColorBox
              value={line('cessation')}
              onPick={(c) => setLine('cessation', c)}
              label="Cessation line color"
            />
          </Row>
          <Row label="Text color">
            <ColorBox
              value={text('cessation')}
              onPick={(c) => setText('cessation', c)}
              label="Cessation text color"
            />
          </Row>
        </>
      ))}

      <div className="flex flex-col gap-1.5 border-t border-swell pt-2.5">
        <ToggleSwitch
          label="Hold levels"
          checked={u.holdLevels}
          onChange={(on) => {
            u.setHoldLevels(on);
            patch({ holdLevels: on });
          }}
        />
        <Hint>
          Keep generated Naked VPOC / weak / poor / single-print levels on the chart as standing lines after
          their profile unloads, until price trades through them. Accumulates as you load history.
        </Hint>
        {u.holdLevels && (
          <>
            <ToggleSwitch
              label="Carry across symbol change"
              ariaLabel="Carry held levels across symbol change"
              checked={u.carryLevels}
              onChange={(on) => {
                u.setCarryLevels(on);
                patch({ carryLevels: on });
              }}
            />
            {held > 0 && (
              <button
                type="button"
                className="rounded border border-swell px-2 py-0.5 text-fog hover:bg-swell"
                onClick={() => u.setHeldLevels(() => [])}
              >
                {`Clear ${held} held level(s)`}
              </button>
            )}
          </>
        )}
      </div>

      <UserLevelRows levels={u} onImport={onImport} hasOwn={hasOwn} f={f} />
    </div>
  );
}

function UserLevelRows({
  levels: u,
  onImport,
  hasOwn,
  f,
}: {
  levels: UserLevels;
  onImport: () => void;
  hasOwn: boolean;
  f: (v: number) => string;
}) {
  const btn =
    'flex flex-1 items-center justify-center gap-1 rounded border border-swell px-2 py-0.5 hover:bg-swell';
  return (
    <div className="flex flex-col gap-2">
      <div className="flex gap-2">
        {hasOwn && (
          <button type="button" className={btn} onClick={() => void u.exportLevelSet()}>
            <Icon name="upload" size={12} /> Export levels…
          </button>
        )}
        <button type="button" className={btn} onClick={onImport}>
          <Icon name="download" size={12} /> Import levels…
        </button>
      </div>
      {u.manualLines.map((l) => (
        <div key={l.id} className="flex flex-col gap-0.5" data-user-line={l.price}>
          <div className="flex items-center gap-2">
            <ColorBox
              value={l.color}
              title="Line color"
              label="Line color"
              onPick={(c) =>
                u.setManualLines((ls) => ls.map((x) => (x.id === l.id ? { ...x, color: c } : x)))
              }
            />
            <input
              aria-label="Line label"
              value={l.label}
              onChange={(e) =>
                u.setManualLines((ls) => ls.map((x) => (x.id === l.id ? { ...x, label: e.target.value } : x)))
              }
              className="min-w-0 flex-1 bg-transparent"
            />
            <span className="tabular-nums">{f(l.price)}</span>
            <button
              type="button"
              title="Toggle dashed"
              onClick={() =>
                u.setManualLines((ls) =>
                  ls.map((x) =>
                    x.id === l.id ? { ...x, style: x.style === 'dashed' ? 'solid' : 'dashed' } : x,
                  ),
                )
              }
            >
              {l.style === 'dashed' ? '┈' : '─'}
            </button>
            <IconButton
              icon="x"
              label="Remove"
              size={10}
              onClick={() => u.setManualLines((ls) => ls.filter((x) => x.id !== l.id))}
            />
          </div>
          <input
            maxLength={500}
            placeholder="Why this level? Shows when you hover the line."
            value={l.note ?? ''}
            onChange={(e) =>
              u.setManualLines((ls) =>
                ls.map((x) => (x.id === l.id ? { ...x, note: e.target.value.slice(0, 500) } : x)),
              )
            }
            className="rounded border border-swell/50 bg-transparent px-1 text-[11px]"
          />
        </div>
      ))}
      {u.manualZones.map((z) => (
        <div key={z.id} className="flex items-center gap-2" data-user-zone={z.bottom}>
          <ColorBox
            value={z.color}
            title="Zone color"
            label="Zone color"
            onPick={(c) => u.setManualZones((zs) => zs.map((x) => (x.id === z.id ? { ...x, color: c } : x)))}
          />
          <span className="flex-1">{z.label}</span>
          <span className="tabular-nums">{`${f(z.bottom)}–${f(z.top)}`}</span>
          <IconButton
            icon="x"
            label="Remove"
            size={10}
            onClick={() => u.setManualZones((zs) => zs.filter((x) => x.id !== z.id))}
          />
        </div>
      ))}
    </div>
  );
}
