// Answers that match the world, through the MCP SDK client: one ant per id on a two-colony site, a
// Real world's cards and `why` against what inspect_tile and query show, `setup start` saying what
// it replaced, refusals of commands queued with ticks 0 told by the call that judged them, slots
// shared by two processes, one answer for a missing slot, isError on every failure card, the
// protocol versions offered, and every example the help prints run on the start-up world.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { exe, freshDir, quietEnv, runRaw, lines } from './helpers.mjs';
import { callTool as call, connectClient as connect } from './sdk_client.mjs';

const SANDBOX = { world_seed: 7, mode: 'sandbox' };
const REAL = { world_seed: 5 };
const TWO_COLONIES = { ...SANDBOX, rivals: [{ id: 2, seed: 21, nest_site: { x: 60, y: 40 } }] };
const START_UP_SEED = '6507510516989969665';

const FOOD_REFUSED =
  'food placement rejected: the tile is not open ground with a foothold in the surface band (rows 0-23)';

const card = (answer) => ({ title: answer.terminal.title, severity: answer.terminal.severity });
const run = async (client, command, ticks = 0) => call(client, 'run_command', { command, ticks });

describe('cards that match the world through the MCP SDK client', { timeout: 1_200_000 }, () => {
  let client;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  test('after a death, inspect and why name the same ant: the active colony’s', async () => {
    await call(client, 'create_scenario', TWO_COLONIES);
    const idsOf = async (colony) => {
      const s = (await call(client, 'snapshot', { max_ants: 512 })).json;
      return new Set(s.ants.filter((a) => a.colonyId === colony).map((a) => `${a.id.generation}:${a.id.index}`));
    };
    // Ids repeat across the two colonies: while both have an ant of an id, each colony sees its own.
    await call(client, 'step', { ticks: 300 });
    const [ones, twos] = [await idsOf(1), await idsOf(2)];
    const shared = [...ones].filter((id) => twos.has(id));
    assert.ok(shared.length > 0, 'the colonies share ant ids');
    for (const id of shared) assert.match((await run(client, `inspect ant ${id}`)).json.terminal.body, new RegExp(`^ant ${id} colony=1 `));
    // An id colony 1 has not (yet) got is not present for it, whatever colony 2 holds.
    const onlyTwo = [...twos].filter((id) => !ones.has(id));
    for (const id of onlyTwo) {
      assert.equal((await run(client, `inspect ant ${id}`)).json.terminal.body, 'ant is not present in this immutable snapshot', id);
    }
    // A death of colony 1's ant of a shared id, if the site has one by now: why tells it and
    // inspect no longer shows an ant for it (the dead one is gone, the other colony's is not it).
    let dead = null;
    let seen = new Set(ones);
    for (let i = 0; i < 4 && !dead; i++) {
      await call(client, 'step', { ticks: 250 });
      const [now1, now2] = [await idsOf(1), await idsOf(2)];
      dead = [...seen].find((id) => !now1.has(id) && now2.has(id)) ?? null;
      for (const id of now1) seen.add(id);
    }
    if (dead) {
      assert.equal((await run(client, `why ant ${dead} death`)).json.terminal.title, 'Why Death', dead);
      assert.equal((await run(client, `inspect ant ${dead}`)).json.terminal.body, 'ant is not present in this immutable snapshot', dead);
    }
    // From colony 2, the same ids are colony 2's ants.
    assert.equal((await run(client, 'colony switch 2')).json.terminal.severity, 'Success');
    for (const id of shared.slice(0, 3)) {
      assert.match((await run(client, `inspect ant ${id}`)).json.terminal.body, new RegExp(`^ant ${id} colony=2 `));
    }
  });

  test('a Real world applies each verb at once or says it waits, as the world shows', async () => {
    await call(client, 'create_scenario', REAL);
    const tick = (await call(client, 'colony_status')).json.tick;
    const applied = { title: 'Command applied', severity: 'Success' };
    const waits = { title: 'Command queued', severity: 'Warning' };

    const tile = (await run(client, 'tile tunnel 300,30', 1)).json;
    assert.deepEqual(card(tile), applied);
    assert.equal((await call(client, 'inspect_tile', { x: 300, y: 30 })).json.material, 'Tunnel');

    const predator = (await run(client, 'introduce predator wolf-spider 150,7', 1)).json;
    assert.deepEqual(card(predator), applied);
    assert.deepEqual(
      predator.status.predators.map((p) => [p.kind, p.position.x, p.position.y]),
      [['WolfSpider', 150, 7]],
    );

    const overlay = (await run(client, 'overlay moisture', 1)).json;
    assert.deepEqual(card(overlay), applied);
    assert.equal(overlay.status.overlay, 'Moisture');

    const follow = (await run(client, 'follow ant 1:0', 1)).json;
    assert.deepEqual(card(follow), applied);

    const queen = (await run(client, 'query ants | limit 1')).json.terminal.body;
    assert.match(queen, /^1:0 /);
    const relocate = (await run(client, 'relocate ant 1:0 300,30', 1)).json;
    const moved = relocate.appliedResults.find((r) => r.sequence === relocate.terminal.queued.sequence);
    if (moved.code === 'Applied') {
      assert.deepEqual(card(relocate), applied);
      const there = (await call(client, 'inspect_tile', { x: 300, y: 30 })).json.occupancy.ants;
      assert.equal(there.length, 1);
    } else {
      assert.deepEqual(card(relocate), { title: 'Command rejected', severity: 'Error' });
    }

    // Food and a dig marking wait for a tick the served world never runs; why never calls them applied.
    const food = (await run(client, 'food 100,7', 1)).json;
    assert.deepEqual(card(food), waits);
    assert.deepEqual((await call(client, 'inspect_tile', { x: 100, y: 7 })).json.occupancy.items, []);
    const why = (await run(client, 'why tile 100,7')).json.terminal;
    assert.doesNotMatch(why.body, /result: applied/);
    assert.match(
      why.body,
      new RegExp(`the \`food\` command of sequence ${food.terminal.queued.sequence} waits: the world decides it at its next tick$`),
    );
    const mark = (await run(client, 'mark excavate rect 300,40 301,41', 1)).json;
    assert.deepEqual(card(mark), waits);

    assert.equal((await call(client, 'colony_status')).json.tick, tick, 'nothing ticked');
  });

  test('setup start over a Sandbox says what it replaced, and that a Real world does not advance here', async () => {
    await call(client, 'create_scenario', TWO_COLONIES);
    await call(client, 'step', { ticks: 12 });
    const started = (await run(client, 'setup start')).json;
    assert.deepEqual(card(started), { title: 'World started', severity: 'Success' });
    const body = started.terminal.body.split('\n');
    assert.match(body[0], /^A Real world began with 1 Black garden ant colony\./);
    assert.equal(body[1], 'It replaced the Sandbox world that stood at tick 12 with 2 colonies.');
    assert.match(body[2], /^A Real world served here does not advance/);
    assert.equal(started.status.worldMode, 'real');
  });

  test('a refusal queued with ticks 0 is told by the step, and by the save, that judge it', async () => {
    await call(client, 'create_scenario', SANDBOX);
    const queued = (await run(client, 'food 300,200', 0)).json;
    const sequence = queued.terminal.queued.sequence;
    const stepped = (await call(client, 'step', { ticks: 1 })).json;
    assert.deepEqual(stepped.appliedResults, [
      { code: 'Applied', message: 'food placement queued', sequence },
      { code: 'RejectedInvalidPlacement', message: FOOD_REFUSED, sequence },
    ]);
    // A step that applied nothing answers as it always did.
    assert.deepEqual(Object.keys((await call(client, 'step', { ticks: 1 })).json), ['status', 'ticksAdvanced']);

    // The save applies the queue before it stores; the world judges the food at the next tick.
    const again = (await run(client, 'food 300,200', 0)).json.terminal.queued.sequence;
    const saved = (await call(client, 'save', { name: 'queued' })).json;
    assert.equal(saved.terminal.title, 'Save stored');
    assert.deepEqual(saved.appliedResults, [{ code: 'Applied', message: 'food placement queued', sequence: again }]);
    const judged = (await call(client, 'step', { ticks: 1 })).json;
    assert.deepEqual(judged.appliedResults, [{ code: 'RejectedInvalidPlacement', message: FOOD_REFUSED, sequence: again }]);
    const why = (await run(client, 'why tile 300,200 command-rejected')).json.terminal;
    assert.equal(why.title, 'Why Command rejected');
    assert.equal(why.body.match(/ - (.*)$/)[1], 'result: rejected');

    // A queued overlay changes no world state: a colony switch does not wait for it.
    await call(client, 'create_scenario', TWO_COLONIES);
    await run(client, 'overlay moisture', 0);
    assert.equal((await run(client, 'colony switch 2')).json.terminal.title, 'Colony switched');
    await run(client, 'food 300,7', 0);
    assert.equal((await run(client, 'colony switch 1')).json.terminal.severity, 'Error');
  });

  test('two processes share a save folder: a load reads what the folder holds now', async () => {
    const dir = freshDir();
    const a = await connect({ args: ['--save-dir', dir] });
    const b = await connect({ args: ['--save-dir', dir] });
    try {
      await call(a, 'create_scenario', SANDBOX);
      assert.equal((await call(a, 'save', { name: 's' })).json.terminal.title, 'Save stored');
      await call(b, 'create_scenario', SANDBOX);
      const later = (await call(b, 'step', { ticks: 40 })).json.status;
      assert.equal((await call(b, 'save', { name: 's' })).json.terminal.title, 'Save stored');

      const loaded = (await call(a, 'load', { name: 's' })).json;
      assert.equal(loaded.terminal.title, 'Save loaded');
      assert.equal(loaded.status.tick, later.tick);
      assert.equal(loaded.status.stateHash, later.stateHash);

      rmSync(join(dir, 's.zorvane-save'));
      const gone = await call(a, 'load', { name: 's' });
      assert.equal(gone.isError, true);
      assert.deepEqual(card(gone.json), { title: 'Load unavailable', severity: 'Warning' });
      assert.equal(gone.json.terminal.body, 'named save `s` does not exist');
    } finally {
      await a.close();
      await b.close();
    }
  });

  test('a missing slot reads alike in a folder never made, an empty one and one with other slots', async () => {
    const root = freshDir();
    const cases = [
      { name: 'a folder never made', dir: join(root, 'never', 'made') },
      { name: 'an empty folder', dir: freshDir() },
      { name: 'a folder with another slot', dir: freshDir(), other: true },
    ];
    for (const c of cases) {
      const fresh = await connect({ args: ['--save-dir', c.dir] });
      try {
        if (c.other) await call(fresh, 'save', { name: 'other' });
        for (const answer of [await call(fresh, 'load', { name: 'x' }), await run(fresh, 'load "x"')]) {
          assert.deepEqual(
            { ...card(answer.json), body: answer.json.terminal.body },
            { title: 'Load unavailable', severity: 'Warning', body: 'named save `x` does not exist' },
            c.name,
          );
        }
      } finally {
        await fresh.close();
      }
    }
  });

  test('isError flags every failure card and no success', async () => {
    const dir = freshDir();
    const file = join(dir, 'a-file');
    (await import('node:fs')).writeFileSync(file, '');
    const blocked = await connect({ args: ['--save-dir', file] });
    try {
      await call(client, 'create_scenario', SANDBOX);
      const cases = [
        { name: 'a stored save', tool: 'save', args: { name: 'fine' }, title: 'Save stored', isError: false },
        { name: 'a loaded save', tool: 'load', args: { name: 'fine' }, title: 'Save loaded', isError: false },
        { name: 'a bad save name', tool: 'save', args: { name: 'a/b' }, title: 'Save rejected', isError: true },
        { name: 'a missing slot', tool: 'load', args: { name: 'nothing' }, title: 'Load unavailable', isError: true },
        { name: 'a queued command', tool: 'run_command', args: { command: 'food 300,7' }, title: 'Command queued', isError: false },
        { name: 'a refused command', tool: 'run_command', args: { command: 'food 300,200' }, title: 'Command rejected', isError: true },
        { name: 'a line that does not parse', tool: 'run_command', args: { command: 'fod 1,2' }, title: 'Command prevented', isError: true },
        { name: 'a warning', tool: 'run_command', args: { command: 'why chamber 1' }, title: 'Why query unavailable', isError: false },
        { name: 'a read', tool: 'run_command', args: { command: 'status', ticks: 0 }, title: 'Colony status', isError: false },
      ];
      for (const c of cases) {
        const answer = await call(client, c.tool, c.args);
        assert.deepEqual([answer.json.terminal.title, answer.isError], [c.title, c.isError], c.name);
        if (c.isError && c.tool === 'run_command') assert.equal(answer.json.terminal.severity, 'Error', c.name);
      }
      const disk = await call(blocked, 'save', { name: 'spring' });
      assert.deepEqual([disk.json.terminal.title, disk.isError], ['Save rejected', true]);
      const broken = await call(blocked, 'load', { name: 'spring' });
      assert.equal(broken.isError, true);
      await call(client, 'create_scenario', REAL);
      const locked = await run(client, 'time 2x');
      assert.deepEqual([locked.json.terminal.title, locked.isError], ['Real mode locked', true]);
    } finally {
      await blocked.close();
    }
  });

  test('initialize answers a version it speaks, and its default for any other or none', async () => {
    const initialize = (params) =>
      JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize', ...(params === undefined ? {} : { params }) });
    const cases = [
      { name: 'a known version', params: { protocolVersion: '2025-03-26' }, version: '2025-03-26' },
      { name: 'the newest known', params: { protocolVersion: '2025-11-25' }, version: '2025-11-25' },
      { name: 'the oldest known', params: { protocolVersion: '2024-11-05' }, version: '2024-11-05' },
      { name: 'an unknown version', params: { protocolVersion: 'banana' }, version: '2025-06-18' },
      { name: 'a date never published', params: { protocolVersion: '1999-01-01' }, version: '2025-06-18' },
      { name: 'no version', params: {}, version: '2025-06-18' },
      { name: 'no params', params: undefined, version: '2025-06-18' },
    ];
    const { stdout } = await runRaw(cases.map((c) => initialize(c.params)).join('\n') + '\n', {
      args: ['--save-dir', freshDir()],
    });
    const answers = lines(stdout).map((l) => JSON.parse(l).result.protocolVersion);
    assert.deepEqual(answers, cases.map((c) => c.version));
    // The SDK client settles on the version the server answers and goes on.
    const sdk = new Client({ name: 'zorvane-e2e', version: '1.0.0' });
    await sdk.connect(new StdioClientTransport({ command: exe, args: ['--save-dir', freshDir()], env: quietEnv(), stderr: 'pipe' }));
    try {
      assert.equal((await sdk.listTools()).tools.length, 14);
    } finally {
      await sdk.close();
    }
  });

  test('every example and every Try the help prints runs as shown on the start-up world', async () => {
    const index = (await run(client, 'help')).json.terminal.body.split('\n').slice(2);
    const verbs = index.flatMap((line) => line.slice(line.indexOf(':') + 1).split(',').map((v) => v.trim()));
    assert.ok(verbs.length >= 30);
    const examples = new Map();
    for (const verb of verbs) {
      const body = (await run(client, `help ${verb}`)).json.terminal.body;
      examples.set(body.match(/^example: (.*)$/m)[1], `help ${verb}`);
      // The parser's suggestions for a line of this verb gone wrong.
      for (const tail of ['', ' zzz', ' 30O,7', ' zzz zzz zzz zzz zzz zzz']) {
        const refused = (await run(client, `${verb}${tail}`)).json.terminal;
        const tried = refused.body.match(/Try: (.*)$/);
        if (tried) examples.set(tried[1], `${verb}${tail}`);
      }
    }
    assert.ok(examples.size >= 40, `${examples.size} examples`);
    for (const [example, from] of examples) {
      const label = `${example} (from ${from})`;
      await call(client, 'reset', { seed: START_UP_SEED });
      const answer = await run(client, example, 1);
      const refusals = answer.json.appliedResults.filter((r) => r.code !== 'Applied');
      // Refused for what the start-up world does not hold yet, never for the line itself: no
      // observation points to spend, and no nuptial flight under way.
      if (example === 'upgrade buy feeder') {
        assert.match(refusals[0].message, /insufficient observation points/, label);
        continue;
      }
      if (example === 'colony found 42') {
        assert.match(answer.json.terminal.body, /^No nuptial flight is under way/, label);
        continue;
      }
      assert.notEqual(answer.json.terminal.severity, 'Error', `${label}: ${answer.json.terminal.body}`);
      assert.deepEqual(refusals, [], label);
    }
  });

  test('a predator refused for its row names the rows allowed', async () => {
    await call(client, 'reset', { seed: START_UP_SEED });
    const answer = (await run(client, 'introduce predator ground-beetle 300,20', 1)).json;
    assert.equal(answer.appliedResults.at(-1).message, 'predators must be introduced on the exposed surface (rows 0-7)');
  });

  test('a why of a tile that tells an ant’s record names the ant', async () => {
    // The start-up world of a fresh server.
    const fresh = await connect();
    try {
      await whyOfTilesNamesTheAnt(fresh);
    } finally {
      await fresh.close();
    }
  });
});

async function whyOfTilesNamesTheAnt(client) {
  {
    await call(client, 'step', { ticks: 600 });
    const ants = (await call(client, 'snapshot', { max_ants: 64 })).json.ants;
    let named = 0;
    // The tiles around each ant: an activity change is filed on the tile the ant stood on then.
    for (const a of ants) {
      const [x, y] = a.positionPx.map((p) => Math.floor(p / 8));
      for (const [dx, dy] of [[-1, -1], [0, -1], [1, -1], [-1, 0], [0, 0], [1, 0], [-1, 1], [0, 1], [1, 1]]) {
        const why = (await run(client, `why tile ${x + dx},${y + dy}`)).json.terminal;
        if (!/activity: /.test(why.body)) continue;
        assert.match(why.body, /^record #\d+ - ant \d+:\d+ - activity: /, why.body);
        named++;
      }
    }
    assert.ok(named > 0, 'some tile tells an ant’s activity');
  }
}
