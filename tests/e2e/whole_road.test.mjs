// The whole road a client travels, on one server process through the MCP SDK client: a Sandbox
// site with two rivals, 10,000 ticks in calls of 1,000, food, a dig mark and a predator through
// run_command, stepping until an ant has died, a save that a reset, a load and a second process
// all read back, the death found and explained, and the site read through every view. The
// deterministic part of every answer goes into a transcript that must equal the committed one
// byte for byte, so two runs answer alike.
// The sanitizer build ticks some forty times slower, so it travels the short road (300 ticks in
// calls of 100, the same calls otherwise), which the Release build travels too: the two builds
// are held to the same short transcript, and the Release build to the long one as well.
//   ZORVANE_UPDATE_TRANSCRIPT=1 ZORVANE_MCP=... node --test tests/e2e/whole_road.test.mjs   # rewrites them
//   ZORVANE_WHOLE_ROAD=short|long|both picks the roads instead of the build.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { freshDir, isReleaseBuild } from './helpers.mjs';
import { callTool as call, connectClient } from './sdk_client.mjs';

const ROADS = {
  long: { name: 'long', calls: 10, ticksPerCall: 1000, deathStep: 250, after: 1000 },
  short: { name: 'short', calls: 3, ticksPerCall: 100, deathStep: 50, after: 100 },
};

function chosenRoads() {
  const asked = process.env.ZORVANE_WHOLE_ROAD;
  if (asked === 'both') return [ROADS.short, ROADS.long];
  if (asked) return [ROADS[asked]];
  return isReleaseBuild() ? [ROADS.short, ROADS.long] : [ROADS.short];
}

const SITE = {
  world_seed: 11,
  mode: 'sandbox',
  rivals: [
    { id: 2, seed: 21, nest_site: { x: 60, y: 40 } },
    { id: 3, seed: 31, nest_site: { x: 480, y: 40 } },
  ],
};
// The player's nest opens near x 372: food on the surface above it, a chamber marked beside the
// queen's, and a wolf spider on the exposed surface row.
const INTERVENTIONS = ['food 376,7', 'mark excavate rect 376,42 384,46', 'introduce predator wolf-spider 374,7'];
// Workers that keep to their own ground live for days beside a spider that bites once in ten
// minutes, so the road carries a forager into colony 3's nest, by its queen, until the nest's
// defenders kill it: the first carry ends in a death on the short road, the second on the long.
const CARRY_INTO_RIVAL_NEST = 'relocate ant 2:1 480,40';
const DEATH_STEP_CALLS = 24;
const SLOT = 'whole-road';



const digest = (text) => createHash('sha256').update(text).digest('hex');

// What a status says that a reader checks at a glance; the digest covers the rest of it.
const statusLine = (s) => ({
  tick: s.tick,
  stateHash: s.stateHash,
  ants: s.ants,
  brood: s.brood,
  deaths: s.deaths,
  population: s.population,
  predators: s.predators.map((p) => `${p.kind}#${p.id}@${p.position.x},${p.position.y} hp=${p.hp}`),
});

// A stable ant id, generation:index, from an event subject's raw value.
const antId = (raw) => {
  const v = BigInt(raw);
  return `${v >> 32n}:${v & 0xffffffffn}`;
};

for (const road of chosenRoads()) {
  describe(`the ${road.name} whole road through the MCP SDK client`, { timeout: 1_800_000 }, () => {
    const transcriptFile = new URL(`../golden/e2e/whole_road_${road.name}.transcript`, import.meta.url);
    const transcript = [];
    const saveDir = freshDir();
    let client;

    // Calls a tool and writes what of its answer is deterministic (`keep` picks it) to the transcript.
    async function record(name, args, keep) {
      const answer = await call(client, name, args);
      transcript.push(JSON.stringify({ call: name, args, answer: keep(answer) }));
      return answer.json;
    }
    const step = (ticks) =>
      record('step', { ticks }, ({ text, json }) => ({ ...statusLine(json.status), digest: digest(text) }));
    const run = (command, ticks = 0) =>
      record('run_command', { command, ticks }, ({ json }) => ({
        terminal: json.terminal,
        appliedResults: json.appliedResults,
        ticksAdvanced: json.ticksAdvanced,
        status: statusLine(json.status),
      }));

    before(async () => {
      client = await connectClient({ args: ['--save-dir', saveDir] });
    });

    after(async () => {
      await client.close();
    });

    let beforeSave;
    let deadAnt;

    test(`a Sandbox site with two rivals steps ${road.calls} calls of ${road.ticksPerCall} ticks`, async () => {
      const created = await record('create_scenario', SITE, ({ text, json }) => ({
        ...statusLine(json),
        colonies: json.colonies,
        digest: digest(text),
      }));
      assert.equal(created.worldMode, 'sandbox');
      assert.deepEqual(
        created.colonies.map((c) => c.id),
        [1, 2, 3],
      );
      for (let i = 1; i <= road.calls; i++) {
        const stepped = await step(road.ticksPerCall);
        assert.equal(stepped.status.tick, i * road.ticksPerCall);
        assert.equal(stepped.ticksAdvanced, road.ticksPerCall);
      }
    });

    test('food, a dig mark and a predator go through run_command and apply on the next tick', async () => {
      const queued = [];
      for (const line of INTERVENTIONS.slice(0, -1)) queued.push(await run(line));
      const last = await run(INTERVENTIONS.at(-1), 1);
      for (const [i, answer] of [...queued, last].entries()) {
        assert.equal(answer.terminal.title, 'Command queued', INTERVENTIONS[i]);
      }
      assert.deepEqual(
        last.appliedResults.map((r) => [r.sequence, r.code]),
        [
          [1, 'Applied'],
          [2, 'Applied'],
          [3, 'Applied'],
        ],
      );
      // Set down at (374, 7); the tick that applied it may already have taken its first step.
      assert.deepEqual(
        last.status.predators.map((p) => p.kind),
        ['WolfSpider'],
      );
      const [spider] = last.status.predators;
      assert.equal(spider.position.y, 7);
      assert.ok(Math.abs(spider.position.x - 374) <= 1, `the spider stands at x ${spider.position.x}`);
    });

    test('stepping goes on until an ant has died, within a bound', async () => {
      const keep = ({ text, json }) => ({ ...statusLine(json), digest: digest(text) });
      let status = await record('colony_status', {}, keep);
      for (let calls = 0; status.deaths === 0; calls++) {
        assert.ok(calls < DEATH_STEP_CALLS, `no ant died within ${road.deathStep * DEATH_STEP_CALLS} ticks`);
        status = (await run(CARRY_INTO_RIVAL_NEST, road.deathStep)).status;
      }
      assert.ok(status.deaths > 0);
      beforeSave = status;
      // The event log is the running world's, not part of a save: read the death off it now.
      const snapshot = await record('snapshot', { max_ants: 0 }, ({ text, json }) => ({
        tick: json.status.tick,
        deaths: json.events.filter((e) => e.kind === 'AntDied'),
        digest: digest(text),
      }));
      const died = snapshot.events.filter(
        (e) => e.kind === 'AntDied' && e.subject?.kind === 'Ant' && e.colonyId === 1,
      );
      assert.ok(died.length > 0, 'the snapshot shows no death');
      deadAnt = antId(died.at(-1).subject.raw);
    });

    test('a save, a reset and a load come back to the same tick and hash, here and in a second process', async () => {
      const saved = await call(client, 'run_command', { command: `save "${SLOT}"`, ticks: 0 });
      assert.equal(saved.json.terminal.severity, 'Success', saved.json.terminal.body);
      assert.equal(saved.json.status.stateHash, beforeSave.stateHash);

      await call(client, 'reset', { seed: 99 });
      const elsewhere = (await call(client, 'colony_status')).json;
      assert.notEqual(elsewhere.stateHash, beforeSave.stateHash);

      const loaded = await call(client, 'run_command', { command: `load "${SLOT}"`, ticks: 0 });
      assert.equal(loaded.json.terminal.severity, 'Success', loaded.json.terminal.body);
      const back = (await call(client, 'colony_status')).json;
      assert.equal(back.tick, beforeSave.tick);
      assert.equal(back.stateHash, beforeSave.stateHash);

      const second = await connectClient({ args: ['--save-dir', saveDir] });
      try {
        const fromDisk = await call(second, 'run_command', { command: `load "${SLOT}"`, ticks: 0 });
        assert.equal(fromDisk.json.terminal.severity, 'Success', fromDisk.json.terminal.body);
        assert.equal(fromDisk.json.status.stateHash, beforeSave.stateHash);
        const there = (await call(second, 'step', { ticks: road.after })).json.status;
        const here = (await step(road.after)).status;
        assert.equal(here.tick, beforeSave.tick + road.after);
        assert.equal(there.tick, here.tick);
        assert.equal(there.stateHash, here.stateHash);
      } finally {
        await second.close();
      }
    });

    test('the death is found, asked why and its record explained', async () => {
      const corpses = await run('query corpses');
      assert.equal(corpses.terminal.title, 'Corpse query');

      // The causal ledger travels with the save, so the death's record is there after the load.
      const id = deadAnt;
      const why = await run(`why ant ${id} death`);
      assert.equal(why.terminal.title, 'Why Death', why.terminal.body);
      const cause = /^record #(\d+) /.exec(why.terminal.body);
      assert.ok(cause, why.terminal.body);
      const explained = await run(`explain ${cause[1]}`);
      assert.equal(explained.terminal.title, `Causal tree ${cause[1]}`);
      assert.ok(explained.terminal.body.startsWith(`#${cause[1]} Death `), explained.terminal.body);
    });

    test('snapshot, inspect_tile, colonies and performance_metrics read the site', async () => {
      const full = await record('snapshot', {}, ({ text, json }) => ({
        tick: json.status.tick,
        totalAnts: json.totalAnts,
        antsReturned: json.antsReturned,
        digest: digest(text),
      }));
      const queen = full.ants.find((a) => a.isQueen && a.colonyId === 1);
      const tile = { x: Math.floor(queen.positionPx[0] / 8), y: Math.floor(queen.positionPx[1] / 8) };
      const inspected = await record('inspect_tile', tile, ({ json }) => json);
      const same = (a) => a.id.generation === queen.id.generation && a.id.index === queen.id.index;
      assert.ok(inspected.occupancy.ants.some(same));
      await record('inspect_tile', { x: 376, y: 7 }, ({ json }) => json);
      const colonies = await record('colonies', {}, ({ json }) => json);
      assert.deepEqual(
        colonies.colonies.map((c) => c.id),
        [1, 2, 3],
      );
      // Timings are the machine's; what was measured is the simulation's.
      const metrics = await record('performance_metrics', {}, ({ json }) => ({
        tick: json.tick,
        causalRecords: json.lastStep.causalRecords,
        snapshotEntities: json.lastStep.snapshotEntities,
      }));
      assert.equal(metrics.tick, full.status.tick);
    });

    test('the transcript equals the committed one byte for byte', () => {
      const text = `${transcript.join('\n')}\n`;
      if (process.env.ZORVANE_UPDATE_TRANSCRIPT === '1') {
        writeFileSync(transcriptFile, text);
        return;
      }
      const want = readFileSync(transcriptFile, 'utf8').split('\n');
      const got = text.split('\n');
      for (let i = 0; i < Math.max(want.length, got.length); i++) {
        assert.equal(got[i], want[i], `transcript line ${i + 1} differs`);
      }
    });
  });
}
