// Writes docs/screenshots/<lang>-<screen>.png for English and Japanese.
// Usage (after scripts/test-page.sh installed everything): node tests/page/screenshots.mjs
import { mkdirSync, readFileSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { execFileSync } from 'node:child_process';
import { launch, openFake, state, root, GiB, MiB } from './helpers.mjs';

const out = join(root, 'docs/screenshots');
mkdirSync(out, { recursive: true });

// News and chooser pictures: crops of our own background, served locally.
const tmp = mkdtempSync(join(tmpdir(), 'ostrel-shots-'));
const crops = ['600x340+560+0', '520x300+0+280', '500x290+680+300'].map((g, i) => {
  const f = join(tmp, `crop${i}.jpg`);
  execFileSync('/usr/bin/convert', [join(root, 'page/bg.jpg'), '-crop', g, '+repage', '-resize', '400x', f]);
  return readFileSync(f);
});

const NEWS = {
  en: [
    { title: 'Season of Embers: the Frost King rises', cat: 'Event', date: '2025-03-01T09:30:00+07:00', image: 'https://img.test/0.jpg', link: 'https://ostrel.test/n/1' },
    { title: 'Patch 1.3 notes: new pyre shrines and balance changes', cat: 'Update', date: '2025-02-24T10:00:00Z', image: 'https://img.test/1.jpg', link: 'https://ostrel.test/n/2' },
    { title: 'Guide: mastering the frost stance', cat: 'Guide', date: '2025-02-18T10:00:00Z', image: 'https://img.test/2.jpg', link: 'https://ostrel.test/n/3' },
  ],
  ja: [
    { title: '炎の季節：氷王の目覚め', cat: 'event', date: '2025-03-01T09:30:00+07:00', image: 'https://img.test/0.jpg', link: 'https://ostrel.test/n/1' },
    { title: 'バージョン 1.3 更新内容：新しい炎の祭壇とバランス調整', cat: 'update', date: '2025-02-24T10:00:00Z', image: 'https://img.test/1.jpg', link: 'https://ostrel.test/n/2' },
    { title: '攻略：氷の構えを極める', cat: 'guide', date: '2025-02-18T10:00:00Z', image: 'https://img.test/2.jpg', link: 'https://ostrel.test/n/3' },
  ],
};

const dl = { phase: 'download', done: 1.37 * GiB, total: 3.2 * GiB, speed: 11.4 * MiB, eta: 168, files_done: 412, files_total: 1093, version: '1.3.0' };

const SCREENS = [
  ['ready', {}, null],
  ['downloading', { installed: '', busy: true, progress: dl }, null],
  ['paused', { installed: '', partial: true, progress: { phase: 'paused', done: 1.37 * GiB, total: 3.2 * GiB } }, null],
  ['error', { installed: '', progress: { phase: 'error', error: `no-space:${4.1 * GiB}:${1.2 * GiB}` } }, null],
  ['setup', { installed: '', setup_done: false }, null],
  ['graphics', { installed: '', setup_done: false, gfx_suggest: 3 }, async (page) => { await page.click('#suGo'); }],
  ['install', { installed: '' }, async (page) => { await page.click('#mainBtn'); }],
  ['settings', { notice: '' }, async (page) => { await page.click('#gear'); }],
];

const b = await launch();
try {
  for (const lang of ['en', 'ja']) {
    for (const [name, over, act] of SCREENS) {
      const st = state({ lang, notice: lang === 'ja' ? 'ダブル経験値ウィークエンド開催中！' : 'Double XP weekend is live!', ...over });
      const pg = await openFake(b, {
        st, motion: true,
        results: {
          goNews: NEWS[lang],
          goSocial: { group: 'https://fb.test/groups/ostrel' },
          goCheckDir: { dir: 'D:\\Games\\Ostrel Pyreclash', free: 212 * GiB, need: 4.1 * GiB, ok: true, adopt: false },
        },
      });
      const { page } = pg;
      await page.route('https://img.test/**', (r) => r.fulfill({ status: 200, contentType: 'image/jpeg', body: crops[Number(r.request().url().match(/(\d)\.jpg$/)[1])] }));
      await page.evaluate(() => renderNews());
      if (act) await act(page);
      await page.waitForTimeout(1200);
      await page.screenshot({ path: join(out, `${lang}-${name}.png`) });
      if (pg.errors.length) throw new Error(`${lang}-${name}: ${pg.errors.join('; ')}`);
      await page.close();
      console.log(`${lang}-${name}.png`);
    }
  }
} finally {
  await b.close();
}
