// A real MCP client (the SDK's Client over its stdio transport) connects to the server,
// reads the catalogue and calls the tools that answer without a world.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { exe, freshDir, goldenJson, goldenText, quietEnv } from './helpers.mjs';

const TOOLS = goldenJson('tools.json');
// The tool errors whose arguments an SDK client can send as they stand: the others
// (2.0, 1e3, integers past 2^53) are sent as raw lines in raw_protocol.test.mjs.
const TOOL_ERRORS = goldenJson('tool_errors.json').filter(
  ({ arguments: text }) => JSON.stringify(JSON.parse(text)) === text,
);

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

  test('lists the fourteen tools in order with their golden descriptions and input schemas', async () => {
    const { tools } = await client.listTools();
    assert.equal(tools.length, 14);
    assert.deepEqual(
      tools.map((t) => t.name),
      TOOLS.map((t) => t.name),
    );
    for (const [i, tool] of TOOLS.entries()) {
      assert.equal(tools[i].description, tool.description, tool.name);
      assert.deepEqual(tools[i].inputSchema, tool.inputSchema, tool.name);
    }
  });

  test('species_registry answers its constant', async () => {
    const result = await client.callTool({ name: 'species_registry', arguments: {} });
    assert.ok(!result.isError);
    assert.deepEqual(result.content, [{ type: 'text', text: goldenText('species_registry.json') }]);
  });

  test('scenario_schema answers its constant', async () => {
    const result = await client.callTool({ name: 'scenario_schema' });
    assert.ok(!result.isError);
    assert.deepEqual(result.content, [{ type: 'text', text: goldenText('scenario_schema.json') }]);
  });

  for (const { name, tool, arguments: text, error } of TOOL_ERRORS) {
    test(`${name}: a tool error`, async () => {
      const result = await client.callTool({ name: tool, arguments: JSON.parse(text) });
      assert.equal(result.isError, true);
      assert.deepEqual(result.content, [{ type: 'text', text: error }]);
    });
  }
});
