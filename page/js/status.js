// Status display: status line, bar and main button; tips; window fit; language switch; state pushes.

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

  // Progress arrives several times a second: the button's parts are replaced only when they
  // change, or a click whose press landed on the old icon would never arrive.
  const btn = $('mainBtn');
  const label = tr(r.label);
  if ($('mainTxt').textContent !== label) $('mainTxt').textContent = label;
  if (btn.dataset.icon !== r.icon) $('mainIc').innerHTML = ICONS[r.icon] || '';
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

