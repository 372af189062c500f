// A real MCP client (the SDK's Client over its stdio transport) connects to the server,
// reads the catalogue and calls the tools that answer without a world.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { exe, freshDir, quietEnv } from './helpers.mjs';

const closed = (properties, required) => ({
  type: 'object',
  properties,
  additionalProperties: false,
  ...(required ? { required } : {}),
});
const int = (minimum, maximum) => ({ type: 'integer', minimum, ...(maximum === undefined ? {} : { maximum }) });
const str = (minLength, maxLength) => ({ type: 'string', minLength, maxLength });
const oneOf = (...values) => ({ type: 'string', enum: values });

const EXPECTED_TOOLS = [
  ['scenario_schema', closed({})],
  [
    'create_scenario',
    closed(
      {
        world_seed: int(0),
        mode: {
          ...oneOf('real', 'sandbox'),
          default: 'real',
          description:
            'Real preserves calendar, daylight, weather and 1x time authority; Sandbox opens counterfactual controls.',
        },
        colony_seed: int(0),
        colony_id: int(1, 4294967295),
        start_tick: int(0),
        species: oneOf('lasius_niger'),
        founding_mode: oneOf('claustral', 'established'),
        rivals: {
          type: 'array',
          items: closed(
            {
              id: int(1),
              seed: int(0),
              species: oneOf('lasius_niger'),
              founding_mode: oneOf('claustral', 'established'),
              nest_site: closed({ x: int(0), y: int(0) }, ['x', 'y']),
            },
            ['id', 'seed', 'nest_site'],
          ),
        },
      },
      ['world_seed'],
    ),
  ],
  ['colony_status', closed({})],
  ['colonies', closed({})],
  ['snapshot', closed({ max_ants: int(0, 512) })],
  ['inspect_tile', closed({ x: int(0), y: int(0) }, ['x', 'y'])],
  ['step', closed({ ticks: int(1, 10000) }, ['ticks'])],
  ['performance_metrics', closed({})],
  ['performance_profile', closed({ ticks: int(1, 10000) }, ['ticks'])],
  ['run_command', closed({ command: str(1, 4096), ticks: int(0, 10000) }, ['command'])],
  ['reset', closed({ seed: int(0) }, ['seed'])],
  ['save', closed({ name: str(1, 64) }, ['name'])],
  ['load', closed({ name: str(1, 64) }, ['name'])],
  ['species_registry', closed({})],
];

const SPECIES_REGISTRY_TEXT = `{
  "note": "Candidate species remain unavailable until their complete profile passes the admission gate (see docs/research).",
  "species": [
    {
      "availability": "admitted",
      "brood_reference_temperature_c": 25.0,
      "code": "lasius-niger",
      "display_name": "Black garden ant",
      "egg_development_days": 16.700000762939453,
      "evidence_id": "species-profile-evidence:lasius-niger:v5",
      "id": "lasius_niger",
      "larva_development_days": 10.199999809265137,
      "profile_version": 5,
      "pupa_development_days": 14.5,
      "rejection_reason": null,
      "scientific_name": "Lasius niger"
    }
  ]
}`;

const SCENARIO_SCHEMA_TEXT = `{
  "primary": {
    "foundingModes": [
      "claustral",
      "established"
    ],
    "nestPlacement": "automatic starter chamber only",
    "species": [
      "lasius_niger"
    ]
  },
  "rivals": {
    "allowed": true,
    "automaticIntroduction": false,
    "placement": "explicit nest_site {x,y}; y must equal the starter depth and nests must not overlap or cross surface water"
  },
  "site": {
    "mode": [
      "real",
      "sandbox"
    ],
    "modeDefault": "real",
    "startTick": "sandbox-only u64",
    "worldSeed": "u64"
  }
}`;

describe('the MCP SDK client', { timeout: 60_000 }, () => {
  let client;
  let transport;
  let stderr = '';

  before(async () => {
    transport = new StdioClientTransport({
      command: exe,
      args: ['--save-dir', freshDir()],
      env: quietEnv(),
      stderr: 'pipe',
    });
    transport.stderr.on('data', (b) => {
      stderr += b.toString('utf8');
    });
    client = new Client({ name: 'zorvane-e2e', version: '1.0.0' });
    await client.connect(transport);
  });

  after(async () => {
    await client.close();
  });

  test('connects and learns who the server is', async () => {
    assert.deepEqual(client.getServerVersion(), { name: 'zorvane-native', version: '0.1.2-a' });
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
    assert.equal(
      client.getInstructions(),
      'Use run_command for the exact terminal grammar, then step for deterministic observation.',
    );
    // stderr is a separate pipe: the ready line may trail the first response.
    for (let i = 0; i < 100 && !stderr.includes('\n'); i++) await new Promise((r) => setTimeout(r, 50));
    assert.match(stderr, /^zorvane-mcp ready; save_dir=\S+\n$/);
  });

  test('lists the fourteen tools in order with their exact input schemas', async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(
      tools.map((t) => t.name),
      EXPECTED_TOOLS.map(([name]) => name),
    );
    for (const [i, [name, schema]] of EXPECTED_TOOLS.entries()) {
      assert.deepEqual(tools[i].inputSchema, schema, name);
      assert.equal(typeof tools[i].description, 'string');
    }
    assert.equal(
      tools[4].description,
      'Read the immutable native frame with a bounded ant sample (maximum 512).',
    );
  });

  test('species_registry answers its constant', async () => {
    const result = await client.callTool({ name: 'species_registry', arguments: {} });
    assert.ok(!result.isError);
    assert.deepEqual(result.content, [{ type: 'text', text: SPECIES_REGISTRY_TEXT }]);
  });

  test('scenario_schema answers its constant', async () => {
    const result = await client.callTool({ name: 'scenario_schema' });
    assert.ok(!result.isError);
    assert.deepEqual(result.content, [{ type: 'text', text: SCENARIO_SCHEMA_TEXT }]);
  });

  const faults = [
    ['step', {}, 'ticks must be at least 1'],
    ['step', { ticks: 0 }, 'ticks must be at least 1'],
    ['step', { ticks: -1 }, 'ticks must be a non-negative integer'],
    ['step', { ticks: 2.5 }, 'ticks must be a non-negative integer'],
    ['step', { ticks: '5' }, 'ticks must be a non-negative integer'],
    ['step', { ticks: 10001 }, 'ticks must not exceed 10000'],
    ['performance_profile', { ticks: 0 }, 'ticks must be at least 1'],
    ['snapshot', { max_ants: 10001 }, 'max_ants must not exceed 10000'],
    ['inspect_tile', { x: 1 }, 'inspect_tile requires non-negative integer x and y'],
    ['run_command', {}, 'run_command requires a command string'],
    ['run_command', { command: '' }, 'command must contain 1..4096 bytes'],
    ['run_command', { command: 'x'.repeat(4097) }, 'command must contain 1..4096 bytes'],
    ['run_command', { command: 'help', ticks: 10001 }, 'ticks must not exceed 10000'],
    ['reset', { seed: -1 }, 'reset requires a non-negative integer seed'],
    ['save', { name: 'n'.repeat(65) }, 'save requires a name containing 1..64 bytes'],
    ['load', {}, 'load requires a name containing 1..64 bytes'],
    ['Step', { ticks: 1 }, 'unknown Zorvane MCP tool: Step'],
  ];
  for (const [name, args, text] of faults) {
    test(`${name} ${JSON.stringify(args).slice(0, 40)} is a tool error`, async () => {
      const result = await client.callTool({ name, arguments: args });
      assert.equal(result.isError, true);
      assert.deepEqual(result.content, [{ type: 'text', text }]);
    });
  }

  test('tools that need a world say so once their arguments pass', async () => {
    const calls = [
      ['create_scenario', { world_seed: 7 }],
      ['colony_status', {}],
      ['colonies', {}],
      ['snapshot', { max_ants: 600 }],
      ['inspect_tile', { x: 3, y: 4 }],
      ['step', { ticks: 10000 }],
      ['performance_metrics', {}],
      ['performance_profile', { ticks: 1 }],
      ['run_command', { command: 'c'.repeat(4096), ticks: 0 }],
      ['reset', { seed: 0 }],
      ['save', { name: 'a"b\\c' }],
      ['load', { name: 'n'.repeat(64) }],
    ];
    for (const [name, args] of calls) {
      const result = await client.callTool({ name, arguments: args });
      assert.equal(result.isError, true, name);
      assert.deepEqual(result.content, [{ type: 'text', text: `${name} is not available in this build yet` }]);
    }
  });
});
