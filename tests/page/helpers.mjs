// Shared fixture for the page tests: Debian's Chromium driven by playwright-core,
// the page assembled as the launcher assembles it, and fakes of the 25 page functions.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { assembleTo } from '../../page/dev/assemble.mjs';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const TXT = JSON.parse(readFileSync(join(root, 'page/texts.json'), 'utf8'));
export const GFX = JSON.parse(readFileSync(join(root, 'page/gfx_texts.json'), 'utf8'));
export const en = (k) => TXT.en[k];

export const GO_NAMES = ['goState', 'goDrag', 'goSetup', 'goMin', 'goClose', 'goMedia', 'goSetSound', 'goSetLimit',
  'goSocial', 'goOpenURL', 'goNews', 'goSetLang', 'goPick', 'goCheckDir', 'goInstall', 'goPause', 'goResume',
  'goRepair', 'goRefresh', 'goPlay', 'goOpenFolder', 'goOpen', 'goOpenNews', 'goSetClose', 'goUninstallGame'];

export const PICS = 'https://pics.test/gfx100_v1/';
const PIC_BYTES = readFileSync(join(root, 'page/bg.jpg'));

export const GiB = 1024 ** 3;
export const MiB = 1024 ** 2;

export const IDLE = { phase: 'idle', done: 0, total: 0, speed: 0, eta: -1, files_done: 0, files_total: 0,
  message: '', error: '', version: '', repair: false, fixed: 0 };

// A full state as the launcher pushes it: installed, up to date, setup done.
export function state(over = {}) {
  return {
    launcher_version: '1.0.5', lang: 'en', install_dir: 'D:\\Games\\Ostrel Pyreclash', default_dir: 'C:\\Users\\p\\Games\\Ostrel Pyreclash',
    installed: '1.2.0', latest: '1.2.0', online: true, checking: false, dl_total: 3 * GiB, full_size: 4 * GiB,
    partial: false, busy: false, game_running: false, self_pct: -1, close_on_play: false, music_off: false,
    sfx_off: true, limit_mbs: 0, setup_done: true, gfx: 2, fps: 60, gfx_suggest: 2, gpu: 'NVIDIA GeForce RTX 3060',
    lang_suggest: 'en', rtx: true, ram_gb: 16, gfx_pics: PICS, notice: '', maint: false, ...over,
    progress: { ...IDLE, ...(over.progress || {}) },
  };
}

let page0;
let html;

export function pageFile() {
  if (!html) html = assembleTo();
  return pathToFileURL(html).href;
}

export async function launch() {
  const dir = mkdtempSync(join(tmpdir(), 'ostrel-chromium-'));
  const ctx = await chromium.launchPersistentContext(dir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required'],
    viewport: { width: 1190, height: 730 },
  });
  page0 = ctx.pages()[0];
  return {
    ctx,
    async close() { await ctx.close(); rmSync(dir, { recursive: true, force: true }); },
  };
}

// Every request leaves through here: chooser pictures are served locally, anything else is refused,
// so no test ever reaches the network.
async function guardNetwork(page, seen) {
  await page.route(/^https?:/, (route) => {
    const url = route.request().url();
    seen.push(url);
    if (url.startsWith(PICS) && !url.includes('broken')) return route.fulfill({ status: 200, contentType: 'image/jpeg', body: PIC_BYTES });
    return route.abort();
  });
}

function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}

// The page opened as a plain file: no native globals, so the built-in mock answers.
export async function openMock(b) {
  const page = await b.ctx.newPage();
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const errors = watchErrors(page);
  const requests = [];
  await guardNetwork(page, requests);
  await page.goto(pageFile());
  await page.waitForFunction(() => typeof render === 'function' && document.getElementById('mainTxt').textContent !== '');
  return { page, errors, requests };
}

// The page with fakes of the 25 functions installed before it loads. `results` maps a
// function name to its answer; names in `hold` return promises the test settles later.
export async function openFake(b, { st = state(), results = {}, hold = [], viewport, motion = false } = {}) {
  const page = await b.ctx.newPage();
  if (viewport) await page.setViewportSize(viewport);
  // Software rendering of blur under moving embers is slow; most tests want a still page.
  if (!motion) await page.emulateMedia({ reducedMotion: 'reduce' });
  const errors = watchErrors(page);
  const requests = [];
  await guardNetwork(page, requests);
  await page.addInitScript(({ names, st, results, hold }) => {
    window.__calls = [];
    window.__held = [];
    window.__results = results;
    for (const n of names) {
      window[n] = (...args) => {
        window.__calls.push([n, args]);
        if (hold.includes(n)) {
          return new Promise((resolve) => window.__held.push({ n, args, resolve }));
        }
        if (n === 'goState') return Promise.resolve(JSON.parse(JSON.stringify(st)));
        if (n in window.__results) return Promise.resolve(window.__results[n]);
        if (n === 'goNews') return Promise.resolve([]);
        if (n === 'goSocial') return Promise.resolve({});
        if (n === 'goMedia') return Promise.resolve('');
        if (n === 'goCheckDir') return Promise.resolve({ dir: args[0], free: 100 * 1024 ** 3, need: 5 * 1024 ** 3, ok: true, adopt: false });
        return Promise.resolve(null);
      };
    }
  }, { names: GO_NAMES, st, results, hold });
  await page.goto(pageFile());
  await page.waitForFunction(() => window.__calls.some((c) => c[0] === 'goNews'));
  await page.waitForTimeout(30);
  return { page, errors, requests, calls: (name) => calls(page, name), clear: () => page.evaluate(() => { window.__calls.length = 0; }) };
}

export async function calls(page, name) {
  return page.evaluate((n) => window.__calls.filter((c) => !n || c[0] === n).map((c) => c[1]), name);
}

export async function push(page, st) {
  await page.evaluate((s) => window.onState(s), st);
}

export async function text(page, sel) {
  return page.locator(sel).evaluate((e) => e.textContent);
}

export async function visible(page, id) {
  return page.evaluate((i) => !document.getElementById(i).hidden, id);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One browser per test file, opened before its tests and closed after them; a script error
// on any page of the file fails the file. Returns the page opener the tests use.
export function browserSuite() {
  let b;
  const errors = [];
  before(async () => { b = await launch(); });
  after(async () => { assert.deepEqual(errors, []); await b.close(); });
  return async function open(opts) {
    const pg = await openFake(b, opts);
    errors.push(...pg.errors);
    pg.page.on('pageerror', (e) => errors.push(String(e)));
    return pg;
  };
}
