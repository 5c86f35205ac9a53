// The two text tables in twelve languages, and switching the page through all of them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openFake, state, push, text, TXT, GFX } from './helpers.mjs';

const CODES = ['en', 'pt', 'es', 'fr', 'de', 'id', 'th', 'vi', 'ja', 'ko', 'zh-cn', 'zh-tw'];
const marks = (s) => (String(s).match(/%s|%%|\{0\}|\{1\}/g) || []).join(' ');
const breaks = (s) => String(s).split('\n').length - 1;

test('interface table: twelve languages, 97 keys each, same placeholders and line breaks as English', () => {
  assert.deepEqual(TXT._langs.map((l) => l[0]), CODES);
  assert.deepEqual(Object.keys(TXT).filter((k) => !k.startsWith('_')), CODES);
  const keys = Object.keys(TXT.en);
  assert.equal(keys.length, 97);
  assert.equal(TXT.en.st_self, 'Updating the launcher… %s%%');
  for (const code of CODES) {
    assert.deepEqual(Object.keys(TXT[code]).sort(), [...keys].sort(), code);
    let same = 0;
    for (const k of keys) {
      const v = TXT[code][k];
      assert.equal(typeof v, 'string', `${code}.${k}`);
      assert.ok(v.trim() !== '', `${code}.${k} is empty`);
      assert.equal(marks(v), marks(TXT.en[k]), `${code}.${k} placeholders`);
      assert.equal(breaks(v), breaks(TXT.en[k]), `${code}.${k} line breaks`);
      assert.ok(!/%(?!s|%)/.test(v.replace(/%%/g, '')), `${code}.${k} has a stray %`);
      if (v === TXT.en[k]) same++;
    }
    if (code !== 'en') assert.ok(same < keys.length * 0.2, `${code}: ${same} texts left in English`);
  }
});

test('graphics chooser table: menu layout and 21 keys per language', () => {
  assert.deepEqual(GFX._menu, [['en', 'core'], ['pt', 'core'], ['es', 'core'], ['fr', 'core'], ['zh-cn', 'core'], ['zh-tw', 'core'],
    ['ja', 'core'], ['ko', 'core'], ['vi', 'ext', 1], ['th', 'ext', 1], ['id', 'ext', 1], ['de', 'ext'], ['ar', 'ext', 0, 1]]);
  assert.deepEqual(Object.keys(GFX).filter((k) => !k.startsWith('_')), CODES);
  const keys = Object.keys(GFX.en);
  assert.equal(keys.length, 21);
  const lKeys = Object.keys(GFX.en.L);
  for (const code of CODES) {
    const g = GFX[code];
    assert.deepEqual(Object.keys(g).sort(), [...keys].sort(), code);
    assert.equal(g.tabs.length, 4, code);
    assert.equal(g.tabs[3], 'DLSS 5', code);
    assert.equal(g.DESC.length, 3, code);
    assert.equal(g.scenes.length, 2, code);
    assert.deepEqual(Object.keys(g.L).sort(), [...lKeys].sort(), code);
    const flat = (o) => Object.entries(o).flatMap(([k, v]) => (v && typeof v === 'object' && !Array.isArray(v) ? flat(v).map(([kk, vv]) => [k + '.' + kk, vv])
      : Array.isArray(v) ? v.map((x, i) => [k + '[' + i + ']', x]) : [[k, v]]));
    const enFlat = Object.fromEntries(flat(GFX.en));
    for (const [k, v] of flat(g)) {
      assert.ok(typeof v === 'string' && v !== '', `${code}.${k}`);
      assert.equal(marks(v), marks(enFlat[k]), `${code}.${k} placeholders`);
      assert.equal(breaks(v), breaks(enFlat[k]), `${code}.${k} line breaks`);
    }
  }
});

let b, pg;
before(async () => {
  b = await launch();
  pg = await openFake(b, { st: state({ latest: '1.3.0' }) });
});
after(async () => { assert.deepEqual(pg.errors, []); await b.close(); });

test('switching through all twelve languages', async () => {
  const { page } = pg;
  await page.evaluate(() => openGfx(false));
  for (const code of CODES) {
    await page.selectOption('#lang', code);
    const got = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      setLang: document.getElementById('setLang').value,
      texts: [...document.querySelectorAll('[data-t]')].map((e) => [e.dataset.t, e.textContent]),
      status: document.getElementById('status').textContent,
      button: document.getElementById('mainTxt').textContent,
      gear: document.getElementById('gear').title,
      gfxTitle: document.getElementById('gxTitle').textContent,
      tabs: [...document.querySelectorAll('#gxTabs .gtab')].map((t) => t.firstChild.textContent),
    }));
    assert.equal(got.lang, code);
    assert.equal(got.setLang, code);
    for (const [key, shown] of got.texts) {
      assert.notEqual(shown, key, `${code}: ${key} shows its raw key`);
      assert.equal(shown, TXT[code][key], `${code}: ${key}`);
    }
    assert.equal(got.button, TXT[code].btn_update);
    assert.equal(got.status, TXT[code].st_update.replace('%s', 'v1.3.0'));
    assert.equal(got.gear, TXT[code].set_title);
    assert.equal(got.gfxTitle, GFX[code].title);
    assert.deepEqual(got.tabs, GFX[code].tabs);
  }
  const sent = (await pg.calls('goSetLang')).map((a) => a[0]);
  assert.deepEqual(sent, CODES);
  // The tip follows the language change, starting again at the first tip.
  await page.waitForFunction((t) => document.getElementById('tip').textContent === t, TXT['zh-tw'].tip1);
});

test('a pushed state with another language switches the page', async () => {
  const { page } = pg;
  await pg.clear();
  await push(page, state({ lang: 'ko' }));
  assert.equal(await page.inputValue('#lang'), 'ko');
  assert.equal(await text(page, '#mainTxt'), TXT.ko.btn_play);
  assert.deepEqual(await pg.calls('goSetLang'), [], 'a language the launcher pushed is not sent back');
  // An unknown code falls back to English texts, never to key names.
  await push(page, state({ lang: 'xx' }));
  assert.equal(await text(page, '#mainTxt'), TXT.en.btn_play);
});
