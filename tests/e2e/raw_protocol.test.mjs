// The JSON-RPC line protocol byte for byte, driven by writing raw lines to the process.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { exe, lines, MiB, quietEnv, READY, runRaw, Session } from './helpers.mjs';

const PONG1 = '{"id":1,"jsonrpc":"2.0","result":{}}';
const rpcError = (id, code, message) =>
  `{"error":{"code":${code},"message":${JSON.stringify(message)}},"id":${id},"jsonrpc":"2.0"}`;
const toolError = (id, text) =>
  `{"id":${id},"jsonrpc":"2.0","result":{"content":[{"text":${JSON.stringify(text)},"type":"text"}],"isError":true}}`;
const INIT_RESULT = (version) =>
  `{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use run_command for the exact terminal grammar, then step for deterministic observation.","protocolVersion":"${version}","serverInfo":{"name":"zorvane-native","version":"0.1.2-a"}}`;

// [request line, expected response line or null for no response]
const EXCHANGES = [
  ['{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}}', `{"id":1,"jsonrpc":"2.0","result":${INIT_RESULT('2024-11-05')}}`],
  ['{"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":20250618}}', `{"id":2,"jsonrpc":"2.0","result":${INIT_RESULT('2025-06-18')}}`],
  ['{"jsonrpc":"2.0","id":3,"method":"initialize"}', `{"id":3,"jsonrpc":"2.0","result":${INIT_RESULT('2025-06-18')}}`],
  ['{"jsonrpc":"2.0","method":"notifications/initialized"}', null],
  ['{"jsonrpc":"2.0","method":"tools/list"}', null],
  ['{"jsonrpc":"2.0","id":1,"method":"ping"}', PONG1],
  ['{"id":1,"method":"ping"}', PONG1],
  ['{"jsonrpc":"1.0","id":1,"method":"ping"}', PONG1],
  // ids keep their type and value
  ['{"id":"abc","method":"ping"}', '{"id":"abc","jsonrpc":"2.0","result":{}}'],
  ['{"id":"\\u00e9\\n","method":"ping"}', '{"id":"é\\n","jsonrpc":"2.0","result":{}}'],
  ['{"id":0.25,"method":"ping"}', '{"id":0.25,"jsonrpc":"2.0","result":{}}'],
  ['{"id":-7,"method":"ping"}', '{"id":-7,"jsonrpc":"2.0","result":{}}'],
  ['{"id":18446744073709551615,"method":"ping"}', '{"id":18446744073709551615,"jsonrpc":"2.0","result":{}}'],
  ['{"id":{"z":1,"a":[false]},"method":"ping"}', '{"id":{"a":[false],"z":1},"jsonrpc":"2.0","result":{}}'],
  ['{"id":[1,"x"],"method":"ping"}', '{"id":[1,"x"],"jsonrpc":"2.0","result":{}}'],
  ['{"id":true,"method":"ping"}', '{"id":true,"jsonrpc":"2.0","result":{}}'],
  ['{"id":null,"method":"ping"}', '{"id":null,"jsonrpc":"2.0","result":{}}'],
  // protocol faults
  ['', rpcError('null', -32700, 'invalid JSON: EOF while parsing a value at line 1 column 0')],
  ['    ', rpcError('null', -32700, 'invalid JSON: EOF while parsing a value at line 1 column 4')],
  ['{"id":1,"method":"ping"}{"id":2,"method":"ping"}', rpcError('null', -32700, 'invalid JSON: trailing characters at line 1 column 25')],
  ['{"id":1,"method":"ping"', rpcError('null', -32700, 'invalid JSON: EOF while parsing an object at line 1 column 23')],
  ['{1:2}', rpcError('null', -32700, 'invalid JSON: key must be a string at line 1 column 2')],
  ['[1000 nested]', rpcError('null', -32700, 'invalid JSON: recursion limit exceeded at line 1 column 129')],
  ['[{"jsonrpc":"2.0","id":1,"method":"ping"}]', rpcError('null', -32600, 'request is missing method')],
  ['{"id":7}', rpcError('7', -32600, 'request is missing method')],
  ['{"id":"s","method":5}', rpcError('"s"', -32600, 'request is missing method')],
  ['{"params":{}}', rpcError('null', -32600, 'request is missing method')],
  ['{"id":9,"method":"notifications/initialized"}', rpcError('9', -32601, 'unsupported MCP method: notifications/initialized')],
  ['{"id":9,"method":"resources/list"}', rpcError('9', -32601, 'unsupported MCP method: resources/list')],
  // tool faults are successes carrying isError
  ['{"id":10,"method":"tools/call"}', toolError(10, 'tools/call requires a string name')],
  ['{"id":11,"method":"tools/call","params":{"name":5}}', toolError(11, 'tools/call requires a string name')],
  ['{"id":12,"method":"tools/call","params":{"name":"step","arguments":[3]}}', toolError(12, 'ticks must be at least 1')],
  ['{"id":13,"method":"tools/call","params":{"name":"step","arguments":{"ticks":2.0}}}', toolError(13, 'ticks must be a non-negative integer')],
  ['{"id":14,"method":"tools/call","params":{"name":"step","arguments":{"ticks":1e3}}}', toolError(14, 'ticks must be a non-negative integer')],
  ['{"id":15,"method":"tools/call","params":{"name":"reset","arguments":{"seed":18446744073709551615}}}', toolError(15, 'reset is not available in this build yet')],
  ['{"id":16,"method":"tools/call","params":{"name":"reset","arguments":{"seed":18446744073709551616}}}', toolError(16, 'reset requires a non-negative integer seed')],
  ['{"id":17,"method":"tools/call","params":{"name":"Step","arguments":{"ticks":1}}}', toolError(17, 'unknown Zorvane MCP tool: Step')],
  ['{"id":18,"method":"tools/call","params":{"name":"save","arguments":{"name":"é".repeat(32)}}}', toolError(18, 'save is not available in this build yet')],
  ['{"id":19,"method":"tools/call","params":{"name":"save","arguments":{"name":"é".repeat(32)+"x"}}}', toolError(19, 'save requires a name containing 1..64 bytes')],
];

function expand(line) {
  if (line === '[1000 nested]') return '['.repeat(1000) + ']'.repeat(1000);
  return line.replace(/"é"\.repeat\(32\)(\+"x")?/, (_, x) => JSON.stringify('é'.repeat(32) + (x ? 'x' : '')));
}

test('answers every request line byte-exactly, in order, and skips notifications', async () => {
  const input = EXCHANGES.map(([req]) => expand(req) + '\n').join('');
  const r = await runRaw(input);
  assert.equal(r.status, 0);
  assert.match(r.stderr, READY);
  assert.deepEqual(
    lines(r.stdout),
    EXCHANGES.filter(([, res]) => res !== null).map(([, res]) => res),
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
