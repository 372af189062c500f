// The MCP SDK client the end-to-end tests drive zorvane-mcp with, and how they read its answers.
//   const client = await connectClient();  const { json } = await callTool(client, 'step', { ticks: 5 });
// Every client starts a server process of its own (on a fresh save directory unless `args` say
// otherwise): close it when the test is done.
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { exe, freshDir, quietEnv } from './helpers.mjs';

// A sanitizer build on a busy machine can take longer over one step call than the SDK's
// one-minute default.
const CALL_TIMEOUT_MS = 600_000;

export async function connectClient({ args = ['--save-dir', freshDir()], env = quietEnv() } = {}) {
  const transport = new StdioClientTransport({ command: exe, args, env, stderr: 'pipe' });
  const client = new Client({ name: 'zorvane-e2e', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

// The text of a tool result and the same text read as JSON, failing on a tool error. A card
// answer that tells a failure comes flagged isError with its whole answer: `isError` says so.
export async function callTool(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args }, undefined, { timeout: CALL_TIMEOUT_MS });
  assert.equal(result.content.length, 1, name);
  assert.equal(result.content[0].type, 'text', name);
  const text = result.content[0].text;
  if (result.isError) {
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      assert.fail(`${name}: ${text}`);
    }
    assert.ok(json.terminal !== undefined, `${name}: ${text}`);
    return { text, json, isError: true };
  }
  return { text, json: JSON.parse(text), isError: false };
}

// The text of a tool error (failing when the call was answered).
export async function toolError(client, name, args) {
  const result = await client.callTool({ name, arguments: args }, undefined, { timeout: CALL_TIMEOUT_MS });
  assert.equal(result.isError, true, `${name} ${JSON.stringify(args)} should have been refused`);
  return result.content[0].text;
}
