// First-run language step and the graphics chooser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, state, text, visible, PICS, GFX, TXT, en } from './helpers.mjs';

const open = browserSuite();

const menu = (page) => page.evaluate(() => ['suLangs', 'suLangs2'].map((id) => [...document.getElementById(id).children].map((x) => ({
  code: x.dataset.code, name: x.firstChild.textContent, tag: x.querySelector('.tag')?.textContent || '', on: x.classList.contains('on'), dis: x.disabled,
}))));

const chooser = (page) => page.evaluate(() => ({
  tabs: [...document.querySelectorAll('#gxTabs .gtab')].map((t) => [t.firstChild.textContent, t.lastChild.textContent, t.classList.contains('on')]),
  big: document.getElementById('gxBig').textContent,
  rates: [...document.querySelectorAll('#gxFps .rate')].map((r) => [r.textContent, r.classList.contains('on')]),
  desc: document.getElementById('gxDesc').textContent,
  note: document.getElementById('gxNote').textContent,
  caps: [document.getElementById('gxC1').textContent, document.getElementById('gxC2').textContent],
  go: [document.getElementById('gxGo').textContent, document.getElementById('gxGo').disabled],
  back: document.getElementById('gxBack').textContent,
  why: document.getElementById('gxWhy').textContent,
  step: !document.getElementById('gxStep').hidden,
  pics: [document.getElementById('gxP1').dataset.url, document.getElementById('gxP2').dataset.url],
}));

test('first run: language menu, beta box, then chooser, then the install dialog', async () => {
  const { page, calls } = await open({ st: state({ installed: '', latest: '1.2.0', setup_done: false, gfx: 0, fps: 0, gfx_suggest: 3, rtx: false, gpu: 'AMD Radeon RX 6600', ram_gb: 16 }) });
  assert.ok(await visible(page, 'mSetup'), 'opens at start');
  const [core, ext] = await menu(page);
  assert.deepEqual(core.map((x) => x.code), ['en', 'pt', 'es', 'fr', 'zh-cn', 'zh-tw', 'ja', 'ko']);
  assert.deepEqual(ext.map((x) => [x.code, x.tag, x.dis]),
    [['vi', 'Beta', false], ['th', 'Beta', false], ['id', 'Beta', false], ['de', '', false], ['ar', 'Coming soon', true]]);
  assert.equal(ext[4].name, 'العربية');
  assert.equal(await page.getAttribute('#suLangs2 [data-code="ar"]', 'title'), GFX.en.L.ar_soon);
  assert.ok(core[0].on);
  assert.ok(!(await visible(page, 'suBeta')));

  // A beta language shows the beta box, in that language; German (same group, no flag) hides it.
  await page.click('#suLangs2 [data-code="vi"]');
  assert.ok(await visible(page, 'suBeta'));
  assert.equal(await text(page, '#suBetaT'), GFX.vi.L.beta_title);
  assert.equal(await text(page, '#suBetaW'), TXT.vi.beta_where.replace('{0}', TXT.vi.set_title).replace('{1}', GFX.vi.L.beta_fb));
  assert.equal(await text(page, '#suCore'), GFX.vi.L.core);
  assert.equal(await text(page, '#mainTxt'), TXT.vi.btn_install, 'the whole page switched');
  await page.click('#suLangs2 [data-code="de"]');
  assert.ok(!(await visible(page, 'suBeta')));
  await page.click('#suLangs [data-code="en"]');
  assert.deepEqual(await calls('goSetLang'), [['vi'], ['de'], ['en']]);
  assert.ok((await menu(page))[0][0].on);

  await page.click('#suGo');
  assert.ok(!(await visible(page, 'mSetup')) && await visible(page, 'mGfx'));
  let g = await chooser(page);
  assert.equal(g.step, true);
  assert.deepEqual(g.tabs, [['Low', '-', false], ['Medium', '-', false], ['High', 'Recommended for this device', true], ['DLSS 5', 'BETA', false]]);
  assert.equal(g.big, '60 FPS');
  assert.equal(g.back, en('btn_back'));
  assert.equal(g.go[0], 'Confirm: High');
  assert.equal(g.why, 'Recommended for this device: High – AMD Radeon RX 6600, RAM 16 GB.');

  // Back keeps the choice and returns to step 1; forward again shows it.
  await page.click('#gxTabs .gtab >> nth=0');
  await page.click('#gxBack');
  assert.ok(await visible(page, 'mSetup'));
  await page.click('#suGo');
  g = await chooser(page);
  assert.equal(g.tabs[0][2], true);
  assert.equal(g.big, '30 FPS');

  await page.click('#gxTabs .gtab >> nth=1');
  await page.click('#gxFps .rate >> nth=1');
  await page.click('#gxGo');
  await page.waitForFunction(() => document.getElementById('mGfx').hidden);
  assert.deepEqual(await calls('goSetup'), [['en', 2, 60]]);
  assert.ok(await visible(page, 'mInstall'), 'nothing installed: the install dialog follows');
  assert.deepEqual(await page.evaluate(() => [S.setup_done, S.gfx, S.fps]), [true, 2, 60]);
  await page.close();
});

test('chooser: frame-rate rules, locked fourth tab, pictures', async () => {
  const { page, calls, requests } = await open({ st: state({ gfx: 2, fps: 120, gfx_suggest: 0, rtx: false, gpu: '', ram_gb: 0 }) });
  await page.evaluate(() => openGfx(false));
  let g = await chooser(page);
  assert.equal(g.big, '60 FPS', 'a stored 120 at level 2 opens at 60');
  assert.equal(g.step, false);
  assert.equal(g.back, en('btn_cancel'));
  assert.equal(g.why, 'Recommended for this device: Medium.');
  assert.deepEqual(g.tabs.map((t) => t[1]), ['-', '-', '-', 'BETA'], 'no suggestion, no mark; the reason line names level 2');
  assert.deepEqual(g.caps, ['Lobby', 'Ultimate in battle']);
  assert.deepEqual(g.pics, [PICS + 'lv2_sanh.jpg', PICS + 'lv2_tuyetky.jpg']);
  assert.equal(g.desc, GFX.en.DESC[1]);

  const tab = (i) => page.click(`#gxTabs .gtab >> nth=${i - 1}`);
  const rate = (r) => page.click(`#gxFps .rate:text-is("${r} FPS")`);
  const big = async () => (await chooser(page)).big;
  // [from level, from rate, to level, expected rate]
  const rules = [[3, 120, 2, '60 FPS'], [1, 30, 3, '60 FPS'], [2, 30, 1, '30 FPS'], [2, 30, 3, '60 FPS'], [3, 120, 3, '120 FPS']];
  for (const [from, r, to, want] of rules) {
    await tab(from);
    await rate(r);
    await tab(to);
    assert.equal(await big(), want, `${from}@${r} -> ${to}`);
  }
  await tab(1);
  assert.deepEqual((await chooser(page)).rates, [['30 FPS', true]]);

  await tab(4);
  g = await chooser(page);
  assert.deepEqual(g.go, [en('need_rtx'), true]);
  assert.equal(g.note, GFX.en.dlssNoRtxMsg);
  assert.equal(g.big, '240 FPS');
  assert.deepEqual(g.rates, [['Dojo', true], ['Festival', false]]);
  assert.deepEqual(g.caps, ['Dojo · Off', 'Dojo · On Beta']);
  await page.click('#gxFps .rate >> nth=1');
  g = await chooser(page);
  assert.deepEqual(g.pics, [PICS + 'dlss_le_hoi_tat.jpg', PICS + 'dlss_le_hoi_bat.jpg']);
  await page.click('#gxGo', { force: true });
  assert.deepEqual(await calls('goSetup'), [], 'the fourth tab never confirms');
  await page.evaluate(() => { S.rtx = true; gxRender(); });
  g = await chooser(page);
  assert.deepEqual(g.go, [en('soon'), true]);
  assert.equal(g.note, '');

  // Pictures: preloaded once per page, a slot showing a picture is not reloaded.
  await page.evaluate(() => document.querySelectorAll('.modal').forEach((m) => { m.hidden = true; }));
  const picReq = () => requests.filter((u) => u.startsWith(PICS)).length;
  const n1 = picReq();
  assert.ok(n1 >= 10, `ten pictures preloaded (${n1})`);
  await page.evaluate(() => openGfx(false));
  await page.waitForFunction(() => document.getElementById('gxP1').classList.contains('on'));
  const shownSrc = await page.evaluate(() => document.getElementById('gxP1').src);
  await page.evaluate(() => { hide('mGfx'); openGfx(false); });
  assert.equal(await page.evaluate(() => document.getElementById('gxP1').classList.contains('on')), true, 'still shown, no reload');
  assert.equal(await page.evaluate(() => document.getElementById('gxP1').src), shownSrc);
  assert.equal(await text(page, '#gxL1'), GFX.en.loading, 'label text untouched');
  assert.equal(await page.evaluate(() => document.getElementById('gxL1').hidden), true);

  // A picture that fails leaves an empty slot without a label text.
  await page.evaluate(() => { S.gfx_pics = 'https://pics.test/gfx100_v1/broken/'; showPic(1, 'x.jpg', 'Lobby'); });
  await page.waitForFunction(() => document.getElementById('gxL1').textContent === '');
  assert.equal(await page.evaluate(() => document.getElementById('gxP1').classList.contains('on')), false);
  await page.close();
});

test('settings graphics selectors and the chooser opened from settings', async () => {
  const { page, calls, clear } = await open({ st: state({ gfx: 3, fps: 120, gfx_suggest: 2 }) });
  await page.evaluate(() => openSettings());
  const sel = () => page.evaluate(() => ({
    gfx: [...document.getElementById('setGfx').options].map((o) => o.text),
    lv: document.getElementById('setGfx').value,
    fps: [...document.getElementById('setFps').options].map((o) => o.text),
    rate: document.getElementById('setFps').value,
    view: document.getElementById('setGfxView').textContent,
  }));
  assert.deepEqual(await sel(), { gfx: ['Low', 'Medium ★', 'High'], lv: '3', fps: ['60 FPS', '120 FPS'], rate: '120', view: 'Graphics quality ›' });
  await clear();
  await page.selectOption('#setGfx', '2');
  assert.deepEqual((await sel()).fps, ['30 FPS', '60 FPS']);
  assert.equal((await sel()).rate, '60');
  await page.selectOption('#setFps', '30');
  assert.deepEqual(await calls('goSetup'), [['en', 2, 60], ['en', 2, 30]]);

  await page.click('#setGfxView');
  assert.ok(await visible(page, 'mGfx') && !(await visible(page, 'mSet')));
  await page.click('#gxTabs .gtab >> nth=2');
  await page.click('#gxGo');
  await page.waitForFunction(() => !document.getElementById('mSet').hidden);
  assert.deepEqual((await calls('goSetup')).at(-1), ['en', 3, 60]);
  assert.equal((await sel()).lv, '3');
  await page.click('#setGfxView');
  await page.click('#gxBack');
  assert.ok(await visible(page, 'mSet'));
  await page.close();
});
