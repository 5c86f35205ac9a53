// Texts: translation lookups, number/size/duration formatting and error wording.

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

