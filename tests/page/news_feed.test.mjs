// The news records the launcher makes of a hostile feed (tests/media/feeds/hostile.xml, turned
// into hostile_news.json by the launcher's own parser in its native test) reach the cards as
// text: no markup is interpreted, no script runs, no attribute is injected.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { browserSuite, root } from './helpers.mjs';

const open = browserSuite();
const NEWS = JSON.parse(readFileSync(join(root, 'tests/media/feeds/hostile_news.json'), 'utf8'));

test('hostile feed: titles, labels and pictures stay text', async () => {
  assert.equal(NEWS.length, 3);
  assert.ok(NEWS[0].title.includes('<img'), 'the fixture carries markup');
  const { page, errors, requests, calls, clear } = await open({ results: { goNews: NEWS } });
  await page.waitForFunction(() => document.querySelectorAll('#cards .ncard').length === 3);
  await page.waitForTimeout(200);

  const got = await page.evaluate(() => [...document.querySelectorAll('#cards .ncard')].map((c) => ({
    title: c.querySelector('.ntitle').textContent,
    label: c.querySelector('.nlab').textContent,
    tags: [...c.querySelectorAll('*')].map((e) => e.tagName.toLowerCase()).sort(),
    attrs: [...c.querySelectorAll('*')].flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n.startsWith('on')),
  })));
  assert.deepEqual(got.map((c) => c.title), NEWS.map((n) => n.title));
  for (const c of got) {
    assert.deepEqual(c.attrs, [], 'no event attribute from the feed');
    for (const t of c.tags) assert.ok(['div', 'span', 'img'].includes(t), `unexpected element ${t}`);
  }
  assert.equal(await page.locator('#cards script, #cards svg, #cards b, #cards iframe, #cards i').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined, 'no script from the feed ran');

  // The picture addresses are set as properties: a quote inside stays part of the address.
  assert.ok(requests.includes(new URL(NEWS[0].image).href), `requests: ${requests}`);
  assert.deepEqual(errors, []);

  // A click hands the link to the native side unchanged; the native allow-list decides.
  await clear();
  await page.click('#cards .ncard >> nth=1');
  assert.deepEqual(await calls('goOpenNews'), [[NEWS[1].link]]);
  await page.close();
});
