// Number, duration and error texts, the text lookup, and the page opened as a plain file (built-in mock).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openMock, text, visible, GiB, MiB, en } from './helpers.mjs';

let b, m;
before(async () => {
  b = await launch();
  m = await openMock(b);
});
after(async () => { assert.deepEqual(m.errors, []); await b.close(); });

const call = (fn, ...args) => m.page.evaluate(([f, a]) => window.eval(f)(...a), [fn, args]);

test('size', async () => {
  const cases = [[0, '0 MB'], [-5, '0 MB'], [undefined, '0 MB'], ['abc', '0 MB'], [1023, '1023 B'], [1024, '1 KB'],
    [1536, '2 KB'], [10 * MiB, '10 MB'], [1.5 * GiB, '1.50 GB'], [5 * 1024 * GiB, '5120.00 GB']];
  for (const [v, want] of cases) assert.equal(await call('size', v), want, `size(${v})`);
});

test('dur', async () => {
  const cases = [[-1, ''], [Infinity, ''], [0, '0s'], [59.4, '59s'], [61, '1m 01s'], [3600, '1h 0m'], [3725, '1h 2m'], [599.6, '10m 00s']];
  for (const [v, want] of cases) assert.equal(await call('dur', v), want, `dur(${v})`);
});

test('errText', async () => {
  const cases = [
    ['', ''], [null, ''],
    ['game-running', en('err_game_running')],
    [`no-space:${5 * GiB}:${GiB}`, 'Not enough disk space: 5.00 GB needed, 1.00 GB free.'],
    ['bad-dir', en('err_write')],
    ['HTTP 404: not found', en('err_net')],
    ['Get "https://cdn": dial tcp 1.2.3.4:443: i/o', en('err_net')],
    ['read: connection reset by peer', en('err_net')],
    ['unexpected eof', en('err_net')],
    ['tls handshake failed', en('err_net')],
    ['HTTP/2 stream error', 'Something went wrong: HTTP/2 stream error'],
    ['unsafe path in manifest: "../x"', 'Something went wrong: unsafe path in manifest: "../x"'],
  ];
  for (const [v, want] of cases) assert.equal(await call('errText', v), want, `errText(${v})`);
});

test('fmt fills in order and keeps one percent sign; tr falls back to English, then the key', async () => {
  assert.equal(await call('fmt', 'st_self', 42), 'Updating the launcher… 42%');
  assert.equal(await call('fmt', 'files', 3, 10), '3 / 10 files');
  await m.page.evaluate(() => { lang = 'de'; TXT.de.btn_ok = ''; delete TXT.de.btn_close; });
  assert.equal(await call('tr', 'btn_ok'), en('btn_ok'));
  assert.equal(await call('tr', 'btn_close'), en('btn_close'));
  assert.equal(await call('tr', 'btn_play'), 'Spielen');
  assert.equal(await call('tr', 'no_such_key'), 'no_such_key');
  await m.page.evaluate(() => { lang = 'en'; });
});

test('opened as a file, the page runs on its mock', async () => {
  const { page } = m;
  assert.equal(await text(page, '#status'), en('st_not_installed'));
  assert.equal(await text(page, '#detail'), '2.00 GB · Windows 10 / 11 (64-bit)');
  assert.ok(await visible(page, 'mSetup'), 'first run starts with the language step');
  assert.equal(await text(page, '#cards'), en('news_empty'));
  const check = await page.evaluate(() => go.CheckDir('E:\\Games'));
  assert.deepEqual(check, { dir: 'E:\\Games', free: 120e9, need: 4.6e9, ok: true, adopt: false });
  assert.equal(await page.evaluate(() => go.Play()), null);
  assert.deepEqual(await page.evaluate(() => go.Social()), {});
});
