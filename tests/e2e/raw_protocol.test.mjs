// The JSON-RPC line protocol byte for byte, driven by writing raw lines to the process.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { exe, goldenJson, lines, MiB, quietEnv, READY, runRaw, Session } from './helpers.mjs';

const PONG1 = '{"id":1,"jsonrpc":"2.0","result":{}}';
const rpcError = (id, code, message) =>
  `{"error":{"code":${code},"message":${JSON.stringify(message)}},"id":${id},"jsonrpc":"2.0"}`;
const toolError = (id, text) =>
  `{"id":${id},"jsonrpc":"2.0","result":{"content":[{"text":${JSON.stringify(text)},"type":"text"}],"isError":true}}`;

// A golden request line's bytes: its text, or for a line that is not UTF-8 its bytes in hex.
const requestBytes = ({ request, request_hex: hex }) =>
  hex === undefined ? Buffer.from(request, 'utf8') : Buffer.from(hex, 'hex');

// Every golden request line through one process, in order: protocol faults, ids of
// every type, notifications (which get no answer), initialize, and lines that are not
// UTF-8 or hold a lone surrogate, each followed by a ping that is still answered.
test('answers every golden request line byte-exactly, in order, and skips notifications', async () => {
  const exchanges = goldenJson('request_lines.json');
  const r = await runRaw(Buffer.concat(exchanges.map((e) => Buffer.concat([requestBytes(e), Buffer.from('\n')]))));
  assert.equal(r.status, 0);
  assert.match(r.stderr, READY);
  assert.deepEqual(
    lines(r.stdout),
    exchanges.filter(({ response }) => response !== null).map(({ response }) => response),
  );
});

// Every golden tool error as a raw tools/call line, the arguments written exactly as
// the file holds them (2.0, 1e3 and integers past 2^53 included).
test('answers every golden tool error inside a success', async () => {
  const cases = goldenJson('tool_errors.json');
  const input = cases
    .map(({ tool, arguments: text }, id) =>
      `{"id":${id},"method":"tools/call","params":{"name":${JSON.stringify(tool)},"arguments":${text}}}\n`)
    .join('');
  const r = await runRaw(input);
  assert.equal(r.status, 0);
  assert.deepEqual(
    lines(r.stdout),
    cases.map(({ error }, id) => toolError(id, error)),
  );
});

test('tools/list answers with an id of null too', async () => {
  const r = await runRaw('{"id":null,"method":"tools/list"}\n');
  const [line] = lines(r.stdout);
  assert.ok(line.startsWith('{"id":null,"jsonrpc":"2.0","result":{"tools":[{"description":'), line.slice(0, 80));
  assert.equal(JSON.parse(line).result.tools.length, 14);
});

test('a line of exactly 1 MiB is served, one byte more is refused even when valid', async () => {
  const ping = '{"id":1,"method":"ping"}';
  const exact = ping + ' '.repeat(MiB - ping.length);
  const refused = rpcError('null', -32600, 'request exceeds 1 MiB');
  const r = await runRaw(`${exact}\n${exact} \n${exact}\r\n${exact}\r \n{"id":1,"method":"ping"}\n`);
  assert.equal(r.status, 0);
  assert.deepEqual(lines(r.stdout), [PONG1, refused, PONG1, refused, PONG1]);
});

test('a huge line without a newline is discarded in bounded memory', { timeout: 120_000 }, async () => {
  const s = new Session();
  assert.equal(await s.request('{"id":1,"method":"ping"}'), PONG1);
  const before = s.peakRss();
  const chunk = Buffer.alloc(MiB, 'x');
  for (let i = 0; i < 64; i++) s.write(chunk);
  assert.equal(await s.request('{"id":1,"method":"ping"}'), rpcError('null', -32600, 'request exceeds 1 MiB'));
  assert.equal(await s.request('{"id":1,"method":"ping"}'), PONG1);
  const growth = s.peakRss() - before;
  assert.ok(growth < 16 * MiB, `peak memory grew by ${growth} bytes over a 64 MiB line`);
  const end = await s.end();
  assert.equal(end.status, 0);
});

test('bad UTF-8 costs its own line only: answered -32700, the server goes on', async () => {
  const s = new Session();
  let end;
  try {
    assert.equal(await s.request('{"id":1,"method":"ping"}'), PONG1);
    // The line as a client that wrote Latin-1 sends it.
    const latin1 = Buffer.from(
      '{"jsonrpc":"2.0","id":19,"method":"tools/call","params":{"name":"run_command","arguments":{"command":"say caf\xe9"}}}',
      'latin1',
    );
    assert.equal(
      await s.request(latin1),
      rpcError('null', -32700, 'invalid JSON: invalid UTF-8 in string at line 1 column 111'),
    );
    assert.equal(await s.request('{"id":1,"method":"ping"}'), PONG1);
    // The same bad byte in the discarded part of an over-long line: that line is refused for its length.
    s.write(Buffer.concat([Buffer.alloc(MiB + 10, 'x'), Buffer.from([0xc3, 0x28]), Buffer.from('\n')]));
    assert.equal(await s.nextLine(), rpcError('null', -32600, 'request exceeds 1 MiB'));
    assert.equal(await s.request('{"id":1,"method":"ping"}'), PONG1);
  } finally {
    end = await s.end();
  }
  assert.equal(end.status, 0);
  assert.match(end.stderr, READY);
});

test('a lone surrogate from a cut string is read as U+FFFD and answered under its id', async () => {
  const s = new Session();
  let end;
  try {
    // JSON.stringify writes half an emoji as an escape: the line is what a JavaScript client sends.
    const cut = '😀'.slice(0, 1);
    const line = JSON.stringify({
      jsonrpc: '2.0',
      id: 19,
      method: 'tools/call',
      params: { name: 'run_command', arguments: { command: `say caf${cut}`, ticks: 0 } },
    });
    assert.ok(line.includes('say caf\\ud83d'), line);
    const answer = JSON.parse(await s.request(line));
    assert.equal(answer.id, 19);
    assert.equal(JSON.parse(answer.result.content[0].text).command, 'say caf\ufffd');
    assert.equal(await s.request('{"id":1,"method":"ping"}'), PONG1);
  } finally {
    // Ended whatever happened above, so that a failure cannot leave the server waiting on its input.
    end = await s.end();
  }
  assert.equal(end.status, 0);
  assert.match(end.stderr, READY);
});

test('empty input ends at once with status 0', async () => {
  const r = await runRaw('');
  assert.equal(r.status, 0);
  assert.equal(r.stdout.length, 0);
  assert.match(r.stderr, READY);
});

test('a closed stdout ends the server with the stdout diagnostic, not a signal', async () => {
  const child = spawn(exe, [], { env: quietEnv(), stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (b) => {
    stderr += b.toString('utf8');
  });
  child.stdin.on('error', () => {});
  const exited = new Promise((resolve) => child.on('close', (status, signal) => resolve({ status, signal })));
  child.stdout.destroy();
  await new Promise((r) => setTimeout(r, 100));
  child.stdin.write('{"id":1,"method":"ping"}\n{"id":2,"method":"ping"}\n');
  const { status, signal } = await exited;
  assert.equal(signal, null);
  assert.equal(status, 0);
  assert.match(stderr, /^zorvane-mcp ready; save_dir=.*\nzorvane-mcp stdout error: Broken pipe\n$/);
});
