// Start-up: the command line, the build-info record, the save directory and the
// diagnostic lines, with the exit statuses the process ends with.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import { exe, freshDir, lines, quietEnv, runRaw } from './helpers.mjs';

const PING = '{"id":1,"method":"ping"}\n';
const PONG = '{"id":1,"jsonrpc":"2.0","result":{}}';

test('--build-info prints one compact record and nothing else', async () => {
  const r = await runRaw(PING, { args: ['--build-info'] });
  assert.equal(r.status, 0);
  assert.equal(r.stderr, '');
  const out = lines(r.stdout);
  assert.equal(out.length, 1);
  assert.match(
    out[0],
    /^\{"arch":"x86_64","commit":"[0-9a-f]{40}","component":"zorvane-mcp","os":"linux","profile":"(release|debug)","schema":"zorvane\.build-info\.v1"\}$/,
  );
});

const ARGUMENT_ERRORS = [
  [['--save-dir'], '--save-dir requires a path'],
  [['--build-info', '--save-dir', '/tmp/x'], 'unknown argument: --build-info'],
  [['--save-dir', '/a', '/b'], 'unknown argument: --save-dir'],
  [['--save-dir=/tmp/x'], 'unknown argument: --save-dir=/tmp/x'],
  [['--help'], 'unknown argument: --help'],
  [['--version'], 'unknown argument: --version'],
  [['--BUILD-INFO'], 'unknown argument: --BUILD-INFO'],
];
for (const [args, text] of ARGUMENT_ERRORS) {
  test(`argument error for ${JSON.stringify(args)}`, async () => {
    const r = await runRaw(PING, { args });
    assert.equal(r.status, 2);
    assert.equal(r.stdout.length, 0);
    assert.equal(r.stderr, `zorvane-mcp argument error: ${text}\n`);
  });
}

test('an argument that is not UTF-8 is named with U+FFFD', async () => {
  // Node passes arguments as UTF-8, so the shell produces the raw byte.
  const r = await runRaw(PING, { command: '/bin/sh', args: ['-c', 'exec "$0" "$(printf "a\\377b")"', exe] });
  assert.equal(r.status, 2);
  assert.equal(r.stderr, 'zorvane-mcp argument error: unknown argument: a\uFFFDb\n');
});

test('--save-dir takes any path as given and creates nothing', async () => {
  const missing = join(freshDir(), 'not', 'there');
  const r = await runRaw(PING, { args: ['--save-dir', missing] });
  assert.equal(r.status, 0);
  assert.equal(r.stderr, `zorvane-mcp ready; save_dir=${missing}\n`);
  assert.deepEqual(lines(r.stdout), [PONG]);
  assert.equal(existsSync(missing), false);

  const odd = await runRaw(PING, { args: ['--save-dir', '--build-info'] });
  assert.equal(odd.status, 0);
  assert.equal(odd.stderr, 'zorvane-mcp ready; save_dir=--build-info\n');
  assert.deepEqual(lines(odd.stdout), [PONG]);
});

test('the default save directory follows XDG_DATA_HOME, then HOME', async () => {
  const xdg = await runRaw(PING, { env: { PATH: process.env.PATH, XDG_DATA_HOME: '/data/xdg', HOME: '/home/u' } });
  assert.equal(xdg.stderr, 'zorvane-mcp ready; save_dir=/data/xdg/Zorvane/saves\n');
  const home = await runRaw(PING, { env: { PATH: process.env.PATH, XDG_DATA_HOME: '', HOME: '/home/u' } });
  assert.equal(home.stderr, 'zorvane-mcp ready; save_dir=/home/u/.local/share/Zorvane/saves\n');
  assert.deepEqual(lines(home.stdout), [PONG]);
});

test('without XDG_DATA_HOME and HOME the working directory is used, with a warning first', async () => {
  const cwd = realpathSync(freshDir());
  const r = await runRaw(PING, { env: { PATH: process.env.PATH, HOME: '' }, cwd });
  assert.equal(r.status, 0);
  assert.equal(
    r.stderr,
    'zorvane-mcp save-directory warning: XDG_DATA_HOME and HOME were unavailable; ' +
      'using the process working directory as the final fallback\n' +
      `zorvane-mcp ready; save_dir=${cwd}/Zorvane/saves\n`,
  );
  assert.deepEqual(lines(r.stdout), [PONG]);
});

test('an unreadable working directory falls back to a relative directory', async () => {
  const dir = join(freshDir(), 'gone');
  mkdirSync(dir);
  const script = 'cd "$1" && rmdir "$1" && exec "$0"';
  const r = await runRaw(PING, { command: '/bin/sh', args: ['-c', script, exe, dir], env: { PATH: process.env.PATH } });
  assert.equal(r.status, 0);
  assert.equal(
    r.stderr,
    'zorvane-mcp save-directory warning: XDG_DATA_HOME and HOME were unavailable; ' +
      'the process working directory could not be resolved (No such file or directory); using a relative directory\n' +
      'zorvane-mcp ready; save_dir=./Zorvane/saves\n',
  );
  assert.deepEqual(lines(r.stdout), [PONG]);
});

test('the ready line comes before any answer and the process ends with status 0', async () => {
  const r = await runRaw(PING + PING, { env: quietEnv({ XDG_DATA_HOME: '/x' }) });
  assert.equal(r.status, 0);
  assert.equal(r.stderr, 'zorvane-mcp ready; save_dir=/x/Zorvane/saves\n');
  assert.deepEqual(lines(r.stdout), [PONG, PONG]);
});
