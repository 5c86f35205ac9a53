// Status line, bar and main button: the decision table, the click rules and the banner.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openFake, state, push, text, visible, GiB, MiB, en } from './helpers.mjs';

let b, pg;
before(async () => {
  b = await launch();
  pg = await openFake(b);
});
after(async () => { assert.deepEqual(pg.errors, []); await b.close(); });

async function shown(page) {
  return page.evaluate(() => {
    const btn = document.getElementById('mainBtn');
    const trk = document.getElementById('trk');
    return {
      status: document.getElementById('status').textContent,
      pct: document.getElementById('pct').textContent,
      detail: document.getElementById('detail').textContent,
      bold: [...document.querySelectorAll('#detail b')].map((x) => x.textContent),
      label: document.getElementById('mainTxt').textContent,
      icon: btn.dataset.icon,
      dis: btn.disabled,
      alt: btn.classList.contains('alt'),
      glow: btn.classList.contains('glow'),
      run: trk.classList.contains('run'),
      full: trk.classList.contains('full'),
      width: parseFloat(document.getElementById('fill').style.width),
    };
  });
}

const dl = { phase: 'download', done: 1.5 * GiB, total: 3 * GiB, speed: 5 * MiB, eta: 61, files_done: 3, files_total: 9, version: '1.3.0' };

// [name, state overrides, expected subset]
const ROWS = [
  ['1 self-update wins over a running download', { self_pct: 42, busy: true, progress: dl },
    { status: 'Updating the launcher… 42%', pct: '42%', label: en('btn_checking'), icon: 'wait', dis: true, run: true, width: 42 }],
  ['2 scan', { busy: true, progress: { phase: 'scan', done: 50, total: 200, files_done: 3, files_total: 10 } },
    { status: en('st_scan'), pct: '25%', detail: '3 / 10 files', label: en('btn_pause'), icon: 'pause', alt: true, run: true, dis: false, glow: false }],
  ['3 download with speed and time left', { busy: true, progress: dl },
    { status: 'Downloading v1.3.0', pct: '50%', detail: '1.50 GB / 3.00 GB · 5 MB/s · 1m 01s left', bold: ['1.50 GB'], label: en('btn_pause'), alt: true, run: true, width: 50 }],
  ['3 download without version, speed or estimate; 99.9 % shows 99', { busy: true, progress: { phase: 'download', done: 999, total: 1000, eta: -1 } },
    { status: 'Downloading ', pct: '99%', detail: '999 B / 1000 B', run: true }],
  ['3 download with unknown total', { busy: true, progress: { phase: 'download', done: 10, total: 0 } },
    { pct: '0%', width: 0 }],
  ['4 finish', { busy: true, progress: { phase: 'finish', done: 5, total: 9 } },
    { status: en('st_finish'), pct: '', label: en('btn_pause'), alt: true, run: true, width: 100, full: false }],
  ['5 busy in another phase', { busy: true, progress: { phase: 'idle' } },
    { status: en('st_checking'), pct: '', label: en('btn_checking'), icon: 'wait', dis: true, run: true, glow: false }],
  ['6 error with a network cause', { progress: { phase: 'error', error: 'HTTP 503: service unavailable', done: 1, total: 4 } },
    { status: en('err_net'), pct: '', label: en('btn_retry'), icon: 'retry', dis: false, run: false, width: 25 }],
  ['7 paused with bytes', { installed: '', partial: true, progress: { phase: 'paused', done: GiB, total: 4 * GiB } },
    { status: 'Paused · 1.00 GB downloaded', label: en('btn_resume'), icon: 'down', glow: true, run: false, pct: '' }],
  ['7 stored partial with nothing downloaded this session', { installed: '', partial: true },
    { status: 'Paused', label: en('btn_resume'), glow: true }],
  ['8 game running', { game_running: true },
    { status: en('st_playing'), label: en('btn_playing'), icon: 'play', dis: true, glow: false, full: true, run: false }],
  ['9 offline, nothing installed, refreshing', { online: false, installed: '', checking: true },
    { status: en('st_checking'), label: en('btn_checking'), icon: 'wait', dis: true, run: false }],
  ['9 offline, nothing installed', { online: false, installed: '' },
    { status: en('st_offline'), label: en('btn_retry'), icon: 'retry', dis: false, glow: false }],
  ['10 not installed', { installed: '' },
    { status: en('st_not_installed'), detail: '3.00 GB · Windows 10 / 11 (64-bit)', bold: ['3.00 GB'], label: en('btn_install'), icon: 'down', glow: true, full: false, width: 0 }],
  ['10 not installed, no manifest yet', { installed: '', dl_total: 0 },
    { detail: '', label: en('btn_install') }],
  ['11 update available', { latest: '1.3.0' },
    { status: 'Update v1.3.0 available', label: en('btn_update'), icon: 'down', glow: true, width: 0, full: false }],
  ['12 ready', {},
    { status: 'Ready to play · v1.2.0', detail: 'Launcher 1.0.5', label: en('btn_play'), icon: 'play', glow: true, full: true, pct: '' }],
  ['12 ready, offline', { online: false, latest: '' },
    { status: en('st_offline'), label: en('btn_play'), full: true }],
  ['12 ready after a repair', { progress: { phase: 'done', repair: true, fixed: 3 } },
    { detail: 'All files verified · 3 repaired' }],
];

test('status table, row by row', async () => {
  for (const [name, over, want] of ROWS) {
    await push(pg.page, state(over));
    const got = await shown(pg.page);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(got[k], v, `${name}: ${k}`);
  }
});

test('a light progress push redraws without a full state', async () => {
  await push(pg.page, state({ busy: true, progress: dl }));
  await pg.page.evaluate(() => window.onProgress({ phase: 'download', done: 3 * 1024 ** 3 * 0.75, total: 3 * 1024 ** 3, speed: 0, eta: 3600, version: '1.3.0' }));
  const got = await shown(pg.page);
  assert.equal(got.pct, '75%');
  assert.equal(got.detail, '2.25 GB / 3.00 GB · 1h 0m left');
});

// WebKit drops a click whose pressed node left the document before the release; the press
// target must survive progress redraws (Chromium alone would deliver the click anyway).
test('a click pressed on the icon still arrives when progress redraws the button in between', async () => {
  await push(pg.page, state({ busy: true, progress: dl }));
  await pg.clear();
  await pg.page.evaluate(() => document.addEventListener('mousedown', (e) => { window.__pressed = e.target; }, { once: true }));
  // On the left bar of the pause sign, not the gap between the bars.
  const box = await pg.page.locator('#mainIc').boundingBox();
  await pg.page.mouse.move(box.x + box.width * 0.35, box.y + box.height / 2);
  await pg.page.mouse.down();
  for (const done of [1.6, 1.7]) {
    await pg.page.evaluate((d) => window.onProgress({ phase: 'download', done: d * 1024 ** 3, total: 3 * 1024 ** 3, speed: 0, eta: 60, version: '1.3.0' }), done);
  }
  assert.ok(await pg.page.evaluate(() => window.__pressed.isConnected && window.__pressed.tagName === 'path'));
  await pg.page.mouse.up();
  assert.equal((await pg.calls('goPause')).length, 1);
});

// [name, state overrides, expected native call or dialog]
const CLICKS = [
  ['pause a running download', { busy: true, progress: dl }, { call: 'goPause' }],
  ['retry an error of an installed game', { progress: { phase: 'error', error: 'x' } }, { call: 'goResume' }],
  ['error before anything was installed asks for a folder', { installed: '', progress: { phase: 'error', error: 'bad-dir' } }, { dialog: 'mInstall' }],
  ['resume a paused first install', { installed: '', progress: { phase: 'paused', done: 5, total: 9 } }, { call: 'goResume' }],
  ['resume a stored partial download', { installed: '', partial: true }, { call: 'goResume' }],
  ['offline with nothing installed refreshes', { installed: '', online: false }, { call: 'goRefresh' }],
  ['first run opens the language step', { installed: '', setup_done: false }, { dialog: 'mSetup' }],
  ['nothing installed opens the install dialog', { installed: '' }, { dialog: 'mInstall' }],
  ['update runs a normal install', { latest: '1.3.0' }, { call: 'goResume' }],
  ['ready plays', {}, { call: 'goPlay' }],
];

test('main button click rules', async () => {
  const { page } = pg;
  for (const [name, over, want] of CLICKS) {
    await page.evaluate(() => document.querySelectorAll('.modal').forEach((m) => { m.hidden = true; }));
    await push(page, state(over));
    await pg.clear();
    await page.click('#mainBtn');
    const names = await page.evaluate(() => window.__calls.map((c) => c[0]));
    if (want.call) assert.deepEqual(names, [want.call], name);
    else {
      assert.ok(await visible(page, want.dialog), name);
      assert.ok(!names.some((n) => ['goPlay', 'goResume', 'goRefresh', 'goPause'].includes(n)), name);
    }
  }
  await page.evaluate(() => document.querySelectorAll('.modal').forEach((m) => { m.hidden = true; }));
});

test('banner: maintenance first unless a run is active, outside text stays text', async () => {
  const { page } = pg;
  const banner = async () => ({ on: await visible(page, 'notice'), text: await text(page, '#notice'), html: await page.locator('#notice').innerHTML() });
  await push(page, state({ maint: true, notice: 'Double XP weekend' }));
  assert.deepEqual(await banner(), { on: true, text: en('maint'), html: en('maint') });
  await push(page, state({ maint: true, busy: true, notice: '<i>Double</i> XP' }));
  const b2 = await banner();
  assert.equal(b2.text, '<i>Double</i> XP');
  assert.equal(await page.locator('#notice i').count(), 0);
  await push(page, state({ maint: true, busy: true }));
  assert.equal((await banner()).on, false);
  await push(page, state({}));
  assert.equal((await banner()).on, false);
});

test('window controls and fitting', async () => {
  const { page } = pg;
  await push(page, state({}));
  await pg.clear();
  await page.mouse.move(700, 30);
  await page.mouse.down();
  await page.mouse.up();
  await page.click('#tb [data-soc="discord"]');
  await page.click('#bMin');
  await page.click('#bClose');
  const names = await page.evaluate(() => window.__calls.map((c) => c[0]));
  assert.deepEqual(names, ['goDrag', 'goOpen', 'goMin', 'goClose']);

  await page.setViewportSize({ width: 595, height: 600 });
  await page.waitForFunction(() => document.getElementById('app').style.transform === 'scale(0.5)');
  await page.setViewportSize({ width: 1190, height: 730 });
  await page.waitForFunction(() => document.getElementById('app').style.transform === 'scale(1)');
});
