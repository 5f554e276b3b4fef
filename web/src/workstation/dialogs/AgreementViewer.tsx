// The licence agreement as the user reads it, with the third-party notices one button away.
import { lazy, Suspense, useMemo, useState } from 'react';
import { AGREEMENT_TEXT, parseAgreement } from './agreement';
import { PLAIN_BUTTON } from './buttons';

const NoticesView = lazy(() => import('./NoticesView'));

export function AgreementViewer({ text = AGREEMENT_TEXT }: { text?: string }) {
  const blocks = useMemo(() => parseAgreement(text), [text]);
  const [notices, setNotices] = useState(false);

  if (notices) {
    return (
      <div className="flex flex-col gap-3">
        <div>
          <button type="button" className={PLAIN_BUTTON} onClick={() => setNotices(false)}>
            Back to the agreement
          </button>
        </div>
        <Suspense fallback={<p className="text-[12.5px] text-mist">Loading notices...</p>}>
          <NoticesView />
        </Suspense>
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-2.5 text-[12.5px] leading-relaxed">
      {blocks.map((b, i) =>
        b.kind === 'title' ? (
          <h2 key={i} className="text-[14px] font-semibold text-fog">
            {b.text}
          </h2>
        ) : b.kind === 'heading' ? (
          <h3 key={i} className="mt-1 font-semibold text-fog">
            {b.text}
          </h3>
        ) : (
          <p key={i} className="text-mist">
            {b.spans.map((s, j) =>
              s.bold ? (
                <strong key={j} className="font-semibold text-fog">
                  {s.text}
                </strong>
              ) : (
                <span key={j}>{s.text}</span>
              ),
            )}
          </p>
        ),
      )}
      <div className="mt-2">
        <button type="button" className={PLAIN_BUTTON} onClick={() => setNotices(true)}>
          Third-party notices
        </button>
      </div>
    </div>
  );
}
