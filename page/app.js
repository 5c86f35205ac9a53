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

// ---------------------------------------------------------------- texts

function tr(key) {
  const own = (TXT[lang] || {})[key];
  if (typeof own === 'string' && own !== '') return own;
  const en = (TXT.en || {})[key];
  if (typeof en === 'string' && en !== '') return en;
  return key;
}

function fmt(key, ...vals) {
  let i = 0;
  return tr(key).replace(/%%|%s/g, (m) => (m === '%%' ? '%' : String(i < vals.length ? vals[i++] : '')));
}

function size(bytes) {
  let v = Number(bytes);
  if (!(v > 0)) return '0 MB';
  const units = ['B', 'KB', 'MB', 'GB'];
  let u = 0;
  while (v >= 1024 && u < 3) { v /= 1024; u++; }
  return (u === 3 ? v.toFixed(2) : String(Math.round(v))) + ' ' + units[u];
}

function dur(seconds) {
  const s = Number(seconds);
  if (!(s >= 0) || !isFinite(s)) return '';
  const r = Math.round(s);
  const h = Math.floor(r / 3600), m = Math.floor((r % 3600) / 60), x = r % 60;
  if (h > 0) return h + 'h ' + m + 'm';
  if (m > 0) return m + 'm ' + String(x).padStart(2, '0') + 's';
  return x + 's';
}

const NET_RE = /dial tcp|timeout|HTTP \d|connection|no such host|EOF|reset|TLS|network/i;

function errText(error) {
  const e = error == null ? '' : String(error);
  if (e === '') return '';
  if (e === 'game-running') return tr('err_game_running');
  if (e.startsWith('no-space:')) {
    const parts = e.split(':');
    return fmt('err_space', size(parts[1]), size(parts[2]));
  }
  if (e === 'bad-dir') return tr('err_write');
  if (NET_RE.test(e)) return tr('err_net');
  return fmt('err', e);
}

function applyText() {
  document.documentElement.lang = lang;
  document.querySelectorAll('[data-t]').forEach((el) => { el.textContent = tr(el.dataset.t); });
  $('gear').title = tr('set_title');
  $('snd').title = tr('sound');
}

// ---------------------------------------------------------------- status display

const ICONS = {
  play: '<path class="fillp" d="M8 5.2v13.6L19 12z"/>',
  pause: '<path class="fillp" d="M6.5 5h4v14h-4zM13.5 5h4v14h-4z"/>',
  down: '<path d="M12 3.5v11.5M6.8 9.8 12 15l5.2-5.2M5 20h14"/>',
  retry: '<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4v4.6h-4.6"/>',
  wait: '<path d="M12 4.5a7.5 7.5 0 1 1-7.5 7.5"/>',
};

const num = (v) => (typeof v === 'number' && isFinite(v) ? v : Number(v) || 0);

// Decides status line, bar and main button from S and P; the first matching row wins.
function decide() {
  const busy = !!S.busy;
  const ph = P.phase || 'idle';
  const installed = S.installed || '';
  const share = () => (num(P.total) > 0 ? (num(P.done) * 100) / num(P.total) : 0);
  const r = { status: '', pct: null, detail: [], run: false, label: 'btn_play', icon: 'play', dis: false, alt: false, glow: false };
  if (typeof S.self_pct === 'number' && S.self_pct >= 0) {
    Object.assign(r, { status: fmt('st_self', S.self_pct), pct: S.self_pct, label: 'btn_checking', icon: 'wait', run: true, dis: true });
  } else if (busy && ph === 'scan') {
    Object.assign(r, { status: tr('st_scan'), pct: share(), detail: [fmt('files', num(P.files_done), num(P.files_total))],
      label: 'btn_pause', icon: 'pause', run: true, alt: true });
  } else if (busy && ph === 'download') {
    const det = [{ b: size(P.done) }, ' / ' + size(P.total)];
    if (num(P.speed) > 0) det.push(' · ' + size(P.speed) + '/s');
    if (typeof P.eta === 'number' && P.eta >= 0) det.push(' · ' + fmt('eta', dur(P.eta)));
    Object.assign(r, { status: fmt('st_download', P.version ? 'v' + P.version : ''), pct: share(), detail: det,
      label: 'btn_pause', icon: 'pause', run: true, alt: true });
  } else if (busy && ph === 'finish') {
    Object.assign(r, { status: tr('st_finish'), pct: 100, label: 'btn_pause', icon: 'pause', run: true, alt: true });
  } else if (busy) {
    Object.assign(r, { status: tr('st_checking'), label: 'btn_checking', icon: 'wait', run: true, dis: true });
  } else if (ph === 'error') {
    Object.assign(r, { status: errText(P.error), pct: share(), label: 'btn_retry', icon: 'retry' });
  } else if (ph === 'paused' || S.partial) {
    const st = num(P.done) > 0 ? fmt('st_paused', size(P.done)) : tr('st_paused').split('·')[0].trim();
    Object.assign(r, { status: st, pct: share(), label: 'btn_resume', icon: 'down', glow: true });
  } else if (S.game_running) {
    Object.assign(r, { status: tr('st_playing'), pct: 100, label: 'btn_playing', icon: 'play', dis: true });
  } else if (!S.online && !installed) {
    if (S.checking) Object.assign(r, { status: tr('st_checking'), label: 'btn_checking', icon: 'wait', dis: true });
    else Object.assign(r, { status: tr('st_offline'), label: 'btn_retry', icon: 'retry' });
  } else if (!installed) {
    const det = num(S.dl_total) > 0 ? [{ b: size(S.dl_total) }, ' · Windows 10 / 11 (64-bit)'] : [];
    Object.assign(r, { status: tr('st_not_installed'), detail: det, label: 'btn_install', icon: 'down', glow: true });
  } else if (S.latest && S.latest !== installed) {
    Object.assign(r, { status: fmt('st_update', 'v' + S.latest), pct: 0, label: 'btn_update', icon: 'down', glow: true });
  } else {
    const det = ph === 'done' && P.repair ? fmt('st_repaired', num(P.fixed)) : 'Launcher ' + (S.launcher_version || '');
    Object.assign(r, { status: S.online ? tr('st_ready_s') + ' · v' + installed : tr('st_offline'), pct: 100,
      detail: [det], label: 'btn_play', icon: 'play', glow: true });
  }
  return r;
}

function render() {
  const r = decide();
  const busy = !!S.busy;

  const banner = $('notice');
  if (S.maint && !busy) { banner.textContent = tr('maint'); banner.hidden = false; }
  else if (S.notice) { banner.textContent = String(S.notice); banner.hidden = false; }
  else { banner.textContent = ''; banner.hidden = true; }

  $('status').textContent = r.status;
  $('pct').textContent = r.run && r.pct != null && r.pct < 100 ? Math.floor(r.pct) + '%' : '';

  // Detail parts are built as nodes: byte counts in bold, everything as text.
  const det = $('detail');
  det.textContent = '';
  for (const part of r.detail) {
    if (typeof part === 'string') det.append(part);
    else { const b = document.createElement('b'); b.textContent = part.b; det.append(b); }
  }

  const pct = Math.min(100, Math.max(0, r.pct == null ? 0 : r.pct));
  $('fill').style.width = pct.toFixed(2) + '%';
  const trk = $('trk');
  trk.classList.toggle('run', r.run);
  trk.classList.toggle('full', !r.run && r.pct != null && r.pct >= 100);

  const btn = $('mainBtn');
  $('mainTxt').textContent = tr(r.label);
  $('mainIc').innerHTML = ICONS[r.icon] || '';
  btn.dataset.icon = r.icon;
  btn.disabled = r.dis;
  btn.classList.toggle('alt', r.alt);
  btn.classList.toggle('glow', r.glow && !r.dis);
}

function mainClick() {
  const ph = P.phase || 'idle';
  const installed = !!S.installed;
  if (S.busy && (ph === 'scan' || ph === 'download' || ph === 'finish')) return void go.Pause();
  if (ph === 'error' || ph === 'paused' || S.partial) {
    if (installed || S.partial || ph === 'paused') go.Resume();
    else openInstall();
    return;
  }
  if (!S.online && !installed) return void go.Refresh();
  if (!S.setup_done) return openSetup();
  if (!installed) return openInstall();
  if (S.latest && S.latest !== S.installed) return void go.Resume();
  go.Play();
}

// ---------------------------------------------------------------- tips

let tipN = 0, tipTimer = 0, tipFade = 0;

function nextTip() {
  const el = $('tip');
  el.classList.add('out');
  clearTimeout(tipFade);
  tipFade = setTimeout(() => {
    el.textContent = tr('tip' + ((tipN % 4) + 1));
    tipN++;
    el.classList.remove('out');
  }, 400);
}

function restartTips() {
  clearInterval(tipTimer);
  tipN = 0;
  nextTip();
  tipTimer = setInterval(nextTip, 9000);
}

// ---------------------------------------------------------------- window

function fit() {
  const k = Math.min(window.innerWidth / 1190, window.innerHeight / 730);
  $('app').style.transform = 'scale(' + (k > 0 ? k : 1) + ')';
}

function langList() {
  return Array.isArray(TXT._langs) ? TXT._langs.filter((x) => Array.isArray(x) && typeof x[0] === 'string') : [['en', 'English']];
}

function buildLangSelectors() {
  const top = $('lang'), set = $('setLang');
  top.textContent = '';
  set.textContent = '';
  for (const [code, name] of langList()) {
    top.append(new Option(code.toUpperCase(), code));
    const beta = code === 'vi' || code === 'th' || code === 'id';
    set.append(new Option(String(name || code) + (beta ? ' (Beta)' : ''), code));
  }
}

function syncLangSelectors() {
  $('lang').value = lang;
  $('setLang').value = lang;
}

// Everything that shows language-dependent text, re-drawn after a switch.
function relang() {
  syncLangSelectors();
  applyText();
  render();
  renderNews();
  restartTips();
  if (!$('mGfx').hidden) gxRender();
  if (!$('mSetup').hidden) drawMenu();
  $('setGfxView').textContent = gt('title') + ' ›';
  if (!$('mSet').hidden) openSettings();
}

function setLang(code) {
  lang = String(code);
  if (!$('mSetup').hidden) su.lang = lang;
  relang();
  go.SetLang(lang);
}

window.onState = function (state) {
  if (!state || typeof state !== 'object') return;
  const wasRunning = !!S.game_running;
  S = state;
  if (state.progress && typeof state.progress === 'object') P = state.progress;
  if (state.lang && state.lang !== lang) {
    lang = String(state.lang);
    relang();
  } else {
    render();
  }
  if (!!S.game_running !== wasRunning) syncMusic();
};

window.onProgress = function (progress) {
  if (!progress || typeof progress !== 'object') return;
  P = progress;
  render();
};

window.onMedia = function () { loadMedia(); };

// ---------------------------------------------------------------- dialogs

function show(id) { $(id).hidden = false; }
function hide(id) { $(id).hidden = true; }

const LIM = [0, 1, 2, 5, 10, 20, 50];
let checkSeq = 0;
let instOK = true; // what the newest answered check decided for "instGo"

function openInstall() {
  show('mInstall');
  checkDir(S.install_dir || S.default_dir || '');
}

async function checkDir(folder) {
  const my = ++checkSeq;
  // Installing an unchecked folder could fail silently ("bad-dir" is not
  // awaited), so the button waits for the answer.
  $('instGo').disabled = true;
  let r = null;
  try { r = await go.CheckDir(String(folder)); } catch (e) { r = null; }
  if (my !== checkSeq) return;
  if (!r || typeof r !== 'object') { $('instGo').disabled = !instOK; return; }
  const need = num(r.need), free = num(r.free);
  $('instDir').value = r.dir == null ? '' : String(r.dir);
  $('instNeed').textContent = size(need);
  $('instFree').textContent = free > 0 ? size(free) : '–';
  $('instNote').textContent = r.adopt ? tr('inst_adopt') : fmt('inst_note', size(S.dl_total));
  let warn = '';
  if (!r.ok) warn = tr('err_write');
  else if (free > 0 && free < need) warn = fmt('err_space', size(need), size(free));
  const w = $('instWarn');
  w.textContent = warn;
  w.hidden = warn === '';
  instOK = warn === '';
  $('instGo').disabled = !instOK;
}

async function browse() {
  let dir = '';
  try { dir = await go.Pick($('instDir').value); } catch (e) { dir = ''; }
  if (dir) checkDir(dir);
}

function install() {
  const dir = $('instDir').value;
  hide('mInstall');
  go.Install(dir).then((res) => {
    // The run shows in the status display; only a refused folder needs the dialog back.
    if (res === 'bad-dir') {
      show('mInstall');
      const w = $('instWarn');
      w.textContent = tr('err_write');
      w.hidden = false;
      instOK = false;
      $('instGo').disabled = true;
    }
  }, () => {});
}

function openSettings() {
  $('setDir').value = S.install_dir || '';
  $('setVer').textContent = S.launcher_version || '';
  $('setClose').checked = !!S.close_on_play;
  $('setMusic').checked = !S.music_off;
  $('setSfx').checked = !S.sfx_off;
  const lim = $('setLimit');
  lim.textContent = '';
  for (const v of LIM) lim.append(new Option(v === 0 ? tr('unlimited') : v + ' MB/s', String(v)));
  lim.value = String(S.limit_mbs || 0);
  syncLangSelectors();
  fillGfxSettings();
  $('setGfxView').textContent = gt('title') + ' ›';
  const installed = !!S.installed, idle = !S.busy && !S.game_running;
  $('setRepair').disabled = !(installed && idle);
  $('setUninstall').disabled = !((installed || S.partial) && idle);
  show('mSet');
}

let askAction = null;

function ask(text, action) {
  $('askText').textContent = text;
  askAction = action;
  show('mAsk');
}

// ---------------------------------------------------------------- first run and graphics chooser

const FPS = { 1: [30], 2: [30, 60], 3: [60, 120] };
const GPIC = {
  1: ['lv1_sanh.jpg', 'lv1_tuyetky.jpg'],
  2: ['lv2_sanh.jpg', 'lv2_tuyetky.jpg'],
  3: ['lv3_sanh.jpg', 'lv3_tuyetky.jpg'],
  dlss: [['dlss_vo_duong_tat.jpg', 'dlss_vo_duong_bat.jpg'], ['dlss_le_hoi_tat.jpg', 'dlss_le_hoi_bat.jpg']],
};
const LNAME = Object.fromEntries(langList().map(([c, n]) => [c, n]));
LNAME.ar = 'العربية';

const level = (v) => (v === 1 || v === 2 || v === 3 ? v : 0);
const fixFps = (lv, f) => (FPS[lv].includes(f) ? f : lv === 1 ? 30 : 60);

let su = { lang: 'en', gfx: 2, fps: 60 };
let gx = { first: false, tab: 2, lvl: 2, fps: 60, scene: 0 };
let gxPre = false;
const preloaded = [];

function gl(key) {
  const own = ((GTX[lang] || {}).L || {})[key];
  if (typeof own === 'string' && own !== '') return own;
  const en = ((GTX.en || {}).L || {})[key];
  return typeof en === 'string' && en !== '' ? en : '';
}

function gt(key) {
  const own = GTX[lang] && typeof GTX[lang] === 'object' ? GTX[lang] : GTX.en || {};
  if (key in own) return own[key];
  const en = GTX.en || {};
  return key in en ? en[key] : '';
}

function gfmt(text, value) {
  return String(text == null ? '' : text).replace('{0}', () => String(value));
}

function menuEntries() {
  if (Array.isArray(GTX._menu)) return GTX._menu.filter((e) => Array.isArray(e) && typeof e[0] === 'string');
  return langList().map(([c]) => [c, 'core']);
}

function openSetup() {
  const lv = level(S.gfx) || level(S.gfx_suggest) || 2;
  su = { lang, gfx: lv, fps: fixFps(lv, num(S.fps)) };
  drawMenu();
  show('mSetup');
}

function drawMenu() {
  const core = $('suLangs'), ext = $('suLangs2');
  core.textContent = '';
  ext.textContent = '';
  $('suCore').textContent = gl('core');
  $('suExt').textContent = gl('ext');
  let betaOn = false;
  for (const [code, group, beta, soon] of menuEntries()) {
    const b = document.createElement('button');
    b.className = 'lbtn';
    b.dataset.code = code;
    const name = document.createElement('span');
    name.textContent = LNAME[code] || code;
    b.append(name);
    if (beta || soon) {
      const tag = document.createElement('small');
      tag.className = 'tag';
      tag.textContent = soon ? gl('soon') : gl('beta');
      b.append(tag);
    }
    if (soon) {
      b.disabled = true;
      b.classList.add('soon');
      b.title = gl('ar_soon');
    } else {
      if (code === su.lang) { b.classList.add('on'); if (beta) betaOn = true; }
      b.addEventListener('click', () => { su.lang = code; setLang(code); drawMenu(); });
    }
    (group === 'core' ? core : ext).append(b);
  }
  $('suExt').hidden = ext.childElementCount === 0;
  $('suBeta').hidden = !betaOn;
  if (betaOn) {
    $('suBetaT').textContent = gl('beta_title');
    $('suBetaX').textContent = gl('beta_text');
    $('suBetaW').textContent = tr('beta_where').replace('{0}', () => tr('set_title')).replace('{1}', () => gl('beta_fb'));
  }
}

function openGfx(first) {
  const lv = first ? level(su.gfx) || 2 : level(S.gfx) || level(S.gfx_suggest) || 2;
  const f = fixFps(lv, num(first ? su.fps : S.fps));
  gx = { first: !!first, tab: lv, lvl: lv, fps: f, scene: 0 };
  if (!gxPre) {
    gxPre = true;
    const base = String(S.gfx_pics || '');
    const files = [...GPIC[1], ...GPIC[2], ...GPIC[3], ...GPIC.dlss[0], ...GPIC.dlss[1]];
    for (const file of files) { const im = new Image(); im.src = base + file; preloaded.push(im); }
  }
  gxRender();
  show('mGfx');
}

function tabNames() {
  const t = gt('tabs');
  return Array.isArray(t) && t.length >= 4 ? t.map(String) : ['Low', 'Medium', 'High', 'DLSS 5'];
}

function showPic(i, file, caption, tag) {
  const cap = $('gxC' + i);
  cap.textContent = caption;
  if (tag) {
    const t = document.createElement('small');
    t.className = 'tag';
    t.textContent = gt('testSmall');
    cap.append(' ', t);
  }
  const url = String(S.gfx_pics || '') + file;
  const img = $('gxP' + i), lab = $('gxL' + i);
  if (img.dataset.url === url) return;
  img.dataset.url = url;
  img.classList.remove('on');
  lab.textContent = gt('loading');
  lab.hidden = false;
  img.onload = () => { if (img.dataset.url === url) { img.classList.add('on'); lab.hidden = true; } };
  img.onerror = () => { if (img.dataset.url === url) lab.textContent = ''; };
  img.src = url;
}

function gxRender() {
  const names = tabNames();
  const sug = level(S.gfx_suggest);
  $('gxTitle').textContent = gt('title');
  $('gxHint').textContent = gt('firstHint');
  $('gxStep').hidden = !gx.first;

  const tabs = $('gxTabs');
  tabs.textContent = '';
  for (let t = 1; t <= 4; t++) {
    const b = document.createElement('button');
    b.className = 'gtab' + (t === gx.tab ? ' on' : '') + (t === 4 ? ' dlss' : '');
    b.dataset.tab = String(t);
    const n = document.createElement('span');
    n.textContent = names[t - 1];
    const sub = document.createElement('small');
    if (t === 4) sub.textContent = gt('test');
    else if (t === sug) sub.textContent = gt('rec');
    else { sub.textContent = '-'; sub.className = 'ph'; }
    b.append(n, sub);
    b.addEventListener('click', () => {
      gx.tab = t;
      if (t <= 3) { gx.lvl = t; gx.fps = fixFps(t, gx.fps); }
      gxRender();
    });
    tabs.append(b);
  }

  const rates = $('gxFps');
  rates.textContent = '';
  const goBtn = $('gxGo');
  if (gx.tab <= 3) {
    const pics = GPIC[gx.tab];
    showPic(1, pics[0], gt('picLobby'));
    showPic(2, pics[1], gt('picUlt'));
    const desc = gt('DESC');
    $('gxDesc').textContent = Array.isArray(desc) && desc[gx.tab - 1] != null ? String(desc[gx.tab - 1]) : '';
    $('gxNote').textContent = '';
    $('gxBig').textContent = gx.fps + ' FPS';
    $('gxUnit').textContent = gt('fpsUnit');
    for (const f of FPS[gx.tab]) {
      const b = document.createElement('button');
      b.className = 'rate' + (f === gx.fps ? ' on' : '');
      b.textContent = f + ' FPS';
      b.addEventListener('click', () => { gx.fps = f; gxRender(); });
      rates.append(b);
    }
    goBtn.disabled = false;
    goBtn.classList.remove('locked');
    goBtn.textContent = gfmt(gt('confirm'), names[gx.tab - 1]);
  } else {
    const sc = gt('scenes');
    const scenes = Array.isArray(sc) && sc.length >= 2 ? sc.map(String) : ['', ''];
    const pair = GPIC.dlss[gx.scene];
    showPic(1, pair[0], scenes[gx.scene] + ' · ' + gt('off'));
    showPic(2, pair[1], scenes[gx.scene] + ' · ' + gt('on'), true);
    $('gxDesc').textContent = gt('dlssDesc');
    $('gxNote').textContent = S.rtx ? '' : gt('dlssNoRtxMsg');
    $('gxBig').textContent = '240 FPS';
    $('gxUnit').textContent = gt('fpsUnit');
    scenes.slice(0, 2).forEach((name, i) => {
      const b = document.createElement('button');
      b.className = 'rate wide' + (i === gx.scene ? ' on' : '');
      b.textContent = name;
      b.addEventListener('click', () => { gx.scene = i; gxRender(); });
      rates.append(b);
    });
    goBtn.disabled = true;
    goBtn.classList.add('locked');
    goBtn.textContent = S.rtx ? tr('soon') : tr('need_rtx');
  }

  const facts = [];
  if (S.gpu) facts.push(String(S.gpu));
  if (num(S.ram_gb) !== 0) facts.push('RAM ' + num(S.ram_gb) + ' GB');
  $('gxWhy').textContent = gfmt(gt('reasonHead'), names[(sug || 2) - 1]) + (facts.length ? ' – ' + facts.join(', ') : '') + '.';
  $('gxBack').textContent = gx.first ? tr('btn_back') : tr('btn_cancel');
}

function gxBack() {
  hide('mGfx');
  if (gx.first) {
    su.gfx = gx.lvl;
    su.fps = gx.fps;
    drawMenu();
    show('mSetup');
  } else {
    show('mSet');
  }
}

let gxSaving = false;

async function gxConfirm() {
  if (gx.tab === 4 || gxSaving) return;
  gxSaving = true;
  try {
    if (gx.first) {
      su.gfx = gx.lvl;
      su.fps = gx.fps;
      await go.Setup(su.lang, su.gfx, su.fps);
      S.setup_done = true;
      S.gfx = su.gfx;
      S.fps = su.fps;
      hide('mGfx');
      if (!S.installed && !S.partial && !S.busy) openInstall();
    } else {
      S.gfx = gx.lvl;
      S.fps = gx.fps;
      await go.Setup(lang, S.gfx, S.fps);
      hide('mGfx');
      fillGfxSettings();
      show('mSet');
    }
  } catch (e) {
    // The choice was not stored; the chooser stays open so the user can retry.
  } finally {
    gxSaving = false;
  }
}

function fillGfxSettings() {
  const sug = level(S.gfx_suggest);
  const lv = level(S.gfx) || sug || 2;
  const sel = $('setGfx');
  sel.textContent = '';
  for (const l of [1, 2, 3]) sel.append(new Option(tr('gfx_' + l) + (l === sug ? ' ★' : ''), String(l)));
  sel.value = String(lv);
  fillFps(lv, num(S.fps));
}

function fillFps(lv, f) {
  const sel = $('setFps');
  sel.textContent = '';
  for (const r of FPS[lv]) sel.append(new Option(r + ' FPS', String(r)));
  sel.value = String(fixFps(lv, f));
}

function saveGfxSettings() {
  S.gfx = Number($('setGfx').value);
  S.fps = Number($('setFps').value);
  go.Setup(lang, S.gfx, S.fps);
}

// ---------------------------------------------------------------- ambience

let mediaAsked = { video: false, music: false };

function b64Blob(text, type) {
  const bin = atob(text);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return new Blob([bytes], { type });
}

async function loadMedia() {
  const vid = $('vid'), mus = $('music');
  if (!vid.getAttribute('src') && !mediaAsked.video) {
    mediaAsked.video = true;
    try {
      const t = await go.Media('video');
      if (typeof t === 'string' && t !== '' && !vid.getAttribute('src')) {
        vid.oncanplay = () => {
          const p = vid.play();
          if (p && p.catch) p.catch(() => {});
          vid.classList.add('on');
        };
        vid.src = URL.createObjectURL(b64Blob(t, 'video/mp4'));
      }
    } catch (e) { /* not cached yet: the poster stays */ }
    mediaAsked.video = false;
  }
  if (!mus.getAttribute('src') && !mediaAsked.music) {
    mediaAsked.music = true;
    try {
      const t = await go.Media('music');
      if (typeof t === 'string' && t !== '' && !mus.getAttribute('src')) {
        mus.volume = 0;
        mus.src = URL.createObjectURL(b64Blob(t, 'audio/ogg'));
        syncMusic();
      }
    } catch (e) { /* no music */ }
    mediaAsked.music = false;
  }
}

let fadeTimer = 0;

function fadeTo(target) {
  const m = $('music');
  clearInterval(fadeTimer);
  fadeTimer = setInterval(() => {
    const v = m.volume;
    if (Math.abs(v - target) < 0.02) {
      m.volume = target;
      clearInterval(fadeTimer);
      if (target === 0) m.pause();
      return;
    }
    m.volume = Math.min(1, Math.max(0, v + (target > v ? 0.02 : -0.02)));
  }, 50);
}

function syncMusic() {
  $('snd').classList.toggle('muted', !!S.music_off);
  const m = $('music');
  if (!m.getAttribute('src')) return;
  if (S.music_off || S.game_running) { fadeTo(0); return; }
  let p;
  try { p = m.play(); } catch (e) { return; }
  Promise.resolve(p).then(() => { if (!S.music_off && !S.game_running) fadeTo(0.35); }, () => {});
}

let actx = null;

function sfx(kind) {
  if (S.sfx_off) return;
  try {
    if (!actx) actx = new (window.AudioContext || window.webkitAudioContext)();
    const t = actx.currentTime;
    const o = actx.createOscillator(), g = actx.createGain();
    const hi = kind === 'hover';
    o.type = 'triangle';
    o.frequency.setValueAtTime(hi ? 1320 : 880, t);
    o.frequency.exponentialRampToValueAtTime(hi ? 990 : 440, t + 0.08);
    g.gain.setValueAtTime(hi ? 0.03 : 0.09, t);
    g.gain.exponentialRampToValueAtTime(0.0001, t + 0.12);
    o.connect(g);
    g.connect(actx.destination);
    o.start(t);
    o.stop(t + 0.13);
  } catch (e) { /* audio is decoration only */ }
}

const HOVER_SEL = '.chip, #mainBtn, #gear, .ncard, .btn1, .btn2, .brand';
const CLICK_SEL = 'button, .chip, .ncard, .brand, a';

// Embers: 60 particles rising over the scene.
const EMBERS = [];

function ember(first) {
  return {
    x: Math.random() * 1190, y: first ? Math.random() * 730 : 740,
    v: 0.25 + Math.random() * 0.9, s: 0.6 + Math.random() * 2,
    h: Math.random() < 0.65 ? 28 : 205, w: Math.random() * 6.28,
  };
}

function startEmbers() {
  if (window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches) return;
  const cv = $('fx');
  const ctx = cv.getContext && cv.getContext('2d');
  if (!ctx) return;
  for (let i = 0; i < 60; i++) EMBERS.push(ember(true));
  const frame = () => {
    ctx.clearRect(0, 0, 1190, 730);
    for (let i = 0; i < EMBERS.length; i++) {
      const p = EMBERS[i];
      p.y -= p.v;
      p.w += 0.02;
      p.x += 0.4 * Math.sin(p.w);
      if (p.y < -10) { EMBERS[i] = ember(false); continue; }
      const a = Math.min(1, (740 - p.y) / 260) * 0.8;
      ctx.beginPath();
      ctx.fillStyle = 'hsla(' + p.h + ',100%,66%,' + a.toFixed(3) + ')';
      ctx.shadowBlur = 8;
      ctx.shadowColor = 'hsla(' + p.h + ',100%,60%,1)';
      ctx.arc(p.x, p.y, p.s, 0, Math.PI * 2);
      ctx.fill();
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

const CAT = {
  'thông báo': 'notice', notice: 'notice', announcement: 'notice',
  'sự kiện': 'event', event: 'event', events: 'event',
  'hướng dẫn': 'guide', guide: 'guide', guides: 'guide',
  'cộng đồng': 'community', community: 'community',
  'cập nhật': 'update', update: 'update',
};

function newsKind(cat) {
  const k = String(cat == null ? '' : cat).trim().toLowerCase();
  return Object.prototype.hasOwnProperty.call(CAT, k) ? CAT[k] : 'news';
}

function newsDate(text) {
  if (!text) return '';
  const d = new Date(String(text));
  if (isNaN(d.getTime())) return '';
  const loc = lang === 'zh-cn' ? 'zh-CN' : lang === 'zh-tw' ? 'zh-TW' : lang;
  try { return d.toLocaleDateString(loc, { day: 'numeric', month: 'short' }); } catch (e) { return ''; }
}

function renderNews() {
  const row = $('cards');
  row.textContent = '';
  if (news == null || !Array.isArray(news) || news.length === 0) {
    const m = document.createElement('div');
    m.className = 'nempty';
    m.textContent = news == null ? '…' : tr('news_empty');
    row.append(m);
    return;
  }
  news.slice(0, 3).forEach((item, i) => {
    item = item && typeof item === 'object' ? item : {};
    const card = document.createElement('div');
    card.className = 'ncard';
    card.style.animationDelay = (i * 0.08).toFixed(2) + 's';
    card.addEventListener('click', () => go.OpenNews(String(item.link || '')));
    if (item.image) {
      const img = document.createElement('img');
      img.alt = '';
      img.onerror = () => { img.removeAttribute('src'); img.hidden = true; };
      img.src = String(item.image);
      card.append(img);
    }
    const body = document.createElement('div');
    body.className = 'nbody';
    const meta = document.createElement('div');
    meta.className = 'nmeta';
    const kind = newsKind(item.cat);
    const lab = document.createElement('span');
    lab.className = 'nlab k-' + kind;
    lab.textContent = tr('lab_' + kind);
    const date = document.createElement('span');
    date.className = 'ndate';
    date.textContent = newsDate(item.date);
    meta.append(lab, date);
    const title = document.createElement('div');
    title.className = 'ntitle';
    title.textContent = String(item.title == null ? '' : item.title);
    body.append(meta, title);
    card.append(body);
    row.append(card);
  });
}

function renderSocial() {
  $('grpChip').hidden = !social.group;
  // The brand link names the site it opens.
  if (social.site) {
    try { $('brandHost').textContent = new URL(String(social.site)).host.replace(/^www\./, ''); } catch (e) { /* keep the built-in name */ }
  }
}

function openSoc(key) {
  const url = social[key];
  if (url) go.OpenURL(String(url));
  else go.Open(key === 'fanpage' ? 'facebook' : key);
}

// ---------------------------------------------------------------- wiring

function wire() {
  window.addEventListener('resize', fit);

  $('tb').addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    if (e.target.closest('button, .chip, select, a, input')) return;
    go.Drag();
  });
  $('bMin').addEventListener('click', () => go.Min());
  $('bClose').addEventListener('click', () => go.Close());
  $('lang').addEventListener('change', (e) => setLang(e.target.value));
  $('setLang').addEventListener('change', (e) => setLang(e.target.value));
  $('mainBtn').addEventListener('click', mainClick);
  $('gear').addEventListener('click', openSettings);
  $('snd').addEventListener('click', () => {
    S.music_off = !S.music_off;
    go.SetSound(!!S.music_off, !!S.sfx_off);
    syncMusic();
  });

  document.querySelectorAll('[data-soc]').forEach((el) => el.addEventListener('click', (e) => {
    e.preventDefault();
    openSoc(el.dataset.soc);
  }));
  $('newsAll').addEventListener('click', (e) => { e.preventDefault(); go.Open('news'); });

  // Install dialog.
  $('instBrowse').addEventListener('click', browse);
  $('instDir').addEventListener('input', () => { $('instGo').disabled = true; });
  $('instDir').addEventListener('change', () => checkDir($('instDir').value));
  $('instGo').addEventListener('click', install);

  // Settings dialog.
  $('setOpen').addEventListener('click', () => go.OpenFolder());
  $('setRepair').addEventListener('click', () => { hide('mSet'); go.Repair(); });
  $('setClose').addEventListener('change', (e) => { S.close_on_play = e.target.checked; go.SetClose(e.target.checked); });
  $('setMusic').addEventListener('change', (e) => {
    S.music_off = !e.target.checked;
    go.SetSound(!!S.music_off, !!S.sfx_off);
    syncMusic();
  });
  $('setSfx').addEventListener('change', (e) => {
    S.sfx_off = !e.target.checked;
    go.SetSound(!!S.music_off, !!S.sfx_off);
  });
  $('setLimit').addEventListener('change', (e) => {
    S.limit_mbs = Number(e.target.value) || 0;
    go.SetLimit(S.limit_mbs);
  });
  $('setUninstall').addEventListener('click', () => ask(tr('uninstall_game'), () => { hide('mSet'); go.UninstallGame(); }));
  $('setSupport').addEventListener('click', (e) => { e.preventDefault(); go.Open('support'); });
  $('setGfxView').addEventListener('click', () => { hide('mSet'); openGfx(false); });
  $('setGfx').addEventListener('change', () => {
    const lv = Number($('setGfx').value);
    fillFps(lv, Number($('setFps').value));
    saveGfxSettings();
  });
  $('setFps').addEventListener('change', saveGfxSettings);

  // Confirm dialog.
  $('askOk').addEventListener('click', () => {
    const act = askAction;
    askAction = null;
    hide('mAsk');
    if (act) act();
  });

  // First run and chooser.
  $('suDiscord').addEventListener('click', () => openSoc('discord'));
  $('suGo').addEventListener('click', () => { hide('mSetup'); openGfx(true); });
  $('gxBack').addEventListener('click', gxBack);
  $('gxGo').addEventListener('click', gxConfirm);

  // Shared dialog rules; the first-run step can only be left forward.
  document.querySelectorAll('[data-close]').forEach((b) => b.addEventListener('click', () => {
    const m = b.closest('.modal');
    if (m) m.hidden = true;
  }));
  document.querySelectorAll('.modal').forEach((m) => m.addEventListener('mousedown', (e) => {
    if (e.target === m && m.id !== 'mSetup') m.hidden = true;
  }));
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    document.querySelectorAll('.modal').forEach((m) => { if (m.id !== 'mSetup') m.hidden = true; });
  });
  document.addEventListener('contextmenu', (e) => {
    const t = e.target;
    const textInput = t instanceof HTMLTextAreaElement ||
      (t instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit', 'range'].includes(t.type));
    if (!textInput) e.preventDefault();
  });

  // Interface sounds.
  document.addEventListener('mouseover', (e) => {
    const el = e.target.closest && e.target.closest(HOVER_SEL);
    if (el && !(e.relatedTarget && el.contains(e.relatedTarget))) sfx('hover');
  });
  document.addEventListener('click', (e) => {
    if (e.target.closest && e.target.closest(CLICK_SEL)) sfx('click');
  }, true);
}

async function start() {
  fit();
  wire();
  buildLangSelectors();
  try {
    const st = await go.State();
    if (st && typeof st === 'object') {
      S = st;
      if (st.progress && typeof st.progress === 'object') P = st.progress;
      lang = st.lang ? String(st.lang) : 'en';
    }
  } catch (e) { /* keep the empty state: the page still draws */ }
  syncLangSelectors();
  applyText();
  $('setGfxView').textContent = gt('title') + ' ›';
  render();
  renderNews();
  restartTips();
  syncMusic();
  startEmbers();
  loadMedia();
  if (!S.setup_done) openSetup();
  go.Social().then((m) => { social = m && typeof m === 'object' ? m : {}; renderSocial(); }, () => { social = {}; renderSocial(); });
  let list = null;
  try { list = await go.News(); } catch (e) { list = null; }
  news = Array.isArray(list) ? list : [];
  renderNews();
}

start();
