import { describe, expect, it } from 'vitest';
import {
  checkFeedback,
  contextField,
  copyText,
  diagnosticsText,
  noteField,
  reportFileName,
  reportHtml,
  type Category,
} from './report';

const ctx = { view: 'multi', symbol: 'ESH7', feedStatus: 'sample' };

function storage(items: Record<string, string>) {
  return { getItem: (k: string) => (k in items ? items[k] : null) };
}

describe('checkFeedback', () => {
  const NOTE = 'Please describe the issue before sending.';
  const ASK = 'Add a reply email so we can answer your question.';
  const BAD = 'That email does not look right. Fix it or clear it.';
  it.each<[Category, string, string, 'note' | 'email' | null, string | null]>([
    ['Praise', '', '', null, null],
    ['Praise', '   ', 'a@b', 'email', BAD],
    ['Bug', ' \n ', '', 'note', NOTE],
    ['Bug', '', 'broken', 'note', NOTE],
    ['Question', '', 'a@b.co', 'note', NOTE],
    ['Question', 'How?', '', 'email', ASK],
    ['Question', 'How?', 'me@host', 'email', ASK],
    ['Question', 'How?', ' me@host.io ', null, null],
    ['Idea', 'More', 'me@host', 'email', BAD],
    ['Idea', 'More', 'me@host.io', null, null],
    ['Idea', 'More', '   ', null, null],
    ['Confusing', 'Hm', 'me @host.io', 'email', BAD],
    ['Confusing', 'Hm', 'me@host.', 'email', BAD],
  ])('%s, note %j, email %j → %s', (category, note, email, field, message) => {
    const problem = checkFeedback(category, note, email);
    expect(problem ? [problem.field, problem.message] : [null, null]).toEqual([field, message]);
  });
});

describe('sent fields', () => {
  it('puts the reply address before the note and cuts the whole to 1500 characters', () => {
    const note = 'n'.repeat(2000);
    const sent = noteField(note, '  me@host.io ');
    expect(sent).toHaveLength(1500);
    expect(sent.startsWith('Reply to: me@host.io\n\nnnn')).toBe(true);
    expect(noteField('short', ' ')).toBe('short');
    expect(contextField(ctx, '1.2.3')).toBe('v1.2.3 · ESH7 (multi)');
  });

  it('keeps the whole note in the report', () => {
    const note = 'n'.repeat(2000);
    expect(reportHtml({ category: 'Bug', note, email: '' })).toContain(note);
  });

  it('copies category, reply address, note and diagnostics', () => {
    expect(copyText('Idea', 'Note here', ' me@x.io ', 'version: 1')).toBe(
      '[Idea] Reply to: me@x.io\nNote here\n\nversion: 1',
    );
    expect(copyText('Bug', '  ', '', null)).toBe('[Bug]');
  });

  it('names the file by UTC minute', () => {
    expect(reportFileName(new Date(Date.UTC(2026, 0, 5, 3, 7, 59)))).toBe(
      'devuveruziz-feedback-2026-01-05-03-07.html',
    );
  });
});

describe('diagnosticsText', () => {
  const env = { version: '0.2.9', now: new Date('2026-03-02T14:30:00Z'), inShell: false };

  it('lists the machine, the chart and what web storage holds', () => {
    const text = diagnosticsText(ctx, {
      ...env,
      userAgent: 'Agent/1',
      inShell: true,
      storage: storage({
        'tp:prefs': JSON.stringify({ v: 1, data: { a: 1, b: 2, c: 3 } }),
        'tp:lastCrash': 'TypeError: x\n  at y',
      }),
    });
    expect(text.split('\n')).toEqual([
      'version: 0.2.9',
      'time: 2026-03-02T14:30:00.000Z',
      'agent: Agent/1',
      'desktop shell: yes',
      'view: multi · symbol: ESH7 · feed: sample',
      'prefs keys: 3',
      'last crash:',
      'TypeError: x',
      '  at y',
    ]);
  });

  it.each([
    ['unparseable preferences', { 'tp:prefs': '{oops', 'tp:lastCrash': 'boom' }, ['prefs: unreadable']],
    ['no stored records', {}, []],
    ['only a crash', { 'tp:lastCrash': 'boom' }, ['last crash:', 'boom']],
  ])('with %s', (_, items, tail) => {
    const lines = diagnosticsText(ctx, { ...env, storage: storage(items) }).split('\n');
    expect(lines[2]).toBe('agent: n/a');
    expect(lines.slice(5)).toEqual(tail);
  });

  it('never fails on a storage that throws', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
    };
    expect(diagnosticsText(ctx, { ...env, storage: broken })).toContain('feed: sample');
  });
});

describe('reportHtml', () => {
  it('escapes every text it carries, the machine’s as well as the user’s', () => {
    const html = reportHtml({
      category: 'Bug',
      note: 'see <b>this</b> & that',
      email: 'x@y.z<script>',
      diagnostics: diagnosticsText(ctx, {
        inShell: false,
        userAgent: 'Evil <img src=x onerror=alert(1)>',
        storage: storage({ 'tp:lastCrash': '</pre><script>alert(2)</script>' }),
      }),
      snapshot: 'data:image/png;base64,AAA" onerror="alert(3)',
      version: '0.2.9',
    });
    expect(html).toContain('see &lt;b&gt;this&lt;/b&gt; &amp; that');
    expect(html).toContain('x@y.z&lt;script&gt;');
    expect(html).toContain('Evil &lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain('&lt;/pre&gt;&lt;script&gt;alert(2)');
    expect(html).toContain('src="data:image/png;base64,AAA&quot; onerror=&quot;alert(3)"');
    expect(html).not.toMatch(/<script|<b>|<img src=x/);
  });

  it('leaves out what was not chosen and marks an empty note', () => {
    const html = reportHtml({ category: 'Praise', note: ' ', email: '', version: '0.2.9' });
    expect(html).toContain('<title>DevuverUziz feedback</title>');
    expect(html).toContain('<h1>DevuverUziz feedback: Praise</h1>');
    expect(html).toContain('<pre>(none)</pre>');
    expect(html).not.toMatch(/Reply to|Diagnostics|Chart snapshot/);
  });

  it('adds the snapshot with its alternative text', () => {
    const html = reportHtml({
      category: 'Bug',
      note: 'n',
      email: '',
      snapshot: 'data:image/png;base64,QQ==',
    });
    expect(html).toContain(
      '<h2>Chart snapshot</h2>\n<img src="data:image/png;base64,QQ==" alt="chart snapshot">',
    );
  });
});
