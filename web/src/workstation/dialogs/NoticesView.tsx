// The third-party notices: what the page and the native program are built from, and under which
// licences, as listed when the page was built.
import { NOTICES, type Notices } from './notices';

const TEXT = 'mt-1 whitespace-pre-wrap font-mono text-[10.5px]';

export default function NoticesView({ notices = NOTICES }: { notices?: Notices }) {
  const n = notices;
  if (!n.generated) {
    return (
      <p className="text-[12.5px] text-mist">
        This listing is generated when the app is built; this copy of the page was not built, so it has none.
      </p>
    );
  }
  return (
    <div className="flex flex-col gap-4 text-[12.5px] leading-relaxed text-mist">
      <p>
        The Software includes the following third-party and open-source components, licensed under their own
        terms. This listing was generated on {n.generated}.
      </p>
      <section className="flex flex-col gap-2">
        <h3 className="font-semibold text-fog">Components of the app window ({n.page.length})</h3>
        <p>Each package&apos;s own license text is reproduced below it.</p>
        {n.page.map((c) => (
          <div key={c.name} data-notice={c.name}>
            <div className="text-fog">
              {c.name} {c.version}
            </div>
            <div>License: {c.license}</div>
            {c.text && <pre className={TEXT}>{c.text}</pre>}
          </div>
        ))}
      </section>
      {n.native.length > 0 && (
        <>
          <section className="flex flex-col gap-2">
            <h3 className="font-semibold text-fog">Components of the native program ({n.native.length})</h3>
            <p>
              The Debian packages the desktop program runs on or is built from. The full text of each license
              named here follows in the last section.
            </p>
            {n.native.map((c) => (
              <div key={c.name}>
                <span className="text-fog">
                  {c.name} {c.version}
                </span>
                <div>License: {c.license}</div>
              </div>
            ))}
          </section>
          <section className="flex flex-col gap-2">
            <h3 className="font-semibold text-fog">License texts referenced above</h3>
            {Object.entries(n.licenses).map(([id, text]) => (
              <div key={id}>
                <div className="text-fog">{id}</div>
                <pre className={TEXT}>{text}</pre>
              </div>
            ))}
          </section>
        </>
      )}
    </div>
  );
}
