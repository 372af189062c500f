// Shared helpers for driving zorvane-mcp over raw bytes. ZORVANE_MCP names the
// executable under test (scripts/test runs the suite once per build).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const exe = process.env.ZORVANE_MCP;
if (!exe) {
  throw new Error('set ZORVANE_MCP to the zorvane-mcp executable to test');
}

export const MiB = 1_048_576;

// The golden answers in tests/golden/mcp/, which the C++ tests read as well. A text
// file's final newline is not part of the answer.
export function goldenText(name) {
  const text = readFileSync(new URL(`../golden/mcp/${name}`, import.meta.url), 'utf8');
  if (!text.endsWith('\n')) throw new Error(`golden file ${name} does not end with a newline`);
  return text.slice(0, -1);
}
export const goldenJson = (name) => JSON.parse(goldenText(name));

// Temporary directories live until this test file's process exits.
const made = [];
process.on('exit', () => {
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});

export function freshDir(prefix = 'zorvane-e2e-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  made.push(dir);
  return dir;
}

// The environment every child gets unless a test says otherwise: a throwaway HOME so
// that the default save directory never points into the real one.
let home;
export function quietEnv(extra = {}) {
  home ??= freshDir('zorvane-home-');
  return { PATH: process.env.PATH, HOME: home, ...extra };
}

// Whether the executable under test is the Release build: the sanitizer build ticks some forty
// times slower, so the longest roads are left to Release.
export function isReleaseBuild() {
  return JSON.parse(execFileSync(exe, ['--build-info'], { env: quietEnv() }).toString('utf8')).profile === 'release';
}

// Runs the server to completion with `input` on stdin (closed afterwards).
export function runRaw(input, { args = [], env = quietEnv(), cwd, command = exe } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (b) => out.push(b));
    child.stderr.on('data', (b) => err.push(b));
    // The server may end before it has read everything (bad UTF-8); that is not a fault here.
    child.stdin.on('error', () => {});
    child.on('error', reject);
    child.on('close', (status, signal) => {
      resolve({
        status,
        signal,
        stdout: Buffer.concat(out),
        stderr: Buffer.concat(err).toString('utf8'),
      });
    });
    child.stdin.end(input);
  });
}

// Splits stdout into response lines; every response ends with exactly one newline.
export function lines(buffer) {
  const text = buffer.toString('utf8');
  if (text === '') return [];
  if (!text.endsWith('\n')) throw new Error(`output does not end with a newline: ${JSON.stringify(text.slice(-80))}`);
  return text.slice(0, -1).split('\n');
}

export const READY = /^zorvane-mcp ready; save_dir=.*\n$/;

// A server kept running across requests: write lines, read response lines.
export class Session {
  constructor({ args = [], env = quietEnv(), cwd } = {}) {
    this.child = spawn(exe, args, { env, cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    this.pending = '';
    this.queue = [];
    this.waiters = [];
    this.ended = false;
    this.stderr = '';
    this.child.stdin.on('error', () => {});
    this.child.stderr.on('data', (b) => {
      this.stderr += b.toString('utf8');
    });
    this.child.stdout.on('data', (b) => {
      this.pending += b.toString('utf8');
      let nl;
      while ((nl = this.pending.indexOf('\n')) >= 0) {
        this.queue.push(this.pending.slice(0, nl));
        this.pending = this.pending.slice(nl + 1);
      }
      this.flush();
    });
    this.exited = new Promise((resolve) => {
      this.child.on('close', (status, signal) => {
        this.ended = true;
        this.flush();
        resolve({ status, signal });
      });
    });
  }

  flush() {
    while (this.waiters.length && (this.queue.length || this.ended)) {
      this.waiters.shift()(this.queue.length ? this.queue.shift() : null);
    }
  }

  write(bytes) {
    this.child.stdin.write(bytes);
  }

  // The next response line, or null once the server has ended.
  nextLine() {
    return new Promise((resolve) => {
      this.waiters.push(resolve);
      this.flush();
    });
  }

  async request(line) {
    this.write(typeof line === 'string' ? `${line}\n` : Buffer.concat([line, Buffer.from('\n')]));
    return this.nextLine();
  }

  // Peak resident memory of the server so far, in bytes.
  peakRss() {
    const status = readFileSync(`/proc/${this.child.pid}/status`, 'utf8');
    const m = /VmHWM:\s+(\d+) kB/.exec(status);
    return Number(m[1]) * 1024;
  }

  async end() {
    this.child.stdin.end();
    const exit = await this.exited;
    return { ...exit, stderr: this.stderr };
  }
}
