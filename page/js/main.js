// Wiring of the page's controls and the start-up sequence.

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
