// Install, settings and confirm dialogs, and the rules every dialog shares.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, state, push, text, visible, GiB, en } from './helpers.mjs';

const open = browserSuite();

const held = (page, name) => page.evaluate((n) => window.__held.filter((h) => h.n === n).map((h) => h.args), name);
const settle = (page, name, i, value) => page.evaluate(([n, i, v]) => window.__held.filter((h) => h.n === n)[i].resolve(v), [name, i, value]);

async function dialog(page) {
  return page.evaluate(() => ({
    dir: document.getElementById('instDir').value,
    need: document.getElementById('instNeed').textContent,
    free: document.getElementById('instFree').textContent,
    note: document.getElementById('instNote').textContent,
    warn: document.getElementById('instWarn').hidden ? null : document.getElementById('instWarn').textContent,
    go: !document.getElementById('instGo').disabled,
  }));
}

test('install dialog: only the answer for the folder checked last fills it', async () => {
  const { page } = await open({ st: state({ installed: '' }), hold: ['goCheckDir', 'goPick'] });
  await page.click('#mainBtn');
  assert.ok(await visible(page, 'mInstall'));
  assert.deepEqual(await held(page, 'goCheckDir'), [['D:\\Games\\Ostrel Pyreclash']]);

  // Typing, then pressing Browse: leaving the input commits the typed folder (a second check).
  await page.fill('#instDir', 'E:\\Games');
  await page.click('#instBrowse');
  assert.deepEqual(await held(page, 'goCheckDir'), [['D:\\Games\\Ostrel Pyreclash'], ['E:\\Games']]);
  assert.deepEqual(await held(page, 'goPick'), [['E:\\Games']]);
  await settle(page, 'goPick', 0, 'F:\\Play');
  await page.waitForFunction(() => window.__held.filter((h) => h.n === 'goCheckDir').length === 3);
  assert.equal(await dialog(page).then((d) => d.go), false, 'no install while the folder is unchecked');

  await settle(page, 'goCheckDir', 2, { dir: 'F:\\Play\\Ostrel Pyreclash', free: 200 * GiB, need: 4 * GiB, ok: true, adopt: false });
  await settle(page, 'goCheckDir', 1, { dir: 'E:\\Games\\Ostrel Pyreclash', free: GiB, need: 4 * GiB, ok: false, adopt: true });
  await settle(page, 'goCheckDir', 0, { dir: 'D:\\Games\\Ostrel Pyreclash', free: 0, need: 0, ok: true, adopt: false });
  await page.waitForTimeout(50);
  assert.deepEqual(await dialog(page), {
    dir: 'F:\\Play\\Ostrel Pyreclash', need: '4.00 GB', free: '200.00 GB',
    note: 'Download size about 3.00 GB. You can pause and continue at any time, even after restarting your PC.', warn: null, go: true,
  });
  await page.close();
});

test('install dialog: warnings and facts', async () => {
  const { page } = await open({ st: state({ installed: '' }) });
  const cases = [
    ['refused folder', { dir: 'C:\\Program Files\\Ostrel Pyreclash', free: 0, need: 0, ok: false, adopt: false },
      { warn: en('err_write'), go: false, free: '–', need: '0 MB' }],
    ['too little space', { dir: 'D:\\G', free: GiB, need: 5 * GiB, ok: true, adopt: false },
      { warn: 'Not enough disk space: 5.00 GB needed, 1.00 GB free.', go: false, free: '1.00 GB' }],
    ['free space unknown', { dir: 'D:\\G', free: 0, need: 5 * GiB, ok: true, adopt: false },
      { warn: null, go: true, free: '–', need: '5.00 GB' }],
    ['no manifest held', { dir: 'D:\\G', free: GiB, need: 0, ok: true, adopt: false },
      { warn: null, go: true, need: '0 MB' }],
    ['existing copy adopted', { dir: 'D:\\G', free: 50 * GiB, need: 5 * GiB, ok: true, adopt: true },
      { warn: null, go: true, note: en('inst_adopt') }],
  ];
  for (const [name, answer, want] of cases) {
    await page.evaluate((a) => { window.__results.goCheckDir = a; }, answer);
    await page.evaluate(() => openInstall());
    await page.waitForFunction((d) => document.getElementById('instDir').value === d, answer.dir);
    const got = await dialog(page);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(got[k], v, `${name}: ${k}`);
  }
  // An empty answer changes nothing.
  await page.evaluate(() => { window.__results.goCheckDir = null; });
  const before = await dialog(page);
  await page.fill('#instDir', 'Z:\\other');
  await page.dispatchEvent('#instDir', 'change');
  await page.waitForTimeout(50);
  assert.deepEqual(await dialog(page), { ...before, dir: 'Z:\\other' });
  await page.close();
});

test('install dialog: installing sends the folder; a refused folder brings the dialog back', async () => {
  const { page, calls } = await open({ st: state({ installed: '' }), results: { goInstall: 'bad-dir' } });
  await page.click('#mainBtn');
  await page.waitForFunction(() => !document.getElementById('instGo').disabled);
  await page.click('#instGo');
  assert.deepEqual(await calls('goInstall'), [['D:\\Games\\Ostrel Pyreclash']]);
  await page.waitForFunction(() => !document.getElementById('instWarn').hidden);
  assert.ok(await visible(page, 'mInstall'));
  assert.equal(await text(page, '#instWarn'), en('err_write'));
  assert.equal(await page.isDisabled('#instGo'), true);
  await page.close();
});

test('dialogs close by closer, Escape and overlay, except the first-run step', async () => {
  const { page } = await open({ st: state({ setup_done: false }) });
  assert.ok(await visible(page, 'mSetup'));
  await page.keyboard.press('Escape');
  await page.mouse.click(30, 120);
  assert.ok(await visible(page, 'mSetup'), 'the first-run step stays');

  await page.evaluate(() => { hide('mSetup'); openSettings(); });
  await page.mouse.click(600, 300); // inside the card
  assert.ok(await visible(page, 'mSet'));
  await page.mouse.click(30, 120); // on the overlay
  assert.ok(!(await visible(page, 'mSet')));

  await page.evaluate(() => { openInstall(); openGfx(false); });
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.modal')].filter((m) => !m.hidden).map((m) => m.id)), []);

  await page.evaluate(() => openInstall());
  await page.click('#mInstall [data-close]');
  assert.ok(!(await visible(page, 'mInstall')));

  const prevented = await page.evaluate(() => ['#status', '#instDir', '#setMusic'].map((s) => {
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.querySelector(s).dispatchEvent(ev);
    return ev.defaultPrevented;
  }));
  assert.deepEqual(prevented, [true, false, true]);
  await page.close();
});

test('settings: fill, enablement and actions', async () => {
  const { page, calls, clear } = await open({ st: state({ limit_mbs: 7, close_on_play: true, music_off: true, sfx_off: false }) });
  // [state, repair enabled, uninstall enabled]
  const rows = [
    [{}, true, true],
    [{ installed: '', partial: true }, false, true],
    [{ installed: '' }, false, false],
    [{ busy: true, progress: { phase: 'download' } }, false, false],
    [{ game_running: true }, false, false],
  ];
  for (const [over, rep, uni] of rows) {
    await push(page, state(over));
    await page.evaluate(() => openSettings());
    assert.deepEqual([await page.isEnabled('#setRepair'), await page.isEnabled('#setUninstall')], [rep, uni], JSON.stringify(over));
  }

  await push(page, state({ limit_mbs: 7, close_on_play: true, music_off: true, sfx_off: false }));
  await page.evaluate(() => openSettings());
  const filled = await page.evaluate(() => ({
    dir: document.getElementById('setDir').value,
    ver: document.getElementById('setVer').textContent,
    close: document.getElementById('setClose').checked,
    music: document.getElementById('setMusic').checked,
    sfx: document.getElementById('setSfx').checked,
    limits: [...document.getElementById('setLimit').options].map((o) => o.text),
    limitIndex: document.getElementById('setLimit').selectedIndex,
    langs: [...document.getElementById('setLang').options].map((o) => o.text),
  }));
  assert.deepEqual(filled.limits, ['Unlimited', '1 MB/s', '2 MB/s', '5 MB/s', '10 MB/s', '20 MB/s', '50 MB/s']);
  assert.equal(filled.limitIndex, -1, 'a stored limit outside the list shows no choice');
  assert.deepEqual([filled.dir, filled.ver, filled.close, filled.music, filled.sfx], ['D:\\Games\\Ostrel Pyreclash', '1.0.5', true, false, true]);
  assert.equal(filled.langs[5], 'Bahasa Indonesia (Beta)');
  assert.equal(filled.langs[4], 'Deutsch');

  await clear();
  await page.selectOption('#setLimit', '20');
  await page.click('#setMusic');
  await page.click('#setSfx');
  await page.click('#setClose');
  await page.click('#setSupport');
  await page.click('#setOpen');
  assert.deepEqual(await calls(), [[20], [false, false], [false, true], [false], ['support'], []]);
  assert.deepEqual(await page.evaluate(() => window.__calls.map((c) => c[0])),
    ['goSetLimit', 'goSetSound', 'goSetSound', 'goSetClose', 'goOpen', 'goOpenFolder']);

  // Uninstall asks first; cancelling runs nothing.
  await clear();
  await page.click('#setUninstall');
  assert.ok(await visible(page, 'mAsk'));
  assert.equal(await text(page, '#askText'), en('uninstall_game'));
  await page.click('#mAsk [data-close]');
  assert.deepEqual(await calls('goUninstallGame'), []);
  await page.click('#setUninstall');
  await page.click('#askOk');
  assert.deepEqual(await calls('goUninstallGame'), [[]]);
  assert.ok(!(await visible(page, 'mAsk')) && !(await visible(page, 'mSet')));

  await page.evaluate(() => openSettings());
  await page.click('#setRepair');
  assert.deepEqual(await calls('goRepair'), [[]]);
  assert.ok(!(await visible(page, 'mSet')));
  await page.close();
});

test('confirm dialog keeps line breaks and shows outside text as text', async () => {
  const { page } = await open({});
  await page.evaluate(() => ask('Line one\n<b>two</b>', () => { window.__asked = true; }));
  assert.equal(await text(page, '#askText'), 'Line one\n<b>two</b>');
  assert.equal(await page.locator('#askText b').count(), 0);
  assert.equal(await page.locator('#askText').evaluate((e) => getComputedStyle(e).whiteSpace), 'pre-line');
  await page.click('#askOk');
  assert.equal(await page.evaluate(() => window.__asked), true);
  await page.close();
});
