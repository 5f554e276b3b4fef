import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { failureReason, sendFeedback, type FeedbackPost } from './send';

interface Seen {
  headers: IncomingHttpHeaders;
  body: string;
}

// A stand-in for the feedback service on loopback: records each post and answers with the
// status the test asks for.
let server: Server;
let base = '';
let seen: Seen[] = [];
let answer = 200;

beforeAll(async () => {
  server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      seen.push({ headers: req.headers, body: Buffer.concat(chunks).toString('utf8') });
      res.writeHead(answer, { 'content-type': 'application/json' }).end('{}');
    });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((done) => server.close(() => done())));

beforeEach(() => {
  seen = [];
  answer = 200;
});

const post: FeedbackPost = {
  category: 'Idea',
  note: 'Reply to: me@host.io\n\nMore colours ✓',
  context: 'v0.2.9 · ESH7 (multi)',
  html: '<!doctype html>\n<p>report</p>',
};

interface Part {
  name: string;
  filename?: string;
  type?: string;
  value: string;
}

function parts(s: Seen): Part[] {
  const boundary = /boundary=(.+)$/.exec(String(s.headers['content-type']))![1];
  return s.body
    .split(`--${boundary}`)
    .slice(1, -1)
    .map((chunk) => {
      const [head, ...rest] = chunk.replace(/^\r\n/, '').split('\r\n\r\n');
      return {
        name: /name="([^"]+)"/.exec(head)![1],
        filename: /filename="([^"]+)"/.exec(head)?.[1],
        type: /Content-Type: (.+)/i.exec(head)?.[1].trim(),
        value: rest.join('\r\n\r\n').replace(/\r\n$/, ''),
      };
    });
}

describe('sendFeedback', () => {
  it('posts the four fields in order, the report as an HTML file, with the build token', async () => {
    const token = '0123456789abcdef0123456789abcdef';
    expect(await sendFeedback(post, { url: `${base}/feedback`, token })).toEqual({ ok: true });
    expect(seen).toHaveLength(1);
    expect(seen[0].headers['x-bx-beta']).toBe(token);
    expect(String(seen[0].headers['content-type'])).toMatch(/^multipart\/form-data; boundary=/);
    expect(parts(seen[0])).toEqual([
      { name: 'category', value: 'Idea' },
      // Form encoding sends every line break of a text field as CR LF, as browsers do.
      { name: 'note', value: post.note.replace(/\n/g, '\r\n') },
      { name: 'context', value: post.context },
      { name: 'file', filename: 'feedback.html', type: 'text/html', value: post.html },
    ]);
  });

  it('sends no access header when the build has no token', async () => {
    expect(await sendFeedback(post, { url: base, token: '' })).toEqual({ ok: true });
    expect(seen[0].headers).not.toHaveProperty('x-bx-beta');
  });

  it.each([
    [401, 'the sender could not be verified'],
    [403, 'the sender could not be verified'],
    [413, 'the channel returned 413'],
    [500, 'the channel returned 500'],
  ])('reports status %i as %j', async (status, reason) => {
    answer = status;
    expect(await sendFeedback(post, { url: base, token: '' })).toEqual({ ok: false, reason });
  });

  it('tells an unreachable service apart, whatever the engine calls it', async () => {
    const closed = createServer();
    await new Promise<void>((done) => closed.listen(0, '127.0.0.1', done));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((done) => closed.close(() => done()));
    expect(await sendFeedback(post, { url: `http://127.0.0.1:${port}/`, token: '' })).toEqual({
      ok: false,
      reason: 'network blocked or unreachable',
    });
  });

  it('refuses to post without an address instead of posting to the page itself', async () => {
    const r = await sendFeedback(post, { url: '', token: 'abc' }, () => {
      throw new Error('must not be called');
    });
    expect(r).toEqual({ ok: false, reason: 'no feedback address in this build' });
  });

  it.each([
    [new TypeError('Load failed'), 'network blocked or unreachable'],
    [new Error('aborted by user'), 'aborted by user'],
    [new Error(''), 'unknown error'],
    [undefined, 'unknown error'],
  ])('words the failure %s as %j', (err, reason) => {
    expect(failureReason(err)).toBe(reason);
  });
});
