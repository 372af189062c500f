// The story a client reads of a living site through the MCP SDK client, one call of steps at a
// time: every death of the call in the snapshot's events, however much food traffic followed it,
// and answered by `why ant <id> death`; an introduced predator's end told in the events; and a
// tile an ant dug answered by `why tile` with that dig, naming the ant.
// The Release build steps whole calls of 10,000 ticks (the cap); the sanitizer build ticks some
// forty times slower and steps 1,500, which still holds a death and a few digs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { isReleaseBuild } from './helpers.mjs';
import { callTool as call, connectClient } from './sdk_client.mjs';

const NEAR_RIVAL = {
  world_seed: 11,
  mode: 'sandbox',
  rivals: [{ id: 2, seed: 5, nest_site: { x: 420, y: 40 } }],
};
const README_WORLD = {
  world_seed: 7,
  mode: 'sandbox',
  rivals: [{ id: 2, seed: 21, nest_site: { x: 60, y: 40 } }],
};
const release = isReleaseBuild();
const TICKS = release ? 10_000 : 1_500;
const SOIL = new Set(['Topsoil', 'Subsoil', 'Clay', 'Sand']);

const antId = (raw) => {
  const v = BigInt(raw);
  return `${v >> 32n}:${v & 0xffffffffn}`;
};
const run = async (client, command, ticks = 0) => (await call(client, 'run_command', { command, ticks })).json;

describe('the story of a living site through the MCP SDK client', { timeout: 1_800_000 }, () => {
  let client;

  before(async () => {
    client = await connectClient();
  });

  after(async () => {
    await client.close();
  });

  test('every death of a call is in the snapshot, and why ant <id> death answers it', async () => {
    await call(client, 'create_scenario', NEAR_RIVAL);
    const start = (await call(client, 'colony_status')).json;
    // Two foragers carried into the rival's nest, where its defenders kill them early in the
    // call; the colony's food traffic goes on for the rest of it.
    for (const ant of ['2:1', '3:2']) {
      assert.equal((await run(client, `relocate ant ${ant} 420,40`)).terminal.severity, 'Success', ant);
    }
    const status = (await call(client, 'step', { ticks: TICKS })).json.status;
    const grew = status.deaths - start.deaths;
    assert.ok(grew > 0, `no ant of colony 1 died within ${TICKS} ticks`);
    const { events } = (await call(client, 'snapshot', { max_ants: 0 })).json;
    assert.ok(events.length <= 64);
    const died = events.filter((e) => e.kind === 'AntDied' && e.colonyId === 1 && e.tick > start.tick);
    assert.equal(died.length, Math.min(grew, 64), JSON.stringify(events.map((e) => [e.tick, e.text])));
    // Oldest first, as the log holds them.
    const ticks = events.map((e) => e.tick);
    assert.deepEqual(ticks, [...ticks].sort((a, b) => a - b));
    for (const e of died) {
      assert.equal(e.subject.kind, 'Ant');
      const why = (await run(client, `why ant ${antId(e.subject.raw)} death`)).terminal;
      assert.equal(why.title, 'Why Death', JSON.stringify(e));
      assert.match(why.body, /^record #\d+ - authored event: Death; event cause: /);
    }
  });

  test('an introduced predator that leaves or is killed is told in the next snapshot', { skip: !release }, async () => {
    await call(client, 'create_scenario', NEAR_RIVAL);
    const introduced = await run(client, 'introduce predator wolf-spider 372,7', 10);
    const [spider] = introduced.status.predators;
    assert.equal(spider.kind, 'WolfSpider');
    // A spider stays an hour or so on the surface; the call outlasts its stay by far.
    const status = (await call(client, 'step', { ticks: TICKS })).json.status;
    assert.ok(!status.predators.some((p) => p.id === spider.id), 'the spider is still there');
    const { events } = (await call(client, 'snapshot', { max_ants: 0 })).json;
    const ends = events.filter(
      (e) => e.predatorId === spider.id && (e.kind === 'PredatorDeparted' || e.kind === 'PredatorKilled'),
    );
    assert.equal(ends.length, 1, JSON.stringify(events.map((e) => [e.tick, e.text])));
    assert.match(ends[0].text, new RegExp(`wolf spider #${spider.id}`));
  });

  test('why tile answers for a tile an ant dug with that dig, naming the ant', async () => {
    await call(client, 'create_scenario', README_WORLD);
    // The ground about colony 1's nest (at 352,40), before and after one call.
    const ground = async () => {
      const tiles = new Map();
      for (let y = 20; y <= 60; y++) {
        for (let x = 330; x <= 385; x++) {
          tiles.set(`${x},${y}`, (await call(client, 'inspect_tile', { x, y })).json.material);
        }
      }
      return tiles;
    };
    const before = await ground();
    await call(client, 'step', { ticks: TICKS });
    const now = await ground();
    const dug = [...now].filter(([at, m]) => m === 'Tunnel' && SOIL.has(before.get(at))).map(([at]) => at);
    assert.ok(dug.length >= (release ? 20 : 2), `only ${dug.length} tiles dug`);
    const unanswered = [];
    for (const at of dug) {
      const [x, y] = at.split(',');
      const why = (await run(client, `why tile ${at}`)).terminal;
      const answered =
        why.title === 'Why Task changed' &&
        /^record #\d+ - ant \d+:\d+ - activity: Digging to Carrying spoil;/.test(why.body) &&
        why.body.includes(`dig target x=${x}.00;`) &&
        why.body.includes(`dig target y=${y}.00;`);
      if (!answered) unanswered.push(`${at}: ${why.title} / ${why.body}`);
    }
    // A tile an ant has since stood on while filing a record answers with that record instead.
    assert.ok(unanswered.length <= dug.length / 10, `${unanswered.length} of ${dug.length}:\n${unanswered.join('\n')}`);
  });
});
