// The snapshot and inspect_tile views through a real MCP client (the SDK's Client over its
// stdio transport) on a three-colony Sandbox site: their keys, the ant sample's default and
// cap, the labels, nulls, the tile refusals in their order, and the same answers from a
// second process.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { callTool as call, connectClient as connect, toolError } from './sdk_client.mjs';

// The player's colony and two rivals, one claustral: three colonies on one site.
const THREE_COLONIES = {
  world_seed: 11,
  mode: 'sandbox',
  rivals: [
    { id: 3, seed: 31, nest_site: { x: 40, y: 40 } },
    { id: 2, seed: 21, nest_site: { x: 480, y: 40 }, founding_mode: 'claustral' },
  ],
};

const SNAPSHOT_KEYS = [
  'antExportLimit',
  'ants',
  'antsReturned',
  'brood',
  'classes',
  'events',
  'predators',
  'status',
  'totalAnts',
  'world',
];
const ANT_KEYS = [
  'activity',
  'ageTicks',
  'bioburden',
  'biologicalCaste',
  'boldness',
  'carryingBrood',
  'carryingCorpse',
  'caste',
  'class',
  'colonyId',
  'crop',
  'dehydratedTicks',
  'energy',
  'foodHint',
  'foodHintTicks',
  'health',
  'hydration',
  'id',
  'immuneReserve',
  'isQueen',
  'lifespanTicks',
  'lineageId',
  'positionPx',
  'restTicksLeft',
  'role',
  'starvingTicks',
  'waterHint',
  'waterHintTicks',
];
const TILE_ANT_KEYS = ['activity', 'biologicalCaste', 'caste', 'class', 'energy', 'hydration', 'id', 'role'];
const BROOD_KEYS = ['careDebtTicks', 'class', 'colonyId', 'condition', 'id', 'isAlate', 'position', 'stage'];
const EVENT_KEYS = [
  'antRole',
  'cause',
  'code',
  'colonyId',
  'id',
  'kind',
  'position',
  'predatorId',
  'predatorKind',
  'subject',
  'text',
  'tick',
];
const ENVIRONMENT_KEYS = [
  'activity',
  'carbonDioxide',
  'microbialPressure',
  'moisture',
  'organicLoad',
  'oxygen',
  'pheromoneAlarm',
  'pheromoneNest',
  'pheromoneTrail',
  'soilStress',
  'temperature',
  'topologyDepth',
];
const CLASS_LABELS = [
  'Queen',
  'Nurse',
  'Excavator',
  'Forager',
  'Soldier',
  'Ventilation worker',
  'Sanitation worker',
  'Care worker',
];
const ROLES = ['Nurse', 'Builder', 'Forager', 'Soldier'];
const EVENT_ROLES = ['Nurse', 'Excavator', 'Forager', 'Soldier'];
const EVENT_PREDATORS = ['Ground beetle', 'Wolf spider', 'Green Woodpecker'];




// A number the writer could only have made from a finite value, or the null of one that was not.
const finiteOrNull = (v) => v === null || (typeof v === 'number' && Number.isFinite(v));
const isCount = (v) => Number.isInteger(v) && v >= 0;
const isTile = (v) => v !== null && Object.keys(v).join() === 'x,y' && isCount(v.x) && isCount(v.y);

// The three-colony site after two ticks, the state every test below starts from.
async function threeColonySite(client) {
  await call(client, 'create_scenario', THREE_COLONIES);
  await call(client, 'step', { ticks: 2 });
}

describe('snapshot and inspect_tile through the MCP SDK client', { timeout: 120_000 }, () => {
  let client;
  let snapshot;

  before(async () => {
    client = await connect();
    await threeColonySite(client);
    snapshot = await call(client, 'snapshot');
  });

  after(async () => {
    await client.close();
  });

  test('a snapshot holds its keys, 64 ants by default and the status of the same step', async () => {
    const s = snapshot.json;
    assert.deepEqual(Object.keys(s), SNAPSHOT_KEYS);
    assert.ok(snapshot.text.startsWith('{\n  "antExportLimit": 64,\n  "ants": ['), snapshot.text.slice(0, 60));
    assert.equal(s.antExportLimit, 64);
    assert.ok(s.totalAnts > 0);
    assert.equal(s.antsReturned, Math.min(64, s.totalAnts));
    assert.equal(s.ants.length, s.antsReturned);
    assert.deepEqual(s.status, (await call(client, 'colony_status')).json);
    assert.equal(s.status.tick, 2);
    assert.equal(s.status.worldMode, 'sandbox');
    assert.equal(s.totalAnts, s.status.ants);
    assert.deepEqual(s.classes, s.status.classes);
    assert.deepEqual(s.predators, s.status.predators);
    assert.deepEqual(Object.keys(s.world), ['height', 'maxAntsPerTile', 'tileSizePx', 'width']);
    assert.equal(s.world.tileSizePx, 8);
    assert.equal(s.world.maxAntsPerTile, 4);
    // The active colony's ants come first, then each parked colony's.
    assert.equal(s.ants[0].colonyId, 1);
    assert.deepEqual([...new Set(s.ants.map((a) => a.colonyId))].sort(), [1, 2, 3]);
  });

  test('every ant, brood item and event has its keys, its labels and finite numbers or null', () => {
    const s = snapshot.json;
    for (const a of s.ants) {
      assert.deepEqual(Object.keys(a), ANT_KEYS);
      assert.deepEqual(Object.keys(a.id), ['generation', 'index']);
      assert.ok(CLASS_LABELS.includes(a.class), a.class);
      assert.equal(a.caste, a.class);
      assert.equal(a.biologicalCaste, a.class === 'Queen' ? 'Queen' : 'Worker');
      assert.ok(ROLES.includes(a.role), a.role);
      for (const key of ['bioburden', 'boldness', 'energy', 'health', 'hydration', 'immuneReserve']) {
        assert.ok(finiteOrNull(a[key]), `${key}: ${a[key]}`);
      }
      assert.equal(a.positionPx.length, 2);
      assert.ok(a.positionPx.every(finiteOrNull));
      assert.ok(a.foodHint === null || isTile(a.foodHint));
      assert.ok(a.waterHint === null || isTile(a.waterHint));
    }
    // A builder is an Excavator by class and a Builder by role: two tables, on purpose.
    const builders = s.ants.filter((a) => a.role === 'Builder');
    assert.ok(builders.length > 0);
    for (const a of builders) assert.equal(a.class, 'Excavator');

    assert.ok(s.brood.length > 0);
    for (const b of s.brood) {
      assert.deepEqual(Object.keys(b), BROOD_KEYS);
      assert.equal(b.class, b.isAlate ? `Alate ${b.stage.toLowerCase()}` : b.stage);
      assert.ok(finiteOrNull(b.condition));
      assert.ok(isTile(b.position));
    }

    assert.ok(s.events.length > 0);
    for (const e of s.events) {
      assert.deepEqual(Object.keys(e), EVENT_KEYS);
      assert.ok(e.antRole === null || EVENT_ROLES.includes(e.antRole), e.antRole);
      assert.ok(e.predatorKind === null || EVENT_PREDATORS.includes(e.predatorKind), e.predatorKind);
      assert.ok(e.position === null || isTile(e.position));
      assert.ok(e.subject === null || Object.keys(e.subject).join() === 'kind,raw');
      assert.ok(e.text === null || (typeof e.text === 'string' && e.text.length > 0));
    }
    const placed = s.events.find((e) => e.kind === 'WorldAction' && e.colonyId === 1);
    assert.equal(placed.text, 'food was placed in colony 1');
    assert.equal(placed.subject.kind, 'Item');
  });

  test('max_ants 0 writes no ant and 10,000 stops at 512; both still count every ant', async () => {
    const s = snapshot.json;
    const none = (await call(client, 'snapshot', { max_ants: 0 })).json;
    assert.equal(none.antExportLimit, 0);
    assert.equal(none.antsReturned, 0);
    assert.deepEqual(none.ants, []);
    assert.equal(none.totalAnts, s.totalAnts);
    assert.deepEqual(none.classes, s.classes);
    const most = (await call(client, 'snapshot', { max_ants: 10_000 })).json;
    assert.equal(most.antExportLimit, 512);
    assert.equal(most.antsReturned, Math.min(512, s.totalAnts));
    assert.deepEqual(most.ants.slice(0, s.ants.length), s.ants);
    const one = (await call(client, 'snapshot', { max_ants: 1 })).json;
    assert.deepEqual(one.ants, [s.ants[0]]);
    assert.equal(await toolError(client, 'snapshot', { max_ants: 10_001 }), 'max_ants must not exceed 10000');
    assert.equal(await toolError(client, 'snapshot', { max_ants: -1 }), 'max_ants must be a non-negative integer');
  });

  test('inspect_tile finds each sampled ant and brood item where the snapshot puts it', async () => {
    const s = snapshot.json;
    const tileOf = (a) => ({ x: Math.floor(a.positionPx[0] / 8), y: Math.floor(a.positionPx[1] / 8) });
    for (const a of s.ants.slice(0, 8)) {
      const { json: tile } = await call(client, 'inspect_tile', tileOf(a));
      assert.deepEqual(Object.keys(tile), ['environment', 'material', 'occupancy', 'position', 'tick']);
      assert.deepEqual(tile.position, tileOf(a));
      assert.equal(tile.tick, s.status.tick);
      assert.deepEqual(Object.keys(tile.environment), ENVIRONMENT_KEYS);
      assert.ok(Object.values(tile.environment).every(finiteOrNull));
      assert.equal(typeof tile.material, 'string');
      assert.deepEqual(Object.keys(tile.occupancy), ['ants', 'brood', 'items', 'maxAnts']);
      assert.equal(tile.occupancy.maxAnts, 4);
      const on = tile.occupancy.ants.find((t) => t.id.generation === a.id.generation && t.id.index === a.id.index);
      assert.ok(on, `ant ${JSON.stringify(a.id)} is not on its tile`);
      assert.deepEqual(Object.keys(on), TILE_ANT_KEYS);
      for (const key of TILE_ANT_KEYS) assert.deepEqual(on[key], a[key], key);
    }
    const b = s.brood[0];
    const { json: tile } = await call(client, 'inspect_tile', b.position);
    const { position, ...rest } = b;
    assert.deepEqual(
      tile.occupancy.brood.find((t) => t.id === b.id),
      rest,
    );
    assert.deepEqual(position, tile.position);
  });

  test('inspect_tile refuses x past 16 bits first, then y, then a tile outside the world', async () => {
    const { width, height } = snapshot.json.world;
    const cases = [
      [{ x: 70_000, y: 70_000 }, 'x is outside the world'],
      [{ x: 65_536, y: 0 }, 'x is outside the world'],
      [{ x: 10, y: 70_000 }, 'y is outside the world'],
      [{ x: width, y: 0 }, 'tile is outside the world'],
      [{ x: 0, y: height }, 'tile is outside the world'],
      [{ x: 65_535, y: 65_535 }, 'tile is outside the world'],
      [{ x: 1 }, 'inspect_tile requires non-negative integer x and y'],
      [{ x: -1, y: 70_000 }, 'inspect_tile requires non-negative integer x and y'],
    ];
    for (const [args, error] of cases) {
      assert.equal(await toolError(client, 'inspect_tile', args), error, JSON.stringify(args));
    }
    const corner = (await call(client, 'inspect_tile', { x: width - 1, y: height - 1 })).json;
    assert.deepEqual(corner.position, { x: width - 1, y: height - 1 });
  });

  test('reading changes nothing, and a second process answers byte for byte the same', async () => {
    assert.equal((await call(client, 'snapshot')).text, snapshot.text);
    const other = await connect();
    try {
      await threeColonySite(other);
      assert.equal((await call(other, 'snapshot')).text, snapshot.text);
      const tile = snapshot.json.brood[0].position;
      assert.equal((await call(other, 'inspect_tile', tile)).text, (await call(client, 'inspect_tile', tile)).text);
    } finally {
      await other.close();
    }
  });
});

// One terminal line on the current world, read back as its card; ticks 0 keeps the frame.
async function card(client, command) {
  const { json } = await call(client, 'run_command', { command, ticks: 0 });
  assert.equal(json.command, command);
  assert.equal(json.ticksAdvanced, 0);
  return json.terminal;
}

const shape = ({ title, severity, canonical }) => ({ title, severity, canonical });

describe('the observation cards through run_command on the same site', { timeout: 120_000 }, () => {
  let client;
  let snapshot;

  before(async () => {
    client = await connect();
    await threeColonySite(client);
    snapshot = (await call(client, 'snapshot', { max_ants: 512 })).json;
  });

  after(async () => {
    await client.close();
  });

  test('query filters, sorts, limits, groups and counts the frame the snapshot shows', async () => {
    const ants = snapshot.ants;
    const limited = await card(client, 'query ants | sort health | limit 3');
    assert.deepEqual(shape(limited), {
      title: 'Ant query',
      severity: 'Informational',
      canonical: 'query ants | sort health | limit 3',
    });
    const rows = limited.body.split('\n');
    assert.equal(rows.length, 3);
    // Every ant is at full health two ticks in, so the stable sort keeps the frame's order.
    const id = (a) => `${a.id.generation}:${a.id.index}`;
    rows.forEach((row, i) => assert.ok(row.startsWith(`${id(ants[i])} colony=${ants[i].colonyId} class=`), row));
    assert.match(rows[0], / class=Queen Nurse Idle health=100% immune=100% .* lineage=1 age=2\/[\d,]+ /);

    const perColony = new Map();
    for (const a of ants) perColony.set(a.colonyId, (perColony.get(a.colonyId) ?? 0) + 1);
    const colonies = [...perColony].sort(([a], [b]) => a - b).map(([c, n]) => `colony ${c}: ${n}`);
    assert.equal((await card(client, 'query ants | group colony')).body, colonies.join('\n'));
    assert.equal((await card(client, 'query ants | group lineage')).body, `lineage 1: ${ants.length}`);
    assert.equal((await card(client, 'query ants where energy < 50% | count')).body, '0 ants match');
    assert.equal((await card(client, 'query brood | count')).body, `${snapshot.brood.length} matches among brood`);
    assert.deepEqual(await card(client, 'query predators'), {
      body: 'The world has no predators matching your query',
      canonical: 'query predator',
      queued: null,
      severity: 'Informational',
      title: 'No matches',
    });
  });

  test('inspect reads an ant, a brood item and a tile of that frame, and says which ids it cannot', async () => {
    const queen = snapshot.ants[0];
    const ant = await card(client, 'inspect ant 1:0');
    assert.deepEqual(shape(ant), { title: 'Inspector', severity: 'Informational', canonical: 'inspect ant 1:0' });
    const tile = `(${Math.floor(queen.positionPx[0] / 8)},${Math.floor(queen.positionPx[1] / 8)})`;
    assert.ok(ant.body.startsWith('ant 1:0 colony=1 species=Black garden ant class=Queen biological-caste=Queen '),
      ant.body);
    assert.ok(ant.body.includes(` tile=${tile} `), ant.body);
    assert.ok(ant.body.endsWith(' trace=why ant 1:0; watch ant 1:0; follow ant 1:0'), ant.body);

    const b = snapshot.brood[0];
    const brood = await card(client, `inspect brood ${b.id}`);
    assert.ok(brood.body.startsWith(`brood ${b.id} colony=${b.colonyId} class=`), brood.body);
    assert.ok(brood.body.endsWith(` position=${b.position.x},${b.position.y} trace=inspect brood ${b.id}`),
      brood.body);

    const food = snapshot.events.find((e) => e.kind === 'WorldAction').position;
    const ground = await card(client, `inspect tile ${food.x},${food.y}`);
    assert.match(ground.body, new RegExp(`^tile ${food.x},${food.y} material=\\w+ moisture=\\d+\\.\\d\\d `));
    const material = (await call(client, 'inspect_tile', food)).json.material;
    assert.ok(ground.body.includes(` material=${material.toLowerCase()} `), `${material}: ${ground.body}`);

    assert.equal((await card(client, 'inspect ant 0:1')).body, 'ant is not present in this immutable snapshot');
    assert.equal((await card(client, 'inspect ant 2/0:1')).body, 'invalid stable ant id');
  });

  test('why answers a placed food item with its record, explain expands it, and unknowns say so', async () => {
    const food = snapshot.events.find((e) => e.kind === 'WorldAction' && e.colonyId === 1);
    const why = await card(client, `why tile ${food.position.x},${food.position.y}`);
    assert.deepEqual(why, {
      body: `record #${food.id} - authored event: food was placed`,
      canonical: null,
      queued: null,
      severity: 'Success',
      title: 'Why Action',
    });
    assert.deepEqual(await card(client, `explain ${food.id}`), {
      body: `#${food.id} Action (started) at tick 0 - authored event: food was placed`,
      canonical: `explain ${food.id}`,
      queued: null,
      severity: 'Informational',
      title: `Causal tree ${food.id}`,
    });
    assert.deepEqual(await card(client, 'why ant 1:0 death'), {
      body: 'no retained causal record matches that subject and time',
      canonical: null,
      queued: null,
      severity: 'Warning',
      title: 'History unavailable',
    });
    const missing = await card(client, 'explain 999999');
    assert.deepEqual(shape(missing), { title: 'History unavailable', severity: 'Warning', canonical: 'explain 999999' });
    assert.equal(missing.body, '#999999 missing from retained history');
  });

  test('help lists the verbs by authority and explains one; wiki opens at a topic', async () => {
    const index = await card(client, 'help');
    assert.deepEqual(shape(index), { title: 'Terminal help', severity: 'Informational', canonical: 'help' });
    assert.equal(
      index.body,
      [
        'commands:',
        'Type help <command> for usage, authority, availability and an example.',
        'read-only: inspect, query, status, minimap, why, explain, help',
        'presentation: follow, watch, unwatch, overlay, acts, log, charts, legend, wiki, pin, unpin, settings',
        'simulation mutation: relocate, mark, food, tile, introduce, weather, upgrade',
        'tick scheduling: time, advance',
        'persistence: save, load',
        'world lifecycle: colony, setup',
      ].join('\n'),
    );
    assert.equal(
      (await card(client, 'help why')).body,
      'why <entity|tile> [outcome]\nQuery retained authored causal history.\n' +
        'authority: read-only / availability: active world\nexample: why ant 1:0 death',
    );
    assert.equal((await card(client, 'help frob')).body, 'unknown help topic `frob`\nrun `help` to list commands');
    assert.deepEqual(await card(client, 'wiki ants'), {
      body: 'opened at ants',
      canonical: 'wiki ants',
      queued: null,
      severity: 'Success',
      title: 'Codex',
    });
  });

  test('query ants | pin retains the result once; the second time it is already retained', async () => {
    const first = await card(client, 'query ants | pin');
    const second = await card(client, 'query ants | pin');
    const listing = (await card(client, 'query ants')).body;
    assert.equal(first.title, 'Ant query');
    assert.equal(first.body, `${listing}\n\nRetained in NOTEBOOK as query ants | pin.`);
    assert.equal(second.body, `${listing}\n\nAlready retained in NOTEBOOK as query ants | pin.`);
    assert.equal(listing.split('\n').length, snapshot.totalAnts);
  });
});
