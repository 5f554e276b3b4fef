// The Rithmic login form: user, password, system, gateway and whether to keep the login. The
// password only goes to the connect; the form forgets it as soon as that start has answered.
import { useEffect, useState } from 'react';
import type { RithmicLoginFields } from '../data/connectFlows';
import { rthListSystems } from '../native/rithmic';
import { gatewayList, systemNameChoices, systemNameFor, type SavedLogin } from './gateways';

export interface RithmicLoginProps {
  fields: RithmicLoginFields;
  setFields(next: RithmicLoginFields): void;
  saved: SavedLogin | null;
  /** A connect runs: the button waits. */
  busy: boolean;
  onConnect(): void;
  /** The systems a gateway lists (the connector's, by default). */
  listSystems?: (url: string) => Promise<string[]>;
}

const FIELD =
  'w-full rounded-md border border-swell bg-abyss px-2 py-1 text-[12.5px] text-fog placeholder:text-mist';

const wireSystems = async (url: string) => (await rthListSystems(url)).systems;

export function RithmicLogin(p: RithmicLoginProps) {
  const { fields, setFields } = p;
  const [wire, setWire] = useState<string[]>([]);
  const list = p.listSystems ?? wireSystems;
  useEffect(() => {
    let gone = false;
    setWire([]);
    list(fields.url)
      .then((systems) => {
        if (!gone) setWire(systems);
      })
      .catch(() => undefined);
    return () => {
      gone = true;
    };
  }, [fields.url]);

  const set = (patch: Partial<RithmicLoginFields>) => setFields({ ...fields, ...patch });
  const choices = systemNameChoices({
    gatewayUrl: fields.url,
    saved: p.saved,
    current: fields.systemName,
    wire,
  });
  return (
    <form
      className="flex flex-col gap-1.5 text-[12px] text-mist"
      aria-label="Rithmic login"
      autoComplete="off"
      onSubmit={(e) => {
        e.preventDefault();
        if (!p.busy) p.onConnect();
      }}
    >
      <label className="flex flex-col gap-0.5">
        User
        <input
          className={FIELD}
          value={fields.user}
          autoComplete="off"
          onChange={(e) => set({ user: e.target.value })}
        />
      </label>
      <label className="flex flex-col gap-0.5">
        Password
        <input
          className={FIELD}
          type="password"
          value={fields.password}
          autoComplete="off"
          placeholder={p.saved ? 'Saved on this computer' : ''}
          onChange={(e) => set({ password: e.target.value })}
        />
      </label>
      <label className="flex flex-col gap-0.5">
        Gateway
        <select
          className={FIELD}
          value={fields.url}
          onChange={(e) =>
            set({
              url: e.target.value,
              gatewayEdited: true,
              systemName: systemNameFor(e.target.value, p.saved),
            })
          }
        >
          {gatewayList(p.saved?.url, fields.url).map((g) => (
            <option key={g.url} value={g.url}>
              {g.label}
            </option>
          ))}
        </select>
      </label>
      <label className="flex flex-col gap-0.5">
        System
        <input
          className={FIELD}
          list="rithmic-systems"
          value={fields.systemName}
          onChange={(e) => set({ systemName: e.target.value })}
        />
        <datalist id="rithmic-systems">
          {choices.map((c) => (
            <option key={c} value={c} />
          ))}
        </datalist>
      </label>
      <label className="flex items-center gap-2">
        <input
          type="checkbox"
          className="accent-gold"
          checked={fields.remember}
          onChange={(e) => set({ remember: e.target.checked })}
        />
        Remember this login on this computer
      </label>
      <button
        type="submit"
        className={`mt-1 rounded-md bg-gold px-3 py-1.5 font-semibold text-abyss ${p.busy ? 'opacity-50' : ''}`}
      >
        {p.busy ? 'Connecting...' : 'Connect'}
      </button>
    </form>
  );
}
