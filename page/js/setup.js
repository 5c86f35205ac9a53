// First-run setup and the graphics chooser.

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

