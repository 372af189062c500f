// Answers that must not say something false, through the MCP SDK client: a refused command is
// never told as a success, whatever the tick count; `why` and `explain` of an ant name only the
// active colony's, while a tile another colony dug is answered from that colony's history, saying
// so; a bad save name is named as such; an argument no schema names is refused before anything
// runs; a command's why says it waits only while it waits; and the small texts read right.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshDir, goldenJson } from './helpers.mjs';
import { callTool as call, connectClient as connect, toolError } from './sdk_client.mjs';

const SANDBOX = { world_seed: 7, mode: 'sandbox' };
const REAL = { world_seed: 7 };
// The README's two-colony site.
const TWO_COLONIES = { ...SANDBOX, rivals: [{ id: 2, seed: 21, nest_site: { x: 60, y: 40 } }] };

const FOOD_REFUSED = 'food placement rejected: the tile is not open ground with a foothold in the surface band (rows 0-23)';
const MARK_REFUSED = 'dig marking rejected: no tile of the rectangle is diggable ground';
const SURFACE_BAND_REFUSED = 'dig marking rejected: the rectangle lies in rows 0-23, which builders never dig';

// Each world command on a fresh world: what the queue answers when it applies the command, and
// what the world answers at its next tick (null: it takes the command). `prelude` runs first,
// with one tick, so that the command meets the state it needs.
const COMMANDS = [
  {
    name: 'food on an underground tile: the world refuses it at its tick',
    command: 'food 553,311',
    drain: { code: 'Applied', message: 'food placement queued' },
    world: { code: 'RejectedInvalidPlacement', message: FOOD_REFUSED },
  },
  {
    name: 'food on the surface: queued, then placed',
    command: 'food 300,7',
    drain: { code: 'Applied', message: 'food placement queued' },
    world: null,
  },
  {
    name: 'a dig marking over the open shaft: the world marks nothing',
    command: 'mark excavate rect 353,29 353,29',
    drain: { code: 'Applied', message: 'dig marking queued' },
    world: { code: 'RejectedInvalidPlacement', message: MARK_REFUSED },
  },
  {
    name: 'a dig marking in the surface band, which builders never dig, refused by the queue',
    command: 'mark excavate rect 300,1 301,2',
    drain: { code: 'RejectedInvalidPlacement', message: SURFACE_BAND_REFUSED },
  },
  {
    name: 'a rate the gate does not know, refused by the queue',
    command: 'time 64x',
    drain: { code: 'Unsupported', message: 'time rate must be one of 0x, 0.5x, 1x, 2x, 4x, or 8x' },
  },
  {
    name: 'a second predator past the cap',
    prelude: 'introduce predator ground-beetle 300,7',
    command: 'introduce predator ground-beetle 310,7',
    drain: { code: 'RejectedInvalidPlacement', message: 'the site already has the maximum active predators' },
  },
  {
    name: 'an upgrade the colony cannot afford',
    command: 'upgrade buy feeder',
    drain: {
      code: 'Unsupported',
      message: 'upgrade purchase rejected: unknown, already owned, or insufficient observation points',
    },
  },
  {
    name: 'a relocation onto solid ground',
    command: 'relocate ant 2:1 300,200',
    drain: {
      code: 'RejectedInvalidPlacement',
      message: 'relocation rejected: destination is not an open ant-farm tile',
    },
  },
];

// What the card of a run_command answer says, in one comparable value.
const cardOf = (answer) => ({
  title: answer.terminal.title,
  severity: answer.terminal.severity,
  body: answer.terminal.body,
});
const queuedCard = { title: 'Command queued', severity: 'Success', body: 'queued for the next simulation tick' };
// A refusal keeps its words when nothing ticked after it, and tells the ticks that followed when
// the call moved the world.
const ticksWord = (n) => `${n.toLocaleString('en-GB')} ${n === 1 ? 'tick' : 'ticks'}`;
const refusedCard = (command, reason, ticks = 0) => ({
  title: 'Command rejected',
  severity: 'Error',
  body:
    ticks === 0
      ? `${command} was refused (${reason}). No world state has changed.`
      : `${command} was refused (${reason}). The command changed nothing, but this call advanced the world ${ticksWord(ticks)}.`,
});

describe('honest answers through the MCP SDK client', { timeout: 600_000 }, () => {
  let client;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  test('a refused world command is told as refused with ticks 0, 1 and 5', async () => {
    for (const c of COMMANDS) {
      for (const ticks of [0, 1, 5]) {
        const label = `${c.name}, ticks ${ticks}`;
        await call(client, 'create_scenario', SANDBOX);
        if (c.prelude) await call(client, 'run_command', { command: c.prelude, ticks: 1 });
        const { json } = await call(client, 'run_command', { command: c.command, ticks });
        const sequence = json.terminal.queued.sequence;
        assert.deepEqual(json.terminal.queued, { code: 'Applied', message: 'queued for next simulation tick', sequence });
        assert.equal(json.ticksAdvanced, ticks, label);
        if (ticks === 0) {
          // Nothing ran: the command waits in the queue and the card says so.
          assert.deepEqual(json.appliedResults, [], label);
          assert.deepEqual(cardOf(json), queuedCard, label);
          continue;
        }
        // Every step's results, the first step's included, and the world's own verdict after them.
        const expected = [{ ...c.drain, sequence }];
        if (c.drain.code === 'Applied' && c.world) expected.push({ ...c.world, sequence });
        assert.deepEqual(json.appliedResults, expected, label);
        const refusal = expected.find((r) => r.code !== 'Applied');
        assert.deepEqual(cardOf(json), refusal ? refusedCard(c.command, refusal.message, ticks) : queuedCard, label);
      }
    }
  });

  test('a Real world applies the queue without ticking: a world command says it waits', async () => {
    const waiting = {
      title: 'Command queued',
      severity: 'Warning',
      body: 'handed to the world for its next tick, but a Real world served here does not tick, so the command waits',
    };
    for (const ticks of [0, 1, 5]) {
      await call(client, 'create_scenario', REAL);
      const food = (await call(client, 'run_command', { command: 'food 300,7', ticks })).json;
      assert.equal(food.ticksAdvanced, 0);
      assert.deepEqual(food.appliedResults, [
        { code: 'Applied', message: 'food placement queued', sequence: food.terminal.queued.sequence },
      ]);
      assert.deepEqual(cardOf(food), waiting, `food, ticks ${ticks}`);
      // A refusal at the queue is told at once, Real or not.
      const upgrade = (await call(client, 'run_command', { command: 'upgrade buy feeder', ticks })).json;
      assert.equal(upgrade.appliedResults[0].code, 'Unsupported');
      assert.deepEqual(
        cardOf(upgrade),
        refusedCard('upgrade buy feeder', upgrade.appliedResults[0].message),
        `upgrade, ticks ${ticks}`,
      );
    }
  });

  test('a command queued with ticks 0 is judged in the call that ticks, under its own sequence', async () => {
    await call(client, 'create_scenario', SANDBOX);
    const queued = (await call(client, 'run_command', { command: 'food 553,311', ticks: 0 })).json;
    const sequence = queued.terminal.queued.sequence;
    const status = (await call(client, 'run_command', { command: 'status', ticks: 3 })).json;
    assert.deepEqual(status.appliedResults, [
      { code: 'Applied', message: 'food placement queued', sequence },
      { code: 'RejectedInvalidPlacement', message: FOOD_REFUSED, sequence },
    ]);
    assert.equal(status.terminal.title, 'Colony status');
    // An advance line runs steps of its own: their results are the call's too.
    await call(client, 'run_command', { command: 'food 553,311', ticks: 0 });
    const advanced = (await call(client, 'run_command', { command: 'advance 2', ticks: 0 })).json;
    assert.deepEqual(
      advanced.appliedResults.map((r) => r.code),
      ['Applied', 'RejectedInvalidPlacement'],
    );
  });

  test('why and explain on a two-colony site name only the active colony’s ant', async () => {
    await call(client, 'create_scenario', TWO_COLONIES);
    await call(client, 'step', { ticks: 300 });
    const text = async (command) => (await call(client, 'run_command', { command, ticks: 0 })).json.terminal;
    const boldness = (line) => line.match(/boldness=([0-9.]+)/)?.[1];

    for (const colony of [1, 2]) {
      if (colony === 2) assert.equal((await text('colony switch 2')).severity, 'Success');
      // The ants that changed activity in both colonies by tick 300: settled workers file few
      // records, and the queen, who keeps to her chamber, files none.
      for (const ant of ['5:4', '6:5']) {
        const label = `colony ${colony}, ant ${ant}`;
        const inspected = (await text(`inspect ant ${ant}`)).body;
        assert.match(inspected, new RegExp(`colony=${colony} `), label);
        const why = await text(`why ant ${ant}`);
        assert.equal(why.severity, 'Success', label);
        const record = why.body.match(/^record #(\d+) - /)[1];
        const explained = await text(`explain ${record}`);
        assert.equal(explained.title, `Causal tree ${record}`, label);
        const nodes = explained.body.split('\n');
        assert.ok(nodes.length > 1, `${label}: the chain has causes`);
        // Every node that quotes the ant's boldness quotes the inspected ant's (boldness is fixed
        // for an ant's life), and each cause came no later than what it caused. (Two activity
        // changes need not meet: the routine changes between them are folded, not filed.)
        let later = null;
        for (const node of nodes) {
          const quoted = boldness(node);
          if (quoted !== undefined) assert.equal(quoted, boldness(inspected), `${label}: ${node}`);
          const tick = node.match(/ at tick (\d+) /);
          if (tick && later !== null) assert.ok(Number(tick[1]) <= later, `${label}: ${node}`);
          if (tick) later = Number(tick[1]);
        }
      }
    }
  });

  // Saved by the servers of their time on the README's two-colony site: at tick 40 before each
  // colony kept its own ledger, and at tick 3000 before the container carried its seams.
  for (const { name, tick, when } of [
    { name: 'two-colonies-before-own-ledgers', tick: 40, when: 'before each colony kept its own ledger' },
    { name: 'two-colonies-before-seams', tick: 3000, when: 'before the container carried its seams' },
  ]) {
    test(`a two-colony save made ${when} still loads and goes on`, async () => {
      const dir = freshDir();
      copyFileSync(new URL(`./fixtures/${name}.zorvane-save`, import.meta.url), join(dir, `${name}.zorvane-save`));
      const old = await connect({ args: ['--save-dir', dir] });
      try {
        const loaded = (await call(old, 'load', { name })).json;
        assert.equal(loaded.terminal.title, 'Save loaded');
        // The load catches the site up for the time since it was saved, which varies.
        assert.ok(loaded.status.tick >= tick, `tick ${loaded.status.tick}`);
        assert.deepEqual(loaded.status.colonies.map((c) => c.id), [1, 2]);
        await call(old, 'step', { ticks: 20 });
        for (const command of ['why ant 1:0', 'colony switch 2', 'why ant 1:0']) {
          assert.equal((await call(old, 'run_command', { command, ticks: 0 })).json.terminal.severity, 'Success', command);
        }
      } finally {
        await old.close();
      }
    });
  }

  test('a save or load name that breaks the rules is named as the fault; a disk failure keeps its text', async () => {
    const nameRule = 'its name must have 1 to 64 printable characters, hold no `/`, `\\` or `:`, and not be `.` or `..`';
    const disk = 'the storage device refused the write; please check free space and folder permissions, then retry';
    const body = (name, reason) => `Save "${name}" could not be stored: ${reason}. Existing saves are untouched.`;
    const cases = [
      { name: 'a slash', slot: 'a/b', reason: nameRule },
      { name: 'the parent directory', slot: '..', reason: nameRule },
      { name: 'a backslash', slot: 'a\\b', reason: nameRule },
      { name: 'a colon', slot: 'c:', reason: nameRule },
      { name: 'only blanks', slot: '   ', reason: nameRule },
      { name: '65 bytes typed as a line', slot: 'n'.repeat(65), line: true, reason: nameRule },
      { name: 'a right-to-left override', slot: 'spring\u202Egpj', reason: nameRule },
      { name: 'a zero-width space', slot: 'a\u200Bb', reason: nameRule },
    ];
    await call(client, 'create_scenario', SANDBOX);
    for (const c of cases) {
      const answer = c.line
        ? (await call(client, 'run_command', { command: `save "${c.slot}"`, ticks: 0 })).json
        : (await call(client, 'save', { name: c.slot })).json;
      assert.deepEqual(cardOf(answer), { title: 'Save rejected', severity: 'Error', body: body(c.slot, c.reason) }, c.name);
    }
    assert.equal((await call(client, 'save', { name: 'spring' })).json.terminal.title, 'Save stored');
    // A load of such a name says the same of it.
    const loadBody = (name) => `Save "${name}" could not be loaded: ${nameRule}.\nThe current world is untouched.`;
    for (const c of cases.filter((c) => !c.line)) {
      const answer = (await call(client, 'load', { name: c.slot })).json;
      assert.deepEqual(cardOf(answer), { title: 'Load failed', severity: 'Error', body: loadBody(c.slot) }, c.name);
    }

    // A save directory that is a file: the name is fine, the disk is not.
    const file = join(freshDir(), 'not-a-directory');
    writeFileSync(file, '');
    const blocked = await connect({ args: ['--save-dir', file] });
    try {
      const answer = (await call(blocked, 'save', { name: 'spring' })).json;
      assert.deepEqual(cardOf(answer), { title: 'Save rejected', severity: 'Error', body: body('spring', disk) });
    } finally {
      await blocked.close();
    }
  });

  test('an argument no schema names is refused, naming it, before anything changes', async () => {
    // The golden refusals (tool_errors.json, whose texts mcp_client.test.mjs checks as well), here
    // against a world that any of the calls would change if it ran.
    const cases = goldenJson('tool_errors.json').filter(({ error }) => error.startsWith('unknown argument'));
    assert.ok(cases.length >= 5);
    await call(client, 'create_scenario', SANDBOX);
    const before = (await call(client, 'colony_status')).json;
    for (const c of cases) {
      assert.equal(await toolError(client, c.tool, JSON.parse(c.arguments)), c.error, c.name);
    }
    const after = (await call(client, 'colony_status')).json;
    assert.deepEqual([after.tick, after.stateHash, after.revision], [before.tick, before.stateHash, before.revision]);
    assert.deepEqual(after.colonies.map((c) => c.id), [1]);
  });

  test('small texts say what is true', async () => {
    await call(client, 'create_scenario', SANDBOX);
    const cases = [
      { command: 'advance 1', card: { title: 'Time advanced', severity: 'Success', body: 'Advanced 1 deterministic tick; current tick is 1' } },
      { command: 'advance 2', card: { title: 'Time advanced', severity: 'Success', body: 'Advanced 2 deterministic ticks; current tick is 3' } },
      { command: 'query food | count', card: { title: 'Food query', severity: 'Informational', body: /^[1-9][0-9]* matches among food objects$/ } },
      { command: 'query predators | count', card: { title: 'Predator query', severity: 'Informational', body: '0 matches among predators' } },
      {
        command: 'query ants where energy < abc',
        card: {
          title: 'Command prevented',
          severity: 'Error',
          body: '`abc` is not a number; energy compares with a number or a percentage, such as 20 or 20%',
        },
      },
      {
        command: 'explain 99999999999999999999',
        card: {
          title: 'Explanation request rejected',
          severity: 'Error',
          body: 'no causal record has an id that large; record ids go up to 18446744073709551615',
        },
      },
      {
        command: 'explain x',
        card: {
          title: 'Explanation request rejected',
          severity: 'Error',
          body: 'please use a numeric causal record id from `why`, for example `explain 42`',
        },
      },
    ];
    for (const c of cases) {
      const card = cardOf((await call(client, 'run_command', { command: c.command, ticks: 0 })).json);
      if (c.card.body instanceof RegExp) {
        assert.match(card.body, c.card.body, c.command);
        card.body = c.card.body;
      }
      assert.deepEqual(card, c.card, c.command);
    }
  });
});

// What is left to mend after two passes: each case below was answered falsely (or flagged
// inconsistently) before its mending. Every case starts its own world.
const START_UP_SEED = '6507510516989969665';
const HONEST_CASES = [
  {
    name: 'a world refusal after one tick says the command changed nothing and the call moved the world',
    check: async (client) => {
      await call(client, 'create_scenario', SANDBOX);
      const { json, isError } = await call(client, 'run_command', { command: 'food 300,200' });
      assert.equal(isError, true);
      assert.equal(json.status.tick, 1);
      assert.deepEqual(cardOf(json), refusedCard('food 300,200', FOOD_REFUSED, 1));
    },
  },
  {
    name: 'a queue refusal after five ticks counts them',
    check: async (client) => {
      await call(client, 'create_scenario', SANDBOX);
      const { json } = await call(client, 'run_command', { command: 'upgrade buy feeder', ticks: 5 });
      assert.equal(json.status.tick, 5);
      assert.deepEqual(cardOf(json), refusedCard('upgrade buy feeder', json.appliedResults[0].message, 5));
    },
  },
  {
    name: 'a command that could not be queued, then two ticks, says so',
    check: async (client) => {
      await call(client, 'create_scenario', SANDBOX);
      const { json } = await call(client, 'run_command', { command: 'relocate ant zz 300,7', ticks: 2 });
      assert.deepEqual(cardOf(json), {
        title: 'Command not applied',
        severity: 'Error',
        body:
          'relocate ant zz 300,7 could not be applied (the selected subject identifier is no longer valid). ' +
          'The command changed nothing, but this call advanced the world 2 ticks.',
      });
    },
  },
  {
    name: 'a line that does not parse, then a tick, says the call still moved the world',
    check: async (client) => {
      await call(client, 'create_scenario', SANDBOX);
      const { json } = await call(client, 'run_command', { command: 'fod 3,4' });
      assert.equal(json.status.tick, 1);
      assert.match(json.terminal.body, /^Command verb is not recognised .*\nThis call still advanced the world 1 tick\.$/);
    },
  },
  {
    name: 'a load of a slot that is not there is a failed call through run_command as through load',
    check: async (client) => {
      await call(client, 'create_scenario', SANDBOX);
      const tool = await call(client, 'load', { name: 'never' });
      for (const ticks of [0, 1]) {
        const line = await call(client, 'run_command', { command: 'load "never"', ticks });
        assert.equal(line.isError, true, `ticks ${ticks}`);
        // The line's call, unlike the tool's, moved the world after it, and says so.
        const body = tool.json.terminal.body + (ticks === 0 ? '' : '\nThis call still advanced the world 1 tick.');
        assert.deepEqual(line.json.terminal, { ...tool.json.terminal, body }, `ticks ${ticks}`);
      }
      assert.equal(tool.isError, true);
      assert.equal(tool.json.terminal.title, 'Load unavailable');
    },
  },
  {
    name: 'why of a tile whose food waits in a Real world is titled as queued, as its body says',
    check: async (client) => {
      await call(client, 'create_scenario', REAL);
      await call(client, 'run_command', { command: 'food 100,7' });
      const why = (await call(client, 'run_command', { command: 'why tile 100,7', ticks: 0 })).json.terminal;
      assert.match(why.body, /^record #\d+ - the `food` command of sequence 1 waits: the world decides it at its next tick$/);
      assert.equal(why.title, 'Why Command queued');
    },
  },
  {
    name: 'an advance line counts its ticks in ticksAdvanced, with and without steps after it',
    check: async (client) => {
      await call(client, 'create_scenario', SANDBOX);
      for (const [ticks, advanced, tick] of [[0, 2, 2], [3, 5, 7]]) {
        const { json } = await call(client, 'run_command', { command: 'advance 2', ticks });
        assert.equal(json.status.tick, tick, `ticks ${ticks}`);
        assert.equal(json.ticksAdvanced, advanced, `ticks ${ticks}`);
      }
    },
  },
  {
    name: 'help upgrade says what its example costs on the start-up world, which has no points to spend',
    check: async (client) => {
      await call(client, 'reset', { seed: START_UP_SEED });
      const help = (await call(client, 'run_command', { command: 'help upgrade', ticks: 0 })).json;
      assert.equal(help.status.observationPoints, 0);
      const example = help.terminal.body.match(/^example: upgrade buy (\S+)$/m)[1];
      assert.match(help.terminal.body, /observation points/);
      const cost = help.terminal.body.match(new RegExp(`\\b${example} (\\d+)\\b`));
      assert.ok(cost, `help upgrade names no cost for ${example}: ${help.terminal.body}`);
      assert.equal(Number(cost[1]), 60);
    },
  },
  {
    name: 'every seed in an answer is also written as a string that JavaScript reads exactly',
    check: async (client) => {
      const startUp = (await call(client, 'reset', { seed: START_UP_SEED })).json;
      assert.equal(startUp.seedText, START_UP_SEED);
      assert.deepEqual(startUp.colonies.map((c) => c.seedText), [START_UP_SEED]);
      // What a client read is what builds the same world again.
      const again = (await call(client, 'reset', { seed: startUp.seedText })).json;
      assert.equal(again.stateHash, startUp.stateHash);
      const created = (
        await call(client, 'create_scenario', {
          world_seed: '18446744073709551615',
          mode: 'sandbox',
          rivals: [{ id: 2, seed: '9007199254740993', nest_site: { x: 480, y: 40 } }],
        })
      ).json;
      assert.equal(created.seedText, '18446744073709551615');
      assert.deepEqual(created.colonies.map((c) => c.seedText), ['18446744073709551615', '9007199254740993']);
      assert.deepEqual((await call(client, 'colonies')).json.colonies.map((c) => c.seedText), [
        '18446744073709551615',
        '9007199254740993',
      ]);
      assert.equal((await call(client, 'performance_profile', { ticks: 1 })).json.seedText, '18446744073709551615');
    },
  },
  {
    name: 'a save that applies a queued food says the world decides it at its next tick, which tells the refusal',
    check: async (client) => {
      await call(client, 'create_scenario', SANDBOX);
      const queued = (await call(client, 'run_command', { command: 'food 553,311', ticks: 0 })).json;
      const sequence = queued.terminal.queued.sequence;
      const saved = (await call(client, 'save', { name: 'undecided' })).json;
      assert.deepEqual(saved.appliedResults, [{ code: 'Applied', message: 'food placement queued', sequence }]);
      assert.equal(saved.terminal.title, 'Save stored');
      assert.equal(
        saved.terminal.body,
        'named save `undecided` written atomically to disk\n' +
          "Queued world commands (food placements, dig markings) are decided at the world's next tick: " +
          'a refusal comes with the call that ticks it, not with this save.',
      );
      const stepped = (await call(client, 'step', { ticks: 1 })).json;
      assert.deepEqual(stepped.appliedResults, [{ code: 'RejectedInvalidPlacement', message: FOOD_REFUSED, sequence }]);
      // A save with nothing undecided says nothing of it.
      assert.equal(
        (await call(client, 'save', { name: 'decided' })).json.terminal.body,
        'named save `decided` written atomically to disk',
      );
    },
  },
];

describe('honest answers, third pass, through the MCP SDK client', { timeout: 600_000 }, () => {
  let client;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  for (const c of HONEST_CASES) test(c.name, () => c.check(client));
});

// The fourth pass: a tile a rival colony dug, a command still in the queue and a failed call that
// ticked, each answered falsely (or not at all) before its mending. Every case starts its own world.
// The README's three-colony site of the fourth pass: colony 2 digs about its nest at x 120.
const THREE_COLONIES = {
  world_seed: 33,
  mode: 'sandbox',
  rivals: [
    { id: 2, seed: 8, nest_site: { x: 120, y: 40 } },
    { id: 3, seed: 12, nest_site: { x: 430, y: 40 } },
  ],
};
const SOIL = new Set(['Topsoil', 'Subsoil', 'Clay', 'Sand']);
const fromColony = (colony, record) =>
  `\nfrom colony ${colony}'s history: \`colony switch ${colony}\` before \`explain ${record}\``;
const FOURTH_PASS_CASES = [
  {
    name: 'a tile a rival colony dug is answered from its history, which says whose it is',
    check: async (client) => {
      await call(client, 'create_scenario', THREE_COLONIES);
      const ground = async () => {
        const tiles = new Map();
        for (let y = 25; y <= 50; y++) {
          for (let x = 105; x <= 150; x++) tiles.set(`${x},${y}`, (await call(client, 'inspect_tile', { x, y })).json.material);
        }
        return tiles;
      };
      const before = await ground();
      await call(client, 'step', { ticks: 10_000 });
      const after = await ground();
      const dug = [...after].filter(([at, m]) => m === 'Tunnel' && SOIL.has(before.get(at))).map(([at]) => at);
      assert.ok(dug.length >= 5, `only ${dug.length} tiles dug`);
      const why = async (line) => (await call(client, 'run_command', { command: line, ticks: 0 })).json.terminal;
      const rival = new Map();
      assert.equal((await why('colony switch 2')).severity, 'Success');
      for (const at of dug) rival.set(at, await why(`why tile ${at}`));
      assert.equal((await why('colony switch 1')).severity, 'Success');
      let fromRival = 0;
      for (const at of dug) {
        const theirs = rival.get(at);
        assert.equal(theirs.severity, 'Success', `colony 2 names no record of ${at}`);
        const ours = await why(`why tile ${at}`);
        // Colony 1's own history, when it names the tile, still answers first.
        assert.equal(ours.severity, 'Success', `${at}: ${ours.title} / ${ours.body}`);
        if (!ours.body.includes('\nfrom colony ')) continue;
        fromRival += 1;
        const record = theirs.body.match(/^record #(\d+) - /)[1];
        assert.deepEqual(ours, { ...theirs, body: theirs.body + fromColony(2, record) }, at);
      }
      assert.ok(fromRival >= 5, `only ${fromRival} of ${dug.length} dug tiles answered from colony 2's history`);
      // What the card says to do explains that very record.
      const [at] = dug;
      const record = rival.get(at).body.match(/^record #(\d+) - /)[1];
      await why('colony switch 2');
      const explained = await why(`explain ${record}`);
      assert.equal(explained.title, `Causal tree ${record}`);
      assert.ok(explained.body.startsWith(`#${record} `), explained.body);
    },
  },
  {
    name: "another colony's ant is not answered for, but the card says which colony's history names it",
    check: async (client) => {
      await call(client, 'create_scenario', THREE_COLONIES);
      const run = async (command, ticks = 0) => (await call(client, 'run_command', { command, ticks })).json;
      // Colony 2's forager 2:1, carried into colony 3's nest, dies there; colony 1's 2:1 lives on.
      await run('colony switch 2');
      assert.equal((await run('relocate ant 2:1 430,40', 1)).terminal.severity, 'Success');
      await call(client, 'step', { ticks: 500 });
      const { events } = (await call(client, 'snapshot', { max_ants: 0 })).json;
      assert.ok(
        events.some((e) => e.kind === 'AntDied' && e.colonyId === 2 && e.subject.raw === 2 * 2 ** 32 + 1),
        JSON.stringify(events.map((e) => [e.colonyId, e.text])),
      );
      const theirs = (await run('why ant 2:1 death')).terminal;
      assert.equal(theirs.title, 'Why Death');
      await run('colony switch 1');
      assert.deepEqual(cardOf(await run('why ant 2:1 death')), {
        title: 'History unavailable',
        severity: 'Warning',
        body:
          'no retained causal record matches that subject and time\n' +
          "colony 2's history has one for its own ant or brood of that id: `colony switch 2` to read it",
      });
      // What the card says to do answers it.
      await run('colony switch 2');
      assert.deepEqual(cardOf(await run('why ant 2:1 death')), cardOf({ terminal: theirs }));
    },
  },
  {
    name: 'a command still in the queue is told as queued, naming the command and who decides it',
    check: async (client) => {
      await call(client, 'create_scenario', SANDBOX);
      const waits = (verb, sequence) =>
        new RegExp(`^record #\\d+ - the \`${verb}\` command of sequence ${sequence} waits: the world decides it at its next tick$`);
      const cases = [
        { line: 'food 300,7', why: 'why tile 300,7', verb: 'food' },
        { line: 'mark excavate rect 300,1 301,2', why: 'why tile 300,1', verb: 'mark' },
      ];
      for (const c of cases) {
        const queued = (await call(client, 'run_command', { command: c.line, ticks: 0 })).json.terminal.queued;
        const why = (await call(client, 'run_command', { command: c.why, ticks: 0 })).json.terminal;
        assert.equal(why.title, 'Why Command queued', c.line);
        assert.match(why.body, waits(c.verb, queued.sequence), c.line);
      }
      // Once the world has ticked, the food's why tells what the world did with it.
      await call(client, 'step', { ticks: 1 });
      const placed = (await call(client, 'run_command', { command: 'why tile 300,7', ticks: 0 })).json.terminal;
      assert.equal(placed.title, 'Why Object appeared');
    },
  },
  {
    name: 'a failed call that ticked says so, whatever its severity',
    check: async (client) => {
      await call(client, 'create_scenario', SANDBOX);
      for (const ticks of [1, 5]) {
        const before = (await call(client, 'colony_status')).json.tick;
        const { json, isError } = await call(client, 'run_command', { command: 'load "nosuch"', ticks });
        assert.equal(isError, true);
        assert.equal(json.status.tick, before + ticks);
        assert.deepEqual(cardOf(json), {
          title: 'Load unavailable',
          severity: 'Warning',
          body: `named save \`nosuch\` does not exist\nThis call still advanced the world ${ticksWord(ticks)}.`,
        });
      }
    },
  },
];

describe('honest answers, fourth pass, through the MCP SDK client', { timeout: 600_000 }, () => {
  let client;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  for (const c of FOURTH_PASS_CASES) test(c.name, () => c.check(client));
});

// The fifth pass: a command's why said it waited after the world had decided it, for a marking
// the world took, which files no newer record about its tiles. Each verb the help names that
// queues a command `why` can be asked about, on a fresh world: its why before the step that
// applies it, and after one more call with one tick. `after` is what the Sandbox world's answer
// tells once it ticked; `world` marks the commands handed to the world, which a served Real
// world, never ticking, leaves waiting.
const WHY_VERBS = [
  {
    line: 'food 100,7',
    why: 'why tile 100,7',
    world: true,
    after: { title: 'Why Object appeared', body: /^record #\d+ - item kind: plant matter resource; / },
  },
  {
    line: 'food 553,311',
    why: 'why tile 553,311',
    world: true,
    after: { title: 'Why Action', body: /^record #\d+ - authored event: food placement was rejected$/ },
  },
  {
    line: 'mark excavate rect 360,30 361,31',
    why: 'why tile 361,31',
    world: true,
    after: {
      title: 'Why Command applied',
      body: /^record #\d+ - result: handed to the world for its next tick; dig mark waits: no open tile lies beside it yet$/,
    },
  },
  {
    line: 'mark excavate rect 353,29 353,29',
    why: 'why tile 353,29',
    world: true,
    after: { title: 'Why Command rejected', body: /^record #\d+ - result: rejected$/ },
  },
  {
    line: 'mark excavate rect 300,1 301,2',
    why: 'why tile 301,2',
    after: {
      title: 'Why Command rejected',
      body: /^record #\d+ - result: rejected; dig mark left out: builders never dig rows 0-23$/,
    },
  },
  {
    line: 'tile tunnel 360,30',
    why: 'why tile 360,30',
    after: { title: 'Why Command applied', body: /^record #\d+ - result: applied$/ },
  },
  {
    line: 'introduce predator ground-beetle 100,7',
    why: 'why tile 100,7',
    after: { title: 'Why Colony milestone', body: /^record #\d+ - authored event: the first predator arrived$/ },
  },
  {
    line: 'introduce hazard 100,7 50',
    why: 'why tile 100,7',
    after: { title: 'Why Command applied', body: /^record #\d+ - result: applied$/ },
  },
  {
    line: 'introduce disease ant 2:1',
    why: 'why ant 2:1',
    after: { title: 'Why Command applied', body: /^record #\d+ - result: applied$/ },
  },
  {
    line: 'relocate ant 2:1 300,200',
    why: 'why ant 2:1',
    after: { title: 'Why Command rejected', body: /^record #\d+ - result: rejected$/ },
  },
  {
    line: 'follow ant 2:1',
    why: 'why ant 2:1',
    after: { title: 'Why Command applied', body: /^record #\d+ - result: applied$/ },
  },
  {
    line: 'upgrade place feeder 100,7',
    why: 'why tile 100,7',
    after: { title: 'Why Command rejected', body: /^record #\d+ - result: rejected$/ },
  },
];

describe('honest answers, fifth pass, through the MCP SDK client', { timeout: 600_000 }, () => {
  let client;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  test('a command’s why says it waits only while it waits, before and after one tick, Sandbox and Real', async () => {
    const verb = (line) => line.split(' ')[0];
    const waits = (line) =>
      new RegExp(`^record #\\d+ - the \`${verb(line)}\` command of sequence 1 waits: the world decides it at its next tick$`);
    const why = async (line) => (await call(client, 'run_command', { command: line, ticks: 0 })).json.terminal;
    const expectWaits = (card, c, label) => {
      assert.equal(card.title, 'Why Command queued', label);
      assert.match(card.body, waits(c.line), label);
    };
    for (const c of WHY_VERBS) {
      // Sandbox: the queue holds the command, then the step applies it and the world ticks.
      await call(client, 'create_scenario', SANDBOX);
      await call(client, 'run_command', { command: c.line, ticks: 0 });
      expectWaits(await why(c.why), c, `${c.line}, Sandbox, queued`);
      await call(client, 'run_command', { command: 'status', ticks: 1 });
      const decided = await why(c.why);
      assert.equal(decided.title, c.after.title, `${c.line}, Sandbox, a tick later: ${decided.body}`);
      assert.match(decided.body, c.after.body, `${c.line}, Sandbox, a tick later`);

      // A served Real world applies the queue at once and never ticks: a command handed to the
      // world waits however many calls follow, and no other command ever does.
      await call(client, 'create_scenario', REAL);
      await call(client, 'run_command', { command: c.line, ticks: 0 });
      for (const when of ['applied', 'a call with ticks 1 later']) {
        const card = await why(c.why);
        const label = `${c.line}, Real, ${when}`;
        if (c.world) {
          expectWaits(card, c, label);
        } else {
          assert.notEqual(card.title, 'Why Command queued', label);
          assert.doesNotMatch(card.body, / waits: /, label);
        }
        await call(client, 'run_command', { command: 'status', ticks: 1 });
      }
    }
  });

  test('a command a save applied waits for the world in the loaded world too, until it ticks', async () => {
    const dir = freshDir();
    const first = await connect({ args: ['--save-dir', dir] });
    const why = async (c, line) => (await call(c, 'run_command', { command: line, ticks: 0 })).json.terminal;
    const waiting = (sequence) => ({
      title: 'Why Command queued',
      body: `the \`mark\` command of sequence ${sequence} waits: the world decides it at its next tick`,
    });
    const read = (card) => ({ title: card.title, body: card.body.replace(/^record #\d+ - /, '') });
    let sequence;
    try {
      await call(first, 'create_scenario', SANDBOX);
      const queued = (await call(first, 'run_command', { command: 'mark excavate rect 360,30 361,31', ticks: 0 })).json;
      sequence = queued.terminal.queued.sequence;
      await call(first, 'save', { name: 'marked' });
      assert.deepEqual(read(await why(first, 'why tile 361,31')), waiting(sequence));
    } finally {
      await first.close();
    }
    const second = await connect({ args: ['--save-dir', dir] });
    try {
      assert.equal((await call(second, 'load', { name: 'marked' })).json.terminal.title, 'Save loaded');
      assert.deepEqual(read(await why(second, 'why tile 361,31')), waiting(sequence));
      await call(second, 'step', { ticks: 1 });
      assert.deepEqual(read(await why(second, 'why tile 361,31')), {
        title: 'Why Command applied',
        body: 'result: handed to the world for its next tick; dig mark waits: no open tile lies beside it yet',
      });
    } finally {
      await second.close();
    }
  });
});

// The sixth pass: a marking was answered as taken where its builders would never dig it (beyond
// the colony's line, in the surface band, on walls no dig may take now), a cleared mark still
// answered as the mark, and a fresh Real world numbered its first command before its own first
// records. The lived-in site is the fourth pass's after 20,000 ticks: colony 1 nests at x 171,
// between colony 2 at x 120 and colony 3 at x 430, and digs columns 146-300 alone.
const GROUND = 'colony 1 digs only its own ground, columns 146-300';
const HANDED = 'result: handed to the world for its next tick';
const MARKINGS = [
  {
    name: "wholly beyond the line, five tiles from colony 2's nest",
    line: 'mark excavate rect 125,38 125,38',
    result: {
      code: 'RejectedInvalidPlacement',
      message: `dig marking rejected: the rectangle lies in another colony's ground; ${GROUND}`,
    },
    why: {
      '125,38': {
        title: 'Why Command rejected',
        body: `result: rejected; dig mark left out: the tile lies in another colony's ground; ${GROUND}`,
      },
    },
  },
  {
    name: 'straddling the line: its own side marked, the rest left out',
    line: 'mark excavate rect 140,40 150,44',
    result: {
      code: 'Applied',
      message:
        `dig marking queued; left out: 30 tiles in another colony's ground (${GROUND}); ` +
        'of its 25 walls, 0 may be dug now and 25 wait: 25 with no open tile beside them yet',
    },
    why: {
      '141,42': {
        title: 'Why Command rejected',
        body: `result: rejected; dig mark left out: the tile lies in another colony's ground; ${GROUND}`,
      },
      '148,42': { title: 'Why Command applied', body: `${HANDED}; dig mark waits: no open tile lies beside it yet` },
    },
  },
  {
    name: 'topsoil in the surface band, which no builder digs',
    line: 'mark excavate rect 171,20 173,22',
    result: { code: 'RejectedInvalidPlacement', message: SURFACE_BAND_REFUSED },
    why: {
      '172,21': { title: 'Why Command rejected', body: 'result: rejected; dig mark left out: builders never dig rows 0-23' },
    },
  },
  {
    name: "the pillars of the nest chamber, each the last foothold of the tiles round it",
    line: 'mark excavate rect 173,39 173,42',
    result: {
      code: 'Applied',
      message:
        'dig marking queued; of its 4 walls, 0 may be dug now and 4 wait: ' +
        '4 whose dig would leave an open tile without a foothold',
    },
    why: {
      '173,40': {
        title: 'Why Command applied',
        body: `${HANDED}; dig mark waits: its dig would leave an open tile without a foothold`,
      },
    },
    kept: ['173,39', '173,40', '173,41', '173,42'],
  },
  {
    name: 'the ceiling of a gallery east of the chamber, every wall one a dig may take',
    line: 'mark excavate rect 181,36 184,36',
    result: { code: 'Applied', message: 'dig marking queued' },
    why: { '182,36': { title: 'Why Command applied', body: HANDED } },
    dug: ['181,36', '182,36', '183,36', '184,36'],
  },
];
const SIXTH_PASS_SITE_TICKS = 20_000;
const OPEN = new Set(['Tunnel', 'Chamber', 'Air']);

// The sanitizer build takes minutes over the 25,000 ticks of the lived-in site.
describe('honest answers, sixth pass, through the MCP SDK client', { timeout: 1_200_000 }, () => {
  let client;

  before(async () => {
    client = await connect();
  });

  after(async () => {
    await client.close();
  });

  const why = async (tile) => {
    const card = (await call(client, 'run_command', { command: `why tile ${tile}`, ticks: 0 })).json.terminal;
    return { title: card.title, body: card.body.replace(/^record #\d+ - /, '') };
  };
  const material = async (tile) => {
    const [x, y] = tile.split(',').map(Number);
    return (await call(client, 'inspect_tile', { x, y })).json.material;
  };

  test('a marking says which of its walls the builders will dig, and a clearing what it cleared', async () => {
    await call(client, 'create_scenario', THREE_COLONIES);
    for (let t = 0; t < SIXTH_PASS_SITE_TICKS; t += 10_000) await call(client, 'step', { ticks: 10_000 });
    for (const m of MARKINGS) {
      const { json } = await call(client, 'run_command', { command: m.line, ticks: 1 });
      const sequence = json.terminal.queued.sequence;
      assert.deepEqual(json.appliedResults, [{ ...m.result, sequence }], m.name);
      // The card tells what the result tells: a refusal as refused, a marking taken in part or of
      // walls that wait with what it left out and why they wait.
      const card =
        m.result.code === 'Applied'
          ? {
              title: 'Command queued',
              severity: 'Success',
              body: 'queued for the next simulation tick' + (m.result.message === 'dig marking queued' ? '' : `\n${m.result.message}`),
            }
          : refusedCard(m.line, m.result.message, 1);
      assert.deepEqual(cardOf(json), card, m.name);
      for (const [tile, expected] of Object.entries(m.why)) assert.deepEqual(await why(tile), expected, `${m.name}: ${tile}`);
    }
    for (let t = 0; t < 5_000; t += 1_000) await call(client, 'step', { ticks: 1_000 });
    for (const m of MARKINGS) {
      for (const tile of m.kept ?? []) assert.ok(!OPEN.has(await material(tile)), `${m.name}: ${tile} was dug`);
      if (!m.dug) continue;
      const opened = [];
      for (const tile of m.dug) if (OPEN.has(await material(tile))) opened.push(tile);
      assert.ok(opened.length >= 2, `${m.name}: only ${opened.join(' ')} opened in 5,000 ticks`);
    }

    // The clearing names every wall it cleared, so their why tells so.
    const cleared = (await call(client, 'run_command', { command: 'mark clear', ticks: 1 })).json;
    assert.deepEqual(cleared.appliedResults.map((r) => r.message), ['dig-mark clearing queued']);
    for (const tile of ['173,40', '148,42']) {
      assert.deepEqual(await why(tile), { title: 'Why Command applied', body: 'result: applied; dig mark cleared' }, tile);
    }
  });

  test("in a fresh Real world the first command's why names the command, and record 1 is the world's", async () => {
    const lines = [
      { line: 'food 300,7', title: 'Why Command queued' },
      { line: 'introduce hazard 300,7 50', title: 'Why Command applied' },
      { line: 'upgrade place feeder 300,7', title: 'Why Command rejected' },
    ];
    for (const c of lines) {
      await call(client, 'create_scenario', REAL);
      await call(client, 'run_command', { command: c.line, ticks: 0 });
      const card = (await call(client, 'run_command', { command: 'why tile 300,7', ticks: 0 })).json.terminal;
      assert.equal(card.title, c.title, `${c.line}: ${card.body}`);
      const record = card.body.match(/^record #(\d+) - /)[1];
      const explained = (await call(client, 'run_command', { command: `explain ${record}`, ticks: 0 })).json.terminal;
      assert.match(explained.body, new RegExp(`^#${record} Command `), c.line);
      // The world's records from before its first tick come first.
      const first = (await call(client, 'run_command', { command: 'explain 1', ticks: 0 })).json.terminal;
      assert.equal(first.title, 'Causal tree 1', c.line);
      assert.match(first.body, /^#1 /, c.line);
      assert.doesNotMatch(first.body.split('\n')[0], / Command /, c.line);
      assert.ok(Number(record) > 1, c.line);
    }
  });
});
