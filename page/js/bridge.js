'use strict';
// Launcher page logic. The native side pushes state through window.onState /
// window.onProgress / window.onMedia and is reached only through `go`.

const TXT = window.I18N || {};
const GTX = window.GFX || {};
const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------- bridge

// Sample answers used when the page runs in an ordinary browser (no native
// globals), so the design can be worked on without the launcher.
const MOCK = {
  State: () => ({
    launcher_version: '1.0.0', lang: 'en',
    install_dir: 'C:\\Games\\Ostrel Pyreclash', default_dir: 'C:\\Games\\Ostrel Pyreclash',
    installed: '', latest: '0.9.16', online: true, checking: false,
    dl_total: 2144000000, full_size: 0, partial: false, busy: false, game_running: false,
    self_pct: -1, close_on_play: false, music_off: true, sfx_off: false, limit_mbs: 0,
    setup_done: false, gfx: 0, fps: 0, gfx_suggest: 2, gpu: '', lang_suggest: 'en',
    rtx: false, ram_gb: 0, gfx_pics: '', notice: '', maint: false,
    progress: { phase: 'idle', done: 0, total: 0, speed: 0, eta: -1, files_done: 0, files_total: 0,
      message: '', error: '', version: '', repair: false, fixed: 0 },
  }),
  News: () => [],
  Social: () => ({}),
  CheckDir: (dir) => ({ dir: String(dir || ''), free: 120e9, need: 4.6e9, ok: true, adopt: false }),
};

const go = new Proxy({}, {
  get(_, name) {
    return (...args) => {
      let p;
      try {
        const f = window['go' + String(name)];
        if (typeof f === 'function') p = Promise.resolve(f(...args));
        else p = Promise.resolve(MOCK[name] ? MOCK[name](...args) : null);
      } catch (e) {
        p = Promise.reject(e);
      }
      // Most calls are fire-and-forget; a rejection must not surface as an
      // unhandled error. Awaiting callers still see it.
      p.catch(() => {});
      return p;
    };
  },
});

// ---------------------------------------------------------------- state

let S = {};
let P = { phase: 'idle', eta: -1 };
let lang = 'en';
let news = null;
let social = {};

