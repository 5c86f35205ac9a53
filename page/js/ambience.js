// Ambience: cached video and music, sounds, embers, news and community links.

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

