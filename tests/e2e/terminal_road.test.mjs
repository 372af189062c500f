// The terminal road: run_command lines through a real MCP client (the SDK's Client over its
// stdio transport) and as raw JSON-RPC lines; the cards they answer, what they queue and
// step, the world lifecycle through the setup card, and two processes fed the same lines
// answering the same bytes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { freshDir, lines, runRaw } from './helpers.mjs';
import { callTool as call, connectClient as connect } from './sdk_client.mjs';



// One terminal line; ticks as given (the tool's default of 1 when left out).
async function run(client, command, ticks) {
  const args = ticks === undefined ? { command } : { command, ticks };
  const { json } = await call(client, 'run_command', args);
  assert.equal(json.command, command);
  return json;
}

const card = (title, body, canonical, severity) => ({ title, body, canonical, severity });
const terminalCard = ({ title, body, canonical, severity }) => ({ title, body, canonical, severity });

const PENDING_START =
  'Please wait for the queued simulation command to finish and settle before replacing this world.';
const PENDING_COLONIES =
  'Please wait for the queued simulation commands to finish and settle before changing the colony portfolio.';
const WEATHER_LOCKED =
  'Real mode keeps its recorded calendar, natural weather and 1x rate; Sandbox is required to change them';
const ADVANCE_LOCKED =
  'Real mode follows its recorded calendar at 1x; exact tick advancement is available in Sandbox only';

describe('run_command through the MCP SDK client', { timeout: 120_000 }, () => {
  let client;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  // Each test starts its own world (reset or create_scenario), which also renews the terminal.
  test('a line that does not parse is prevented with its localised message; the next stands alone', async () => {
    await call(client, 'reset', { seed: 1 });
    const bad = await run(client, 'frobnicate 3', 2);
    assert.deepEqual(bad.terminal, {
      body:
        'Command verb is not recognised at bytes 0-10. Expected: inspect, query, overlay, time, help. Try: help\n' +
        'This call still advanced the world 2 ticks.',
      canonical: null,
      queued: null,
      severity: 'Error',
      title: 'Command prevented',
    });
    // The requested steps still run.
    assert.equal(bad.ticksAdvanced, 2);
    assert.equal(bad.status.tick, 2);

    const next = await run(client, 'status', 0);
    assert.equal(next.terminal.title, 'Colony status');
    assert.equal(next.terminal.canonical, 'status');
    assert.equal(next.terminal.queued, null);
  });

  test('a world command with ticks 0 stays queued, and the following step applies it', async () => {
    await call(client, 'reset', { seed: 1 });
    const queued = await run(client, 'food 10,5', 0);
    assert.deepEqual(
      terminalCard(queued.terminal),
      card('Command queued', 'queued for the next simulation tick', 'food 10,5', 'Success'),
    );
    assert.deepEqual(queued.terminal.queued, {
      code: 'Applied',
      message: 'queued for next simulation tick',
      sequence: 1,
    });
    assert.equal(queued.ticksAdvanced, 0);
    assert.deepEqual(queued.appliedResults, []);
    assert.equal(queued.status.tick, 0);

    // The queue takes it; (10, 5) is no surface tile here, so the world refuses it at its tick.
    const applied = await run(client, 'status');
    assert.equal(applied.ticksAdvanced, 1);
    assert.deepEqual(
      applied.appliedResults.map((r) => [r.sequence, r.code]),
      [[1, 'Applied'], [1, 'RejectedInvalidPlacement']],
    );
    // The next command carries the next sequence.
    assert.equal((await run(client, 'food 11,5', 0)).terminal.queued.sequence, 2);
  });

  test('advance 3 in a Sandbox world reports three ticks and the grouped current tick', async () => {
    await call(client, 'create_scenario', { world_seed: 7, mode: 'sandbox', start_tick: 14400 });
    // The world starts at its start tick, so the current tick is grouped.
    const first = await run(client, 'advance 3', 0);
    assert.deepEqual(
      terminalCard(first.terminal),
      card('Time advanced', 'Advanced 3 deterministic ticks; current tick is 14,403', 'advance 3', 'Success'),
    );
    assert.equal(first.terminal.queued, null);
    assert.equal(first.status.tick, 14403);
    assert.equal(first.ticksAdvanced, 3);

    // The tool's own step follows the card; the answer counts the ticks of both.
    const next = await run(client, 'advance 3');
    assert.equal(next.terminal.body, 'Advanced 3 deterministic ticks; current tick is 14,406');
    assert.equal(next.ticksAdvanced, 4);
    assert.equal(next.status.tick, 14407);
  });

  test('a Real world locks advance, time and weather and queues nothing', async () => {
    await call(client, 'create_scenario', { world_seed: 7 });
    const before = (await call(client, 'colony_status')).json;
    const cases = [
      ['advance 3', ADVANCE_LOCKED],
      ['time 2x', WEATHER_LOCKED],
      ['weather rain', WEATHER_LOCKED],
    ];
    for (const [line, body] of cases) {
      const a = await run(client, line, 5);
      assert.deepEqual(terminalCard(a.terminal), card('Real mode locked', body, line, 'Error'), line);
      assert.equal(a.terminal.queued, null, line);
      assert.equal(a.ticksAdvanced, 0, line);
      assert.equal(a.status.tick, before.tick, line);
    }
  });

  test("the status card's mode follows the world kind, its health and minimap the frame", async () => {
    const modes = [
      [() => call(client, 'reset', { seed: 3 }), 'Legacy Sandbox'],
      [() => call(client, 'create_scenario', { world_seed: 3, mode: 'sandbox' }), 'Sandbox / time/weather open'],
      [() => call(client, 'create_scenario', { world_seed: 3 }), 'Real / clock/weather/speed locked'],
    ];
    for (const [start, mode] of modes) {
      await start();
      // With ticks 0 the card and the status view read the same frame.
      const a = await run(client, 'status', 0);
      assert.equal(a.terminal.title, 'Colony status');
      assert.equal(a.terminal.severity, 'Informational');
      const body = a.terminal.body.split('\n');
      assert.ok(body[0].startsWith(`Mode=${mode} / Species=Black garden ant / Population=`), body[0]);
      assert.ok(body[0].includes(`Population=${a.status.population.toLocaleString('en-GB')} /`), body[0]);
      const h = a.status.health;
      const pct = (v) => Math.round(v * 100);
      assert.equal(
        body[1],
        `Health: mean ${pct(h.mean)}% / minimum ${pct(h.minimum)}% / impaired ${h.impaired} / ` +
          `mean burden ${pct(h.meanBioburden)}% / high burden ${h.highBioburden}`,
      );
      assert.equal(body[2], 'Classes:');

      const map = await run(client, 'minimap', 0);
      const [legend, ...rows] = map.terminal.body.split('\n');
      assert.equal(legend, 'species=Black garden ant / . grass / # nest-open / o brood / * item / a ant');
      assert.equal(rows.length, 12);
      for (const row of rows) assert.match(row, /^[ .:#=o*a]{48}$/);
      assert.ok(rows.join('').includes('a'), 'the ants show');
      // The top row samples the sky, the bottom one the deep soil.
      assert.doesNotMatch(rows[0], /[:#=]/);
      assert.doesNotMatch(rows[11], / /);
    }
  });

  test('acts, log, charts and legend answer their cards', async () => {
    await call(client, 'reset', { seed: 1 });
    const cases = [
      ['acts', card('Colony acts', 'opened', 'acts', 'Success')],
      ['log', card('Event log', 'opened', 'log', 'Success')],
      ['charts', card('Colony charts', 'opened', 'charts', 'Success')],
      ['charts months', card('Colony charts', 'opened at MONTHS', 'charts months', 'Success')],
      ['legend hide', card('Legend', 'Legend hidden', 'legend hide', 'Informational')],
    ];
    for (const [line, want] of cases) {
      const a = await run(client, line, 0);
      assert.deepEqual(terminalCard(a.terminal), want, line);
      assert.equal(a.terminal.queued, null, line);
    }
    const shown = await run(client, 'legend', 0);
    const legend = shown.terminal.body.split('\n');
    assert.equal(legend.length, 54);
    assert.equal(legend[0], '='.repeat(63));
    assert.equal(legend[1], 'GLYPH LEGEND');
    assert.equal(legend[3], 'TERRAIN');
    assert.equal((await run(client, 'legend', 0)).terminal.body, 'Legend hidden');
  });

  test('while a world command is queued the world start and colony changes wait; after a step both go ahead', async () => {
    await call(client, 'reset', { seed: 1 });
    assert.equal((await run(client, 'food 10,5', 0)).terminal.title, 'Command queued');
    const start = await run(client, 'setup start', 0);
    assert.deepEqual(terminalCard(start.terminal), card('World start blocked', PENDING_START, 'setup start', 'Error'));
    const introduce = await run(client, 'colony introduce 5', 0);
    assert.deepEqual(
      terminalCard(introduce.terminal),
      card('Shared colony rejected', PENDING_COLONIES, 'colony introduce 5', 'Error'),
    );

    // A step by any tool settles the command.
    await call(client, 'step', { ticks: 1 });
    const introduced = await run(client, 'colony introduce 5', 0);
    assert.deepEqual(
      terminalCard(introduced.terminal),
      card('Shared colony created', 'Created external rival #2 on seed 5 in the live shared ecosystem.',
        'colony introduce 5', 'Success'),
    );
    const started = await run(client, 'setup start', 0);
    assert.equal(started.terminal.title, 'World started');
    assert.equal(started.status.worldMode, 'real');
  });

  test('the colony card lists, introduces and switches, refuses with its texts, and colony_status follows', async () => {
    await call(client, 'reset', { seed: 1 });
    const list = await run(client, 'colony list', 0);
    assert.deepEqual(
      terminalCard(list.terminal),
      card('Colony setup status', 'Authoritative shared-site colonies:\n\n#1 ACTIVE / seed=1', 'colony list',
        'Informational'),
    );
    const lone = await run(client, 'colony switch 2', 0);
    assert.deepEqual(
      terminalCard(lone.terminal),
      card('Colony switch rejected', 'Colony switching requires an explicitly configured shared ecosystem.',
        'colony switch 2', 'Error'),
    );
    const found = await run(client, 'colony found 9', 0);
    assert.deepEqual(
      terminalCard(found.terminal),
      card('Shared colony rejected',
        "No nuptial flight is under way. Please wait for a mature colony's flight, or introduce an external colony.",
        'colony found 9', 'Error'),
    );

    assert.equal((await run(client, 'colony introduce 77', 0)).terminal.title, 'Shared colony created');
    const status = (await call(client, 'colony_status')).json;
    assert.deepEqual(
      status.colonies.map((c) => [c.id, c.seed, c.active, c.introduced]),
      [[1, 1, true, false], [2, 77, false, true]],
    );
    assert.equal(
      (await run(client, 'colony list', 0)).terminal.body,
      'Authoritative shared-site colonies:\n\n#1 ACTIVE / seed=1\n#2 dormant / seed=77 / external queen',
    );

    const switched = await run(client, 'colony switch 2', 0);
    assert.deepEqual(
      terminalCard(switched.terminal),
      card('Colony switched', 'Colony #2 on seed 77 is now active.', 'colony switch 2', 'Success'),
    );
    assert.equal(switched.status.activeColonyId, 2);
    const unknown = await run(client, 'colony switch 9', 0);
    assert.deepEqual(
      terminalCard(unknown.terminal),
      card('Colony switch rejected', 'Configured colony 9 does not exist.', 'colony switch 9', 'Error'),
    );
    for (const seed of [3, 4, 5]) await run(client, `colony introduce ${seed}`, 0);
    const full = await run(client, 'colony introduce 99', 0);
    assert.deepEqual(
      terminalCard(full.terminal),
      card('Shared colony rejected', 'The live site already has the maximum five colonies.', 'colony introduce 99',
        'Error'),
    );
  });

  test('the setup card edits a world that setup start builds, again and again alike', async () => {
    await call(client, 'reset', { seed: 1 });
    for (const line of ['setup mode sandbox', 'setup seed 42', 'setup rival add lasius-niger 100,40']) {
      assert.equal((await run(client, line, 0)).terminal.severity, 'Success', line);
    }
    const started = await run(client, 'setup start', 0);
    assert.deepEqual(
      terminalCard(started.terminal),
      card('World started',
        'A Sandbox world began with 2 Black garden ant colonies. Time, weather and rate stay open to change.\n' +
          'It replaced the start-up world that stood at tick 0 with 1 colony.',
        'setup start', 'Success'),
    );
    const status = (await call(client, 'colony_status')).json;
    assert.equal(status.worldMode, 'sandbox');
    assert.equal(status.tick, 0);
    const colonies = (await call(client, 'colonies')).json;
    assert.equal(colonies.mode, 'shared-ecosystem');
    assert.deepEqual(
      colonies.colonies.map((c) => [c.id, c.active]),
      [[1, true], [2, false]],
    );
    assert.equal(colonies.colonies[0].seed, 42);

    await call(client, 'step', { ticks: 3 });
    const again = await run(client, 'setup start', 0);
    assert.equal(again.status.stateHash, started.status.stateHash);
    assert.equal(again.status.tick, 0);
    // The server's own seed changes only through reset and create_scenario.
    assert.equal(again.status.seed, 1);

    const routed = await run(client, 'colony add lasius-niger 500,40', 0);
    assert.deepEqual(
      terminalCard(routed.terminal),
      card('Rival added', 'Rival colony 3 of lasius-niger will nest at (500, 40).',
        'setup rival add lasius-niger 500,40', 'Success'),
    );
  });

  test('pin, unpin, watch and unwatch answer their notebook cards', async () => {
    await call(client, 'reset', { seed: 1 });
    const cases = [
      ['pin ant 5:1', card('Notebook pin added', 'pin ant 1/5:1', 'pin ant 1/5:1', 'Success')],
      ['pin ant 5:1', card('Notebook pin already present', 'pin ant 1/5:1', 'pin ant 1/5:1', 'Informational')],
      ['unpin ant 5:1', card('Notebook pin removed', 'unpin ant 1/5:1', 'unpin ant 1/5:1', 'Success')],
      ['unpin ant 5:1', card('Notebook pin not found', 'unpin ant 1/5:1', 'unpin ant 1/5:1', 'Warning')],
      ['watch oxygen', card('Watch registered', '`watch oxygen` is now sampled from each immutable snapshot',
        'watch oxygen', 'Informational')],
      ['unwatch oxygen', card('Watch removed', '`watch oxygen` is no longer sampled', 'unwatch oxygen', 'Success')],
      ['unwatch oxygen', card('Watch not found', '`watch oxygen` was not registered', 'unwatch oxygen',
        'Informational')],
    ];
    for (const [line, want] of cases) {
      assert.deepEqual(terminalCard((await run(client, line, 0)).terminal), want, line);
    }
  });
});

// The same lines as raw JSON-RPC, one request a line.
function runCommandLines(commands) {
  const out = [
    '{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}}',
  ];
  commands.forEach(([command, ticks], i) => {
    const args = ticks === undefined ? { command } : { command, ticks };
    out.push(JSON.stringify({ jsonrpc: '2.0', id: i + 1, method: 'tools/call',
      params: { name: 'run_command', arguments: args } }));
  });
  return `${out.join('\n')}\n`;
}

const ROAD = [
  ['frobnicate 3'],
  ['status', 0],
  ['food 10,5', 0],
  ['setup start', 0],
  ['colony introduce 5', 0],
  ['minimap'],
  ['colony introduce 5', 0],
  ['colony list', 0],
  ['setup mode sandbox', 0],
  ['setup seed 42', 0],
  ['setup rival add lasius-niger 100,40', 0],
  ['setup start', 0],
  ['advance 25', 0],
  ['food 300,30', 3],
  ['query ants | count | pin', 0],
  ['why tile 300,30', 0],
  ['explain 1', 0],
  ['status', 2],
  ['legend', 0],
];

describe('run_command over raw lines', { timeout: 120_000 }, () => {
  test('each line answers one response; a parse failure is a card, and the next line stands alone', async () => {
    const input = runCommandLines([['frobnicate 3', 0], ['acts', 0]]);
    const { status, stdout } = await runRaw(input, { args: ['--save-dir', freshDir()] });
    assert.equal(status, 0);
    const [init, bad, acts] = lines(stdout).map((l) => JSON.parse(l));
    assert.equal(init.id, 0);
    // A card of severity Error is a failed call, its text the whole answer all the same.
    assert.equal(bad.result.isError, true);
    const badAnswer = JSON.parse(bad.result.content[0].text);
    assert.equal(badAnswer.terminal.title, 'Command prevented');
    assert.equal(badAnswer.terminal.canonical, null);
    const actsAnswer = JSON.parse(acts.result.content[0].text);
    assert.deepEqual(terminalCard(actsAnswer.terminal), card('Colony acts', 'opened', 'acts', 'Success'));
  });

  test('a second server process fed the same run_command lines answers byte for byte the same', async () => {
    const input = runCommandLines(ROAD);
    const first = await runRaw(input, { args: ['--save-dir', freshDir()] });
    const second = await runRaw(input, { args: ['--save-dir', freshDir()] });
    assert.equal(first.status, 0);
    assert.equal(second.status, 0);
    const a = lines(first.stdout);
    const b = lines(second.stdout);
    assert.equal(a.length, ROAD.length + 1);
    for (let i = 0; i < a.length; i++) assert.equal(b[i], a[i], `response ${i} differs`);
    // The road went where it meant to: a started Sandbox world that then moved on.
    const last = JSON.parse(JSON.parse(a[ROAD.length - 1]).result.content[0].text);
    assert.equal(last.status.worldMode, 'sandbox');
    assert.equal(last.status.tick, 30);
  });

  test('the SDK client and raw lines see the same answers', async () => {
    const client = await connect();
    try {
      const viaSdk = [];
      for (const [command, ticks] of ROAD) {
        const args = ticks === undefined ? { command } : { command, ticks };
        viaSdk.push((await call(client, 'run_command', args)).text);
      }
      const { stdout } = await runRaw(runCommandLines(ROAD), { args: ['--save-dir', freshDir()] });
      const viaRaw = lines(stdout).slice(1).map((l) => JSON.parse(l).result.content[0].text);
      assert.deepEqual(viaRaw, viaSdk);
    } finally {
      await client.close();
    }
  });
});
