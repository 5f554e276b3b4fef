// The third-party notices: what the page and the native program are built from, and under which
// licences.
import { NOTICES } from './notices';

export default function NoticesView() {
  const n = NOTICES;
  return (
    <div className="flex flex-col gap-4 text-[12.5px] leading-relaxed text-mist">
      <p>
        The Software includes the following third-party and open-source components, licensed under their own
        terms. This listing was generated on {n.generated}.
      </p>
      <section className="flex flex-col gap-2">
        <h3 className="font-semibold text-fog">Components of the app window</h3>
        <p>Each package&apos;s own license text is reproduced below it.</p>
        {n.page.map((c) => (
          <div key={c.name}>
            <div className="text-fog">
              {c.name} {c.version}
            </div>
            <div>License: {c.license}</div>
            {n.licenses[c.license] && (
              <pre className="mt-1 whitespace-pre-wrap font-mono text-[10.5px]">{n.licenses[c.license]}</pre>
            )}
          </div>
        ))}
      </section>
      <section className="flex flex-col gap-2">
        <h3 className="font-semibold text-fog">Components of the native program</h3>
        {n.native.map((c) => (
          <div key={c.name}>
            <span className="text-fog">
              {c.name} {c.version}
            </span>{' '}
            · {c.license}
          </div>
        ))}
        <p>The full text of each license named above follows in the last section.</p>
      </section>
      <section className="flex flex-col gap-2">
        <h3 className="font-semibold text-fog">License texts referenced above</h3>
        {Object.entries(n.licenses).map(([id, text]) => (
          <div key={id}>
            <div className="text-fog">{id}</div>
            <pre className="whitespace-pre-wrap font-mono text-[10.5px]">{text}</pre>
          </div>
        ))}
      </section>
    </div>
  );
}
