// Every transport failure the launcher reports, as its backends word it, reaches the player
// as the page's network message (the texts come from net_error_texts.json, which the native
// tests check against the launcher's own table).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, openMock, root, en } from './helpers.mjs';

const TEXTS = JSON.parse(readFileSync(join(root, 'tests/page/net_error_texts.json'), 'utf8'));

let b, m;
before(async () => {
  b = await launch();
  m = await openMock(b);
});
after(async () => { assert.deepEqual(m.errors, []); await b.close(); });

test('transport errors show the network message', async () => {
  assert.ok(TEXTS.length >= 10);
  for (const t of TEXTS) {
    const shown = await m.page.evaluate((e) => window.eval('errText')(e), t);
    assert.equal(shown, en('err_net'), t);
  }
});

test('an error outside the table is still shown as it is', async () => {
  const shown = await m.page.evaluate((e) => window.eval('errText')(e), 'get https://cdn.test/x: invalid url');
  assert.equal(shown, 'Something went wrong: get https://cdn.test/x: invalid url');
});
