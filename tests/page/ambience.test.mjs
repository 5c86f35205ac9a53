// News cards, community links, background media and music, interface sounds, embers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, state, push, text, visible, TXT, en } from './helpers.mjs';

const open = browserSuite();

// One second of a quiet 440 Hz tone as a WAV file, Base64 as the launcher hands media over.
function wavBase64() {
  const rate = 8000, n = rate;
  const buf = Buffer.alloc(44 + n * 2);
  buf.write('RIFF', 0); buf.writeUInt32LE(36 + n * 2, 4); buf.write('WAVEfmt ', 8);
  buf.writeUInt32LE(16, 16); buf.writeUInt16LE(1, 20); buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(rate, 24); buf.writeUInt32LE(rate * 2, 28); buf.writeUInt16LE(2, 32); buf.writeUInt16LE(16, 34);
  buf.write('data', 36); buf.writeUInt32LE(n * 2, 40);
  for (let i = 0; i < n; i++) buf.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 3000), 44 + i * 2);
  return buf.toString('base64');
}

const NEWS = [
  { title: '<img src=x onerror="window.__pwned=1">Patch <b>1.3</b>', link: 'https://ostrel.test/news/1', date: '2025-03-01T09:30:00+07:00', image: 'https://img.test/broken.jpg', text: '', cat: '  Sự Kiện ' },
  { title: 'Frost stance guide', link: 'https://ostrel.test/news/2', date: '', image: '', text: '', cat: 'GUIDES' },
  { title: 'Community art contest', link: 'https://ostrel.test/news/3', date: 'not a date', image: '', text: '', cat: 'community' },
  { title: 'Fourth item', link: 'https://ostrel.test/news/4', date: '', image: '', text: '', cat: 'notice' },
];

const cards = (page) => page.evaluate(() => [...document.querySelectorAll('#cards .ncard')].map((c) => ({
  label: c.querySelector('.nlab').textContent, kind: c.querySelector('.nlab').className, date: c.querySelector('.ndate').textContent,
  title: c.querySelector('.ntitle').textContent, imgs: c.querySelectorAll('img[src]').length,
})));

test('news cards: outside text stays text, labels, dates, at most three', async () => {
  const { page, calls, clear } = await open({ results: { goNews: NEWS } });
  await page.waitForFunction(() => document.querySelectorAll('#cards .ncard').length === 3);
  await page.waitForTimeout(100);
  const got = await cards(page);
  assert.equal(got[0].title, NEWS[0].title, 'markup in a title is shown as text');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.locator('#cards .ntitle img, #cards .ntitle b').count(), 0);
  assert.deepEqual(got.map((c) => [c.label, c.kind]), [['Event', 'nlab k-event'], ['Guide', 'nlab k-guide'], ['Community', 'nlab k-community']]);
  assert.deepEqual(got.map((c) => c.date), ['Mar 1', '', '']);
  assert.equal(got[0].imgs, 0, 'a picture that fails loses its source');

  await page.selectOption('#lang', 'ja');
  const ja = await cards(page);
  assert.equal(ja[0].label, TXT.ja.lab_event);
  assert.equal(ja[0].date, '3月1日');

  await clear();
  await page.click('#cards .ncard >> nth=1');
  await page.click('#newsAll');
  assert.deepEqual(await calls(), [['https://ostrel.test/news/2'], ['news']]);
  assert.deepEqual(await page.evaluate(() => window.__calls.map((c) => c[0])), ['goOpenNews', 'goOpen']);
  await page.close();
});

test('news: waiting mark until the list arrives, then the empty text', async () => {
  const { page } = await open({ hold: ['goNews'] });
  // openFake waits for the goNews call itself; the list is still held.
  assert.equal(await text(page, '#cards'), '…');
  await page.evaluate(() => window.__held.find((h) => h.n === 'goNews').resolve(null));
  await page.waitForFunction((t) => document.getElementById('cards').textContent === t, en('news_empty'));
  await page.close();
});

test('community links: map entries open through the allow-listed call, others by name', async () => {
  const { page, calls, clear } = await open({ results: { goSocial: { discord: 'https://discord.test/abc', group: 'https://fb.test/groups/ostrel' } } });
  await page.waitForFunction(() => !document.getElementById('grpChip').hidden);
  await clear();
  await page.click('#tb [data-soc="discord"]');
  await page.click('#tb [data-soc="group"]');
  await page.click('#tb [data-soc="fanpage"]');
  await page.click('#tb [data-soc="site"]');
  await page.click('.brand');
  assert.deepEqual(await page.evaluate(() => window.__calls.map((c) => [c[0], ...c[1]])), [
    ['goOpenURL', 'https://discord.test/abc'], ['goOpenURL', 'https://fb.test/groups/ostrel'],
    ['goOpen', 'facebook'], ['goOpen', 'site'], ['goOpen', 'site']]);
  await page.evaluate(() => { openSetup(); });
  await clear();
  await page.click('#suLangs2 [data-code="th"]');
  await page.click('#suDiscord');
  assert.deepEqual(await calls('goOpenURL'), [['https://discord.test/abc']]);
  await page.close();

  const p2 = await open({});
  assert.equal(await visible(p2.page, 'grpChip'), false, 'no group link, no group chip');
  await p2.page.close();
});

test('music: loaded but silent while switched off, fades in and out with the game', async () => {
  const wav = wavBase64();
  const { page, calls, clear } = await open({ st: state({ music_off: true }), results: { goMedia: wav } });
  await page.waitForFunction(() => !!document.getElementById('music').getAttribute('src'));
  await page.waitForTimeout(300);
  const m = () => page.evaluate(() => { const a = document.getElementById('music'); return { paused: a.paused, vol: a.volume, muted: document.getElementById('snd').classList.contains('muted') }; });
  assert.deepEqual(await m(), { paused: true, vol: 0, muted: true });

  await clear();
  await page.click('#snd');
  assert.deepEqual(await calls('goSetSound'), [[false, true]]);
  await page.waitForFunction(() => Math.abs(document.getElementById('music').volume - 0.35) < 1e-9, null, { timeout: 5000 });
  assert.equal((await m()).paused, false);
  assert.equal((await m()).muted, false);

  await push(page, state({ music_off: false, game_running: true }));
  await page.waitForFunction(() => document.getElementById('music').paused && document.getElementById('music').volume === 0, null, { timeout: 5000 });
  await push(page, state({ music_off: false, game_running: false }));
  await page.waitForFunction(() => Math.abs(document.getElementById('music').volume - 0.35) < 1e-9, null, { timeout: 5000 });

  // Later media notices only fill what is missing.
  const before = (await calls('goMedia')).length;
  await page.evaluate(() => window.onMedia());
  await page.waitForTimeout(100);
  const asked = (await calls('goMedia')).slice(before).map((a) => a[0]);
  assert.ok(!asked.includes('music'), `asked again for ${asked}`);
  await page.close();
});

test('video: no cached file keeps the poster; a later notice loads it', async () => {
  const { page } = await open({});
  assert.equal(await page.evaluate(() => document.getElementById('vid').getAttribute('src')), null);
  await page.evaluate(() => { window.__results.goMedia = 'AAAA'; window.onMedia(); });
  await page.waitForFunction(() => (document.getElementById('vid').getAttribute('src') || '').startsWith('blob:'));
  assert.equal(await page.evaluate(() => document.getElementById('vid').classList.contains('on')), false, 'invisible until it can play');
  await page.close();
});

test('interface sounds follow the switch; embers are drawn', async () => {
  const { page } = await open({ st: state({ sfx_off: true }), motion: true });
  await page.click('#gear');
  assert.equal(await page.evaluate(() => actx), null, 'no sound while switched off');
  await page.click('#setSfx');
  await page.click('#mSet [data-close]');
  assert.equal(await page.evaluate(() => actx !== null), true);
  const lit = await page.evaluate(() => {
    const d = document.getElementById('fx').getContext('2d').getImageData(0, 0, 1190, 730).data;
    let n = 0;
    for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++;
    return n;
  });
  assert.ok(lit > 60, `ember pixels: ${lit}`);
});
