// Every file of the shared JSON parsing corpus sent as request lines: invalid texts
// are answered -32700 (bytes that are not UTF-8 among them), valid texts that are not
// requests -32600, and nothing stops the server from answering the next line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { Session } from './helpers.mjs';

// The corpus lives beside the project (../shared/testdata); ZORVANE_TESTDATA
// points elsewhere when the checkout sits on its own.
const testdata = process.env.ZORVANE_TESTDATA ?? fileURLToPath(new URL('../../../shared/testdata/', import.meta.url));
const corpusDir = testdata.replace(/\/?$/, '/') + 'json-parsing/';
// A checkout without the shared folder skips these cases, loudly, rather than
// failing the whole run.
const present = existsSync(corpusDir);
const skip = present ? false : `JSON corpus not found at ${corpusDir}; set ZORVANE_TESTDATA to the shared testdata folder`;
if (!present) console.error(`json_corpus: ${skip}`);
const files = present
  ? readdirSync(corpusDir)
      .filter((f) => f.endsWith('.json'))
      .sort()
  : [];

const isUtf8 = (bytes) => {
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    return true;
  } catch {
    return false;
  }
};

const corpus = files.map((name) => ({ name, bytes: readFileSync(corpusDir + name) }));
const sentinel = (i) => `{"id":"after-${i}","method":"ping"}`;
const pong = (i) => `{"id":"after-${i}","jsonrpc":"2.0","result":{}}`;

function checkAnswers(name, answers, requestLines) {
  assert.equal(answers.length, requestLines, `${name}: one answer per line`);
  for (const line of answers) {
    const r = JSON.parse(line);
    assert.equal(r.jsonrpc, '2.0', name);
    assert.ok(r.error, `${name}: ${line}`);
    assert.ok([-32700, -32600].includes(r.error.code), `${name}: ${line}`);
    if (r.error.code === -32700) {
      assert.match(r.error.message, /^invalid JSON: .+ at line 1 column \d+$/, name);
      assert.equal(r.id, null, name);
    } else {
      assert.equal(r.error.message, 'request is missing method', name);
    }
  }
  if (requestLines === 1) {
    const code = JSON.parse(answers[0]).error.code;
    if (name.startsWith('n_')) assert.equal(code, -32700, `${name} must be refused as JSON`);
    if (name.startsWith('y_')) assert.equal(code, -32600, `${name} must be read, then refused as a request`);
  }
}

test('the corpus is present', { skip }, () => {
  assert.ok(corpus.length > 300, `found ${corpus.length} files in ${corpusDir}`);
});

test('every file is answered one line each and the server keeps serving', { timeout: 120_000, skip }, async () => {
  const s = new Session();
  let end;
  try {
    let i = 0;
    for (const { name, bytes } of corpus) {
      i += 1;
      s.write(Buffer.concat([bytes, Buffer.from(`\n${sentinel(i)}\n`)]));
      const answers = [];
      for (;;) {
        const line = await s.nextLine();
        assert.notEqual(line, null, `${name}: the server ended`);
        if (line === pong(i)) break;
        answers.push(line);
      }
      // Split on the newline byte: a file that is not UTF-8 has as many lines as its bytes say.
      const requestLines = bytes.toString('latin1').split('\n').length;
      checkAnswers(name, answers, requestLines);
      if (!isUtf8(bytes) && requestLines === 1) {
        assert.equal(JSON.parse(answers[0]).error.code, -32700, `${name}: bytes that are not UTF-8 are no JSON`);
      }
    }
  } finally {
    end = await s.end();
  }
  assert.equal(end.status, 0);
  assert.match(end.stderr, /^zorvane-mcp ready; save_dir=.*\n$/);
});

test('the corpus holds files that are not UTF-8', { skip }, () => {
  assert.ok(corpus.filter((f) => !isUtf8(f.bytes)).length > 0);
});
