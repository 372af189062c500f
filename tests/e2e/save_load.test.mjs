// Saves and loads through a real MCP client: a session saved, run on, loaded back and run
// on again lands on the same hashes; a wizard-started world keeps its chosen landscape; a
// second server process reads the slot file from disk; and a load keeps the history of a death
// though every colony's events start empty.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { freshDir, isReleaseBuild } from './helpers.mjs';
import { callTool, connectClient } from './sdk_client.mjs';

// A Sandbox load catches up the hours since its save, so a round trip must stay well within a
// minute of wall time: the sanitizer build steps a tenth as far.
const STEPS = isReleaseBuild() ? 1_000 : 100;

// A Sandbox site with two rivals, clear of the player's seed-derived nest and of the pond.
const THREE_COLONIES = {
  world_seed: 11,
  mode: 'sandbox',
  rivals: [
    { id: 3, seed: 31, nest_site: { x: 40, y: 40 } },
    { id: 2, seed: 21, nest_site: { x: 480, y: 40 }, founding_mode: 'claustral' },
  ],
};
const BIOMES = ['meadow', 'woodland-edge', 'sandy-heath', 'wetland'];
const BIOME_NAMES = ['Meadow', 'WoodlandEdge', 'SandyHeath', 'Wetland'];

// Every place the server could read or write outside the test: all in temporary directories.
const root = freshDir('zorvane-save-load-');
const env = {
  PATH: process.env.PATH,
  HOME: join(root, 'home'),
  XDG_DATA_HOME: join(root, 'data'),
  XDG_CONFIG_HOME: join(root, 'config'),
};
const saveDir = join(root, 'data', 'Zorvane', 'saves');

// The server finds its save directory from HOME and the XDG variables alone.
const connect = () => connectClient({ args: [], env });
const call = async (client, name, args) => (await callTool(client, name, args)).json;

const status = async (client) => call(client, 'colony_status');
const steps = async (client, ticks) => (await call(client, 'step', { ticks })).status;
const run = async (client, command) => call(client, 'run_command', { command, ticks: 0 });

// save, STEPS steps, load, the same steps again: the hashes of both runs agree.
async function roundTrip(client, slot) {
  const before = await status(client);
  const saved = await call(client, 'save', { name: slot });
  assert.equal(saved.terminal.title, 'Save stored', saved.terminal.body);
  assert.equal(saved.ticksAdvanced, 0);
  assert.ok(existsSync(join(saveDir, `${slot}.zorvane-save`)));
  const first = await steps(client, STEPS);
  assert.equal(first.tick, before.tick + STEPS);
  assert.notEqual(first.stateHash, before.stateHash);

  const loaded = await call(client, 'load', { name: slot });
  // Within a minute of the save a Sandbox world has no hour to catch up.
  assert.deepEqual([loaded.terminal.title, loaded.terminal.body], ['Save loaded', `named save \`${slot}\` restored`]);
  assert.equal(loaded.status.tick, before.tick);
  assert.equal(loaded.status.stateHash, before.stateHash);
  const second = await steps(client, STEPS);
  assert.equal(second.tick, first.tick);
  assert.equal(second.stateHash, first.stateHash);
  return before;
}

describe('save and load through the MCP SDK client', { timeout: 600_000 }, () => {
  let client;
  let threeColonies;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  test('a three-colony Sandbox site comes back to its hash and runs on alike', async () => {
    const created = await call(client, 'create_scenario', THREE_COLONIES);
    assert.equal(created.worldMode, 'sandbox');
    await steps(client, 25);
    threeColonies = await roundTrip(client, 'three colonies');
    const colonies = await call(client, 'colonies');
    assert.deepEqual(colonies.colonies.map((c) => c.id), [1, 2, 3]);
  });

  test('a wizard-started world keeps a landscape other than its seed would give', async () => {
    for (const line of ['setup mode sandbox', 'setup seed 42']) {
      assert.equal((await run(client, line)).terminal.severity, 'Success', line);
    }
    const plain = await run(client, 'setup start');
    assert.equal(plain.terminal.severity, 'Success', plain.terminal.body);
    const seeds = BIOME_NAMES.indexOf(plain.status.biome);
    assert.ok(seeds >= 0, plain.status.biome);
    const chosen = (seeds + 2) % BIOMES.length;
    assert.equal((await run(client, `setup biome ${BIOMES[chosen]}`)).terminal.severity, 'Success');
    const started = await run(client, 'setup start');
    assert.equal(started.status.biome, BIOME_NAMES[chosen]);
    await steps(client, 10);

    await roundTrip(client, 'wizard');
    assert.equal((await status(client)).biome, BIOME_NAMES[chosen]);
  });

  test('a second server process loads the slot file at the saved hash', async () => {
    const other = await connect();
    try {
      const fresh = await status(other);
      assert.notEqual(fresh.stateHash, threeColonies.stateHash);
      const loaded = await call(other, 'load', { name: 'three colonies' });
      assert.equal(loaded.terminal.title, 'Save loaded', loaded.terminal.body);
      assert.equal(loaded.status.tick, threeColonies.tick);
      assert.equal(loaded.status.stateHash, threeColonies.stateHash);
      assert.equal(loaded.status.worldMode, 'sandbox');
    } finally {
      await other.close();
    }
  });

  test('a load starts every colony’s events empty, while the history of a death before the save still answers', async () => {
    // Colony 2's forager 2:1, carried into colony 3's nest on the README's three-colony site of
    // seed 33, dies there.
    await call(client, 'create_scenario', {
      world_seed: 33,
      mode: 'sandbox',
      rivals: [
        { id: 2, seed: 8, nest_site: { x: 120, y: 40 } },
        { id: 3, seed: 12, nest_site: { x: 430, y: 40 } },
      ],
    });
    await run(client, 'colony switch 2');
    await call(client, 'run_command', { command: 'relocate ant 2:1 430,40', ticks: 1 });
    await steps(client, 500);
    const events = async (c) => (await call(c, 'snapshot', { max_ants: 0 })).events;
    assert.ok(
      (await events(client)).some((e) => e.kind === 'AntDied' && e.subject.raw === 2 * 2 ** 32 + 1),
      'the death is among colony 2’s events before the save',
    );
    const story = async (c) => {
      const why = (await run(c, 'why ant 2:1 death')).terminal;
      const record = why.body.match(/^record #(\d+) - /)?.[1];
      return {
        why,
        explain: (await run(c, `explain ${record}`)).terminal,
        deaths: (await status(c)).deaths,
        corpses: (await run(c, 'query corpses')).terminal,
      };
    };
    const told = await story(client);
    assert.equal(told.why.title, 'Why Death');
    assert.equal(told.deaths, 1);
    assert.match(told.corpses.body, /kind=corpse position=430,40 .* origin=2 /);
    assert.equal((await call(client, 'save', { name: 'a death' })).terminal.title, 'Save stored');

    const other = await connect();
    try {
      assert.equal((await call(other, 'load', { name: 'a death' })).terminal.title, 'Save loaded');
      assert.deepEqual(await story(other), told);
      for (const colony of [2, 1, 3]) {
        if (colony !== 2) assert.equal((await run(other, `colony switch ${colony}`)).terminal.severity, 'Success');
        assert.deepEqual(await events(other), [], `colony ${colony}`);
      }
    } finally {
      await other.close();
    }
  });

  test('a missing slot and a refused name answer in the card, not as tool errors', async () => {
    const missing = await call(client, 'load', { name: 'never saved' });
    assert.deepEqual([missing.terminal.title, missing.terminal.severity], ['Load unavailable', 'Warning']);
    const refused = await call(client, 'save', { name: 'a/b' });
    assert.deepEqual([refused.terminal.title, refused.terminal.severity], ['Save rejected', 'Error']);
  });
});
