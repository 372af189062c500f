// The server's main road through a real MCP client (the SDK's Client over its stdio
// transport): scenarios and reset, steps, the status and colony views, and the
// performance tools; the same calls in two processes answer the same.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { goldenJson, lines, runRaw } from './helpers.mjs';
import { callTool as call, connectClient as connect, toolError } from './sdk_client.mjs';

const REFUSALS = goldenJson('create_scenario_refusals.json');

// A Sandbox site with two rivals, clear of the player's seed-derived nest and of the pond.
const TWO_RIVALS = {
  world_seed: 11,
  mode: 'sandbox',
  rivals: [
    { id: 3, seed: 31, nest_site: { x: 40, y: 40 } },
    { id: 2, seed: 21, nest_site: { x: 480, y: 40 }, founding_mode: 'claustral' },
  ],
};




// The road every process below drives: a scenario, steps, the views. Answers that
// depend on the machine (the performance tools) are left out.
async function drive(client) {
  const answers = [];
  const created = await call(client, 'create_scenario', TWO_RIVALS);
  answers.push(created.text);
  const hashes = [created.json.stateHash];
  for (let i = 0; i < 3; i++) {
    const stepped = await call(client, 'step', { ticks: 2 });
    answers.push(stepped.text);
    hashes.push(stepped.json.status.stateHash);
  }
  answers.push((await call(client, 'colonies')).text);
  answers.push((await call(client, 'colony_status')).text);
  return { answers, hashes };
}

describe('the main road through the MCP SDK client', { timeout: 120_000 }, () => {
  let client;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  test('the start-up world is a legacy sandbox of the default seed', async () => {
    const { json } = await call(client, 'colony_status');
    assert.equal(json.worldMode, 'legacy-sandbox');
    assert.equal(json.timeControlsAllowed, true);
    assert.equal(json.activeColonyId, 1);
    assert.equal(json.overlay, 'None');
    assert.deepEqual(
      json.colonies.map((c) => [c.id, c.label, c.active]),
      [[1, 'Colony 1', true]],
    );
    // The seed is a u64 beyond 2^53: it is written digit for digit.
    const { text } = await call(client, 'colony_status');
    assert.match(text, /\n {2}"seed": 6507510516989969665,\n/);
  });

  test('a seed above 2^53 given as a string builds the world its exact number builds', async () => {
    // JavaScript reads 6507510516989969665 as 6507510516989969000, another world: the SDK
    // client sends the exact seed as a string, and the answers write it as a number and as a string.
    const fresh = await connect();
    try {
      const startUp = await call(fresh, 'colony_status');
      const exact = await call(fresh, 'reset', { seed: '6507510516989969665' });
      assert.match(exact.text, /\n {2}"seed": 6507510516989969665,\n/);
      assert.equal(exact.json.stateHash, startUp.json.stateHash);
      assert.equal(exact.json.biome, startUp.json.biome);
      const rounded = await call(fresh, 'reset', { seed: 6507510516989969665 });
      assert.match(rounded.text, /\n {2}"seed": 6507510516989969000,\n/);
      assert.notEqual(rounded.json.stateHash, startUp.json.stateHash);
      assert.equal(
        await toolError(fresh, 'reset', { seed: '-6507510516989969665' }),
        'seed given as a string must be one or more decimal digits and nothing else',
      );

      // Every seed of a scenario, against the same numbers written exactly on a raw line.
      const numbers = '{"world_seed":6507510516989969665,"mode":"sandbox","colony_seed":18446744073709551615,' +
        '"rivals":[{"id":2,"seed":9007199254740993,"nest_site":{"x":480,"y":40}}]}';
      const raw = await runRaw(
        `{"id":1,"method":"tools/call","params":{"name":"create_scenario","arguments":${numbers}}}\n` +
          '{"id":2,"method":"tools/call","params":{"name":"step","arguments":{"ticks":3}}}\n',
      );
      const [created, stepped] = lines(raw.stdout).map((l) => JSON.parse(l).result.content[0].text);
      const strings = {
        world_seed: '6507510516989969665',
        mode: 'sandbox',
        colony_seed: '18446744073709551615',
        rivals: [{ id: 2, seed: '9007199254740993', nest_site: { x: 480, y: 40 } }],
      };
      assert.equal((await call(fresh, 'create_scenario', strings)).text, created);
      assert.equal((await call(fresh, 'step', { ticks: 3 })).text, stepped);
      assert.match(created, /"seed": 18446744073709551615,\n {6}"seedText": "18446744073709551615"\n/);
      assert.match(created, /"seed": 9007199254740993,\n {6}"seedText": "9007199254740993"\n/);
    } finally {
      await fresh.close();
    }
  });

  test('each create_scenario refusal answers its text and leaves the world as it was', async () => {
    await call(client, 'step', { ticks: 2 });
    const before = (await call(client, 'colony_status')).text;
    for (const { name, arguments: text, error } of REFUSALS) {
      assert.equal(await toolError(client, 'create_scenario', JSON.parse(text)), error, name);
      assert.equal((await call(client, 'colony_status')).text, before, name);
    }
  });

  test('a Sandbox scenario with two rivals steps, and its hash moves with every tick', async () => {
    const { answers, hashes } = await drive(client);
    for (const h of hashes) assert.match(h, /^(0|[1-9][0-9]*)$/);
    assert.equal(new Set(hashes).size, hashes.length, `hashes repeat: ${hashes}`);

    const created = JSON.parse(answers[0]);
    assert.equal(created.worldMode, 'sandbox');
    assert.equal(created.timeControlsAllowed, true);
    assert.equal(created.seed, 11);
    assert.equal(created.tick, 0);
    const stepped = JSON.parse(answers[1]);
    assert.equal(stepped.ticksAdvanced, 2);
    assert.equal(stepped.status.tick, 2);

    const colonies = JSON.parse(answers[4]);
    assert.equal(colonies.mode, 'shared-ecosystem');
    assert.equal(colonies.activeColonyId, 1);
    assert.deepEqual(
      colonies.colonies.map((c) => [c.id, c.seed, c.active, c.introduced, c.label]),
      [
        [1, 11, true, false, 'Colony 1'],
        [2, 21, false, false, 'Colony 2'],
        [3, 31, false, true, 'Colony 3'],
      ],
    );
    const status = JSON.parse(answers[5]);
    assert.deepEqual(status.colonies, colonies.colonies);
    assert.equal(status.tick, 6);
  });

  test('a second process answers the same calls byte for byte', async () => {
    const first = await connect();
    const second = await connect();
    try {
      const a = await drive(first);
      const b = await drive(second);
      assert.deepEqual(b.answers, a.answers);
    } finally {
      await first.close();
      await second.close();
    }
  });

  test('a Real scenario refuses exact ticks; reset brings back a legacy sandbox', async () => {
    const real = await call(client, 'create_scenario', { world_seed: 7 });
    assert.equal(real.json.worldMode, 'real');
    assert.equal(real.json.timeControlsAllowed, false);
    assert.equal(
      await toolError(client, 'step', { ticks: 1 }),
      'Real mode locks exact tick advancement; a Real world advances with the wall clock only when a save of it is loaded after time away; create a Sandbox scenario for exact ticks',
    );
    assert.equal(
      await toolError(client, 'performance_profile', { ticks: 1 }),
      'performance_profile advances exact ticks and is Sandbox-only',
    );
    assert.equal((await call(client, 'colony_status')).text, real.text);

    const reset = await call(client, 'reset', { seed: 5 });
    assert.equal(reset.json.worldMode, 'legacy-sandbox');
    assert.equal(reset.json.seed, 5);
    assert.equal(reset.json.tick, 0);
    assert.equal((await call(client, 'step', { ticks: 1 })).json.status.tick, 1);
  });

  test('performance_metrics reports the last step under its phase names', async () => {
    await call(client, 'reset', { seed: 5 });
    const fresh = (await call(client, 'performance_metrics')).json;
    assert.deepEqual(Object.values(fresh.lastStep), [0, 0, 0, 0, 0, 0, 0, 0, 0]);
    assert.equal(fresh.tick, 0);
    await call(client, 'step', { ticks: 3 });
    const { json } = await call(client, 'performance_metrics');
    assert.deepEqual(Object.keys(json), ['lastStep', 'note', 'tick']);
    assert.deepEqual(Object.keys(json.lastStep), [
      'activityRecordUs',
      'causalRecords',
      'commandApplyUs',
      'eventRecordUs',
      'publicationUs',
      'simulationUs',
      'snapshotBuildUs',
      'snapshotEntities',
      'totalUs',
    ]);
    for (const v of Object.values(json.lastStep)) assert.ok(Number.isInteger(v) && v >= 0);
    assert.ok(json.lastStep.totalUs >= json.lastStep.simulationUs);
    assert.ok(json.lastStep.snapshotEntities > 0);
    assert.equal(json.tick, 3);
  });

  test('two performance profiles agree on everything the machine does not decide', async () => {
    await call(client, 'reset', { seed: 5 });
    const a = (await call(client, 'performance_profile', { ticks: 3 })).json;
    const b = (await call(client, 'performance_profile', { ticks: 3 })).json;
    const fixed = ({ antCount, isolated, note, sampledTicks, seed, warmupTicks, world }) => ({
      antCount,
      isolated,
      note,
      sampledTicks,
      seed,
      warmupTicks,
      world,
    });
    assert.deepEqual(fixed(a), fixed(b));
    assert.equal(a.seed, 5);
    assert.equal(a.warmupTicks, 64);
    assert.equal(a.sampledTicks, 3);
    assert.deepEqual(a.world, { height: 312, width: 554 });
    for (const phase of ['simulationUs', 'snapshotBuildUs', 'totalStepUs']) {
      assert.deepEqual(Object.keys(a[phase]), ['max', 'p50', 'p95', 'p99']);
      assert.ok(a[phase].p50 <= a[phase].p95 && a[phase].p95 <= a[phase].p99 && a[phase].p99 <= a[phase].max);
    }
    // The live world did not move.
    assert.equal((await call(client, 'colony_status')).json.tick, 0);
  });
});
