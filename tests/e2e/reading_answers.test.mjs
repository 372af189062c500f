// What a newcomer must know to read the answers, through the MCP SDK client: the start-up world,
// the tick a run_command line takes unless told otherwise, a Real world that never ticks here,
// item ids with their class in the top bits, site-wide and per-colony counts, the units, and the
// verbs that only record a choice for a window this program does not have.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { callTool as call, connectClient as connect } from './sdk_client.mjs';

const SANDBOX = { world_seed: 7, mode: 'sandbox' };
const REAL = { world_seed: 7 };
// The player's six ants beside a claustral rival's lone queen: the counts differ by colony.
const WITH_CLAUSTRAL_RIVAL = {
  ...SANDBOX,
  rivals: [{ id: 2, seed: 21, nest_site: { x: 60, y: 40 }, founding_mode: 'claustral' }],
};

const FOOD_FAMILY = 1;
const ITEM_FAMILY_SHIFT = 2 ** 28;
const TILE_PX = 8;

const line = async (client, command, ticks) =>
  (await call(client, 'run_command', ticks === undefined ? { command } : { command, ticks })).json;
const moment = (status) => ({ tick: status.tick, stateHash: status.stateHash });
const tileOf = (ant) => ant.positionPx.map((px) => Math.floor(px / TILE_PX));

describe('reading the answers through the MCP SDK client', { timeout: 120_000 }, () => {
  let client;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  test('the start-up world and a reset one nest their six ants and twelve eggs at tile (277, 40)', async () => {
    const starts = [
      { name: 'start-up', status: async () => (await call(client, 'colony_status')).json, seed: 6507510516989969665n },
      { name: 'reset 7', status: async () => (await call(client, 'reset', { seed: 7 })).json, seed: 7n },
    ];
    for (const s of starts) {
      const status = await s.status();
      assert.deepEqual(
        [status.worldMode, status.tick, status.season, status.ants, status.brood, status.population],
        ['legacy-sandbox', 0, 'Spring', 6, 12, 6],
        s.name,
      );
      assert.equal(BigInt((await call(client, 'colony_status')).text.match(/"seed": (\d+)/)[1]), s.seed, s.name);
      const queen = (await call(client, 'snapshot', { max_ants: 6 })).json.ants.find((a) => a.isQueen);
      assert.deepEqual(tileOf(queen), [277, 40], s.name);
    }
  });

  test('run_command ticks once by default; with ticks 0 the tick and the hash stay', async () => {
    await call(client, 'reset', { seed: 1 });
    for (const command of ['help', 'status', 'query ants | count']) {
      const before = moment((await call(client, 'colony_status')).json);
      const read = await line(client, command, 0);
      assert.deepEqual([read.ticksAdvanced, moment(read.status)], [0, before], command);
      const moved = await line(client, command);
      assert.equal(moved.ticksAdvanced, 1, command);
      assert.equal(moved.status.tick, before.tick + 1, command);
      assert.notEqual(moved.status.stateHash, before.stateHash, command);
    }
    const before = moment((await call(client, 'colony_status')).json);
    assert.deepEqual(moment((await call(client, 'save', { name: 'still' })).json.status), before);
    assert.deepEqual(moment((await call(client, 'load', { name: 'still' })).json.status), before);
  });

  test('a Real world never ticks here, so its food never lands; a Sandbox one takes it', async () => {
    const worlds = [
      { name: 'Real', scenario: REAL, advanced: 0, landed: 0 },
      { name: 'Sandbox', scenario: SANDBOX, advanced: 8, landed: 1 },
    ];
    for (const w of worlds) {
      const created = (await call(client, 'create_scenario', w.scenario)).json;
      const items = async () => (await call(client, 'inspect_tile', { x: 300, y: 7 })).json.occupancy.items.length;
      const itemsBefore = await items();
      const food = await line(client, 'food 300,7', 5);
      const status = await line(client, 'status', 3);
      assert.equal(food.ticksAdvanced + status.ticksAdvanced, w.advanced, w.name);
      assert.equal(status.status.tick, created.tick + w.advanced, w.name);
      if (w.advanced === 0) assert.equal(status.status.stateHash, created.stateHash, w.name);
      assert.equal(food.terminal.severity, w.advanced === 0 ? 'Warning' : 'Success', w.name);
      assert.equal((await items()) - itemsBefore, w.landed, w.name);
    }
  });

  test('an item id carries its class in the top bits, and inspect and why take it whole', async () => {
    await call(client, 'create_scenario', SANDBOX);
    const items = async () => (await call(client, 'inspect_tile', { x: 300, y: 7 })).json.occupancy.items;
    const before = (await items()).map((i) => i.id);
    await line(client, 'food 300,7', 1);
    const [item, ...more] = (await items()).filter((i) => !before.includes(i.id));
    assert.equal(more.length, 0);
    assert.equal(item.kind, 'FoodSeed');
    assert.equal(Math.floor(item.id / ITEM_FAMILY_SHIFT), FOOD_FAMILY);
    const listed = (await line(client, 'query food where x = 300', 0)).terminal.body.split('\n');
    assert.ok(listed.some((l) => l.startsWith(`item ${item.id} kind=plant matter resource position=300,7 `)), listed);

    const found = `item ${item.id} class=plant matter resource position=300,7 trace=inspect item ${item.id}`;
    assert.equal((await line(client, `inspect food ${item.id}`, 0)).terminal.body, found);
    assert.equal((await line(client, `inspect item ${item.id}`, 0)).terminal.body, found);
    assert.equal(
      (await line(client, `inspect food ${item.id - ITEM_FAMILY_SHIFT}`, 0)).terminal.body,
      'item is not present in this immutable snapshot',
    );
    const why = (await line(client, `why item ${item.id}`, 0)).terminal;
    assert.equal(why.title, 'Why Object appeared');
    assert.match(why.body, /^record #\d+ - item kind: plant matter resource; /);
  });

  test('ants, brood and classes count the site; population follows the active colony', async () => {
    const created = (await call(client, 'create_scenario', WITH_CLAUSTRAL_RIVAL)).json;
    // Before the first step the frame holds the active colony alone.
    assert.deepEqual([created.ants, created.population, created.classes.ants.Queen], [6, 6, 1]);
    const status = (await call(client, 'step', { ticks: 2 })).json.status;
    const groups = (await line(client, 'query ants | group colony', 0)).terminal.body;
    assert.equal(groups, 'colony 1: 6\ncolony 2: 1');
    assert.deepEqual([status.ants, status.population, status.classes.ants.Queen], [7, 6, 2]);
    assert.equal((await call(client, 'snapshot', { max_ants: 0 })).json.totalAnts, 7);

    const switched = (await line(client, 'colony switch 2', 0)).status;
    assert.deepEqual([switched.activeColonyId, switched.ants, switched.population], [2, 7, 1]);
  });

  test('inspect_tile gives normalised temperatures; the inspect tile card gives degrees Celsius', async () => {
    await call(client, 'reset', { seed: 1 });
    for (const [x, y] of [[277, 40], [300, 3], [10, 300]]) {
      const t = (await call(client, 'inspect_tile', { x, y })).json.environment.temperature;
      const body = (await line(client, `inspect tile ${x},${y}`, 0)).terminal.body;
      const celsius = Number(body.match(/ temperature=(-?[0-9.]+) deg C /)[1]);
      assert.ok(Math.abs(14 + 24 * t - celsius) <= 0.005 + 1e-9, `(${x}, ${y}): ${t} and ${body}`);
    }
  });

  test('overlay and the accessibility settings are kept only for a window that is not there', async () => {
    await call(client, 'create_scenario', SANDBOX);
    assert.equal((await line(client, 'overlay moisture', 1)).status.overlay, 'Moisture');
    await call(client, 'save', { name: 'overlay' });
    assert.equal((await call(client, 'load', { name: 'overlay' })).json.status.overlay, 'None');

    const scale = async () => (await line(client, 'settings text-scale', 0)).terminal.body;
    assert.equal((await line(client, 'settings text-scale 1.5', 0)).terminal.body, 'Text scale is now 1.5x.');
    assert.equal(await scale(), 'Text scale is currently 1.5x');
    await call(client, 'reset', { seed: 1 });
    assert.equal(await scale(), 'Text scale is currently 1x');
  });
});
