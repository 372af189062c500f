// The README's first session, read from the README itself and run through the MCP SDK client:
// the five calls as written, each answer holding every value the README quotes for it. When a
// change moves a hash or a record number, this fails until the README says what the server says.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { callTool as call, connectClient as connect } from './sdk_client.mjs';

const readme = readFileSync(new URL('../../README.md', import.meta.url), 'utf8');

// The numbered items between the section's heading and the next one.
function firstSessionSteps() {
  const start = readme.indexOf('\n## A first session\n');
  assert.ok(start >= 0, 'the README has a first session');
  const end = readme.indexOf('\n## ', start + 1);
  const section = readme.slice(start, end < 0 ? undefined : end);
  return section
    .split(/\n(?=\d+\. `)/)
    .filter((s) => /^\d+\. `/.test(s))
    .map((text) => {
      const call = text.match(/^\d+\. `([a-z_]+)` `(\{.*?\})`/);
      assert.ok(call, `a step names its tool and arguments: ${text.slice(0, 80)}`);
      return { text, tool: call[1], args: JSON.parse(call[2]), rest: text.slice(call[0].length) };
    });
}

// Every `"key": scalar` the README quotes for a step, outside the call's own arguments.
function quotedPairs(text) {
  const pairs = [];
  for (const m of text.matchAll(/"(\w+)": ("(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?|true|false|null)/g)) {
    pairs.push([m[1], JSON.parse(m[2])]);
  }
  return pairs;
}

// Whether `key` holds `value` anywhere in the answer (the README shortens nested answers).
function holds(answer, key, value) {
  if (Array.isArray(answer)) return answer.some((v) => holds(v, key, value));
  if (answer === null || typeof answer !== 'object') return false;
  return Object.entries(answer).some(([k, v]) => (k === key && v === value) || holds(v, key, value));
}

describe("the README's first session through the MCP SDK client", { timeout: 120_000 }, () => {
  let client;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  test('each of the five calls answers what the README quotes', async () => {
    const steps = firstSessionSteps();
    assert.deepEqual(
      steps.map((s) => s.tool),
      ['create_scenario', 'step', 'run_command', 'run_command', 'run_command'],
    );
    for (const [i, step] of steps.entries()) {
      const { json } = await call(client, step.tool, step.args);
      const where = `step ${i + 1}: ${step.tool} ${JSON.stringify(step.args)}`;
      // A pair that repeats the call's own argument (`"ticks": 0`) is not part of the answer.
      const pairs = quotedPairs(step.rest).filter(([key, value]) => step.args[key] !== value);
      assert.ok(pairs.length > 0 || step.rest.includes('```text'), `${where} quotes something to compare`);
      for (const [key, value] of pairs) {
        assert.ok(holds(json, key, value), `${where}: the answer holds "${key}": ${JSON.stringify(value)}`);
      }
      const title = step.rest.match(/the card says `"([^"]+)"`/);
      if (title) assert.equal(json.terminal.title, title[1], where);
      const block = step.rest.match(/```text\n([\s\S]*?)\n\s*```/);
      if (block) {
        for (const line of block[1].split('\n').map((l) => l.trim())) {
          assert.ok(json.terminal.body.includes(line), `${where}: the card holds "${line}"\n${json.terminal.body}`);
        }
      }
      // The explained record's number is the one `why` gives for the tile, as the README says.
      const why = step.rest.match(/from `(why [^`]+)`, which answers `([^`;]+)/);
      if (why) {
        const answer = (await call(client, 'run_command', { command: why[1], ticks: 0 })).json;
        assert.ok(answer.terminal.body.includes(why[2]), `${why[1]} answers "${why[2]}"\n${answer.terminal.body}`);
        assert.match(why[2], new RegExp(`#${step.args.command.match(/explain (\d+)/)[1]}\\b`), where);
      }
    }
  });
});
