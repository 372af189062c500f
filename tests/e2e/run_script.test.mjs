// scripts/run's later starts: a start with nothing changed since the last setup and build skips
// both, and anything its stamp cannot vouch for takes the long way. Run on a copy of the script
// in a throwaway git checkout whose setup and build are stand-ins that leave a note of each call
// and a stand-in server, so that no real build runs. Standard output stays the server's alone.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshDir } from './helpers.mjs';

const RUN = new URL('../../scripts/run', import.meta.url);

// A stand-in build: a Release tree with its cache and a server that names the build it came from.
const BUILD = `#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/.."
echo build >>calls
mkdir -p build/release/mcp
echo "CMAKE_BUILD_TYPE:STRING=Release" >build/release/CMakeCache.txt
n=$(wc -l <calls)
if [[ ! -x build/release/mcp/zorvane-mcp ]]; then
  printf '#!/usr/bin/env bash\\necho "server of build %s" >&2\\necho "out $*"\\n' "$n" >build/release/mcp/zorvane-mcp
  chmod +x build/release/mcp/zorvane-mcp
fi
`;

function checkout() {
  const dir = freshDir('zorvane-run-');
  mkdirSync(join(dir, 'scripts'));
  mkdirSync(join(dir, 'core'));
  copyFileSync(RUN, join(dir, 'scripts/run'));
  writeFileSync(join(dir, 'scripts/setup'), '#!/usr/bin/env bash\necho setup >>"$(dirname "$0")/../calls"\n');
  writeFileSync(join(dir, 'scripts/build'), BUILD);
  for (const f of ['run', 'setup', 'build']) chmodSync(join(dir, 'scripts', f), 0o755);
  writeFileSync(join(dir, 'core/a.cpp'), 'int a() { return 1; }\n');
  writeFileSync(join(dir, '.gitignore'), '/build/\n/calls\n');
  const git = (...args) => execFileSync('git', ['-C', dir, ...args], { stdio: 'pipe' });
  git('init', '-q');
  git('add', '.');
  git('-c', 'user.name=t', '-c', 'user.email=t@t', 'commit', '-qm', 'start');
  return { dir, git };
}

// One start: which way it went (the calls the stand-ins noted), and what it wrote to stdout.
function start(dir, env = {}) {
  rmSync(join(dir, 'calls'), { force: true });
  const r = spawnSync('bash', [join(dir, 'scripts/run'), 'arg'], {
    env: { PATH: process.env.PATH, HOME: dir, ...env },
    input: '',
    encoding: 'utf8',
  });
  assert.equal(r.status, 0, r.stderr);
  let calls = '';
  try {
    calls = readFileSync(join(dir, 'calls'), 'utf8');
  } catch {}
  return { way: calls === '' ? 'fast' : calls.trim().split('\n').join('+'), stdout: r.stdout, stderr: r.stderr };
}

describe('scripts/run skips the setup and the build only when nothing changed', () => {
  test('each change takes the long way once, and the start after it is fast again', () => {
    const { dir, git } = checkout();
    const exe = join(dir, 'build/release/mcp/zorvane-mcp');
    const steps = [
      ['the first start', () => {}, 'setup+build'],
      ['nothing changed', () => {}, 'fast'],
      ['a tracked source changed', () => writeFileSync(join(dir, 'core/a.cpp'), 'int a() { return 2; }\n'), 'setup+build'],
      ['the change staged', () => git('add', 'core/a.cpp'), 'fast'],
      ['the change committed', () => git('-c', 'user.name=t', '-c', 'user.email=t@t', 'commit', '-qm', 'two'), 'setup+build'],
      ['a new file git does not track', () => writeFileSync(join(dir, 'core/b.cpp'), 'int b();\n'), 'setup+build'],
      ['the new file removed', () => rmSync(join(dir, 'core/b.cpp')), 'setup+build'],
      ['a tracked file deleted', () => rmSync(join(dir, 'core/a.cpp')), 'setup+build'],
      ['a file renamed in the index', () => {
        git('checkout', '-q', '--', 'core/a.cpp');
        git('mv', 'core/a.cpp', 'core/c.cpp');
      }, 'setup+build'],
      ['the rename undone', () => git('mv', 'core/c.cpp', 'core/a.cpp'), 'setup+build'],
      ['the build configuration changed', () => writeFileSync(join(dir, 'build/release/CMakeCache.txt'), 'X:BOOL=ON\n'), 'setup+build'],
      ['the binary missing', () => rmSync(exe), 'setup+build'],
      ['the stamp garbled', () => writeFileSync(join(dir, 'build/release/zorvane-mcp.run-stamp'), 'x\n'), 'setup+build'],
    ];
    for (const [name, change, way] of steps) {
      change();
      const first = start(dir);
      assert.equal(first.way, way, name);
      assert.equal(first.stdout, 'out arg\n', `${name}: only the server writes to stdout`);
      assert.equal(start(dir).way, 'fast', `${name}, then nothing changed`);
    }
    // Another commit named for the build to embed.
    assert.equal(start(dir, { ZORVANE_COMMIT: 'f'.repeat(40) }).way, 'setup+build');
  });

  test('a binary other than the one the build left is replaced, never started', () => {
    const { dir } = checkout();
    const exe = join(dir, 'build/release/mcp/zorvane-mcp');
    assert.equal(start(dir).way, 'setup+build');
    // Copied in after the build, newer than every source: a build would keep it.
    writeFileSync(exe, '#!/usr/bin/env bash\necho "another server" >&2\necho "other"\n');
    const next = start(dir);
    assert.equal(next.way, 'setup+build');
    assert.equal(next.stdout, 'out arg\n');
    assert.doesNotMatch(next.stderr, /another server/);
  });

  test('outside a git checkout every start takes the long way', () => {
    const { dir } = checkout();
    rmSync(join(dir, '.git'), { recursive: true });
    assert.equal(start(dir).way, 'setup+build');
    assert.equal(start(dir).way, 'setup+build');
  });
});
