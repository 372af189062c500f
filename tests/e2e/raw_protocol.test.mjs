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

// Every golden request line through one process, in order: protocol faults, ids of
// every type, notifications (which get no answer) and initialize.
test('answers every golden request line byte-exactly, in order, and skips notifications', async () => {
  const exchanges = goldenJson('request_lines.json');
  const r = await runRaw(exchanges.map(({ request }) => request + '\n').join(''));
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

test('bad UTF-8 ends the server with the stdin diagnostic after earlier answers', async () => {
  const r = await runRaw(
    Buffer.concat([
      Buffer.from('{"id":1,"method":"ping"}\n'),
      Buffer.from('{"id":"\xff","method":"ping"}\n', 'latin1'),
      Buffer.from('{"id":1,"method":"ping"}\n'),
    ]),
  );
  assert.equal(r.status, 0);
  assert.deepEqual(lines(r.stdout), [PONG1]);
  assert.match(r.stderr, /^zorvane-mcp ready; save_dir=.*\nzorvane-mcp stdin error: stream did not contain valid UTF-8\n$/);
});

test('bad UTF-8 in the discarded part of an over-long line is still caught', async () => {
  const r = await runRaw(
    Buffer.concat([Buffer.alloc(MiB + 10, 'x'), Buffer.from([0xc3, 0x28]), Buffer.from('\n{"id":1,"method":"ping"}\n')]),
  );
  assert.equal(r.status, 0);
  assert.deepEqual(lines(r.stdout), []);
  assert.match(r.stderr, /\nzorvane-mcp stdin error: stream did not contain valid UTF-8\n$/);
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
