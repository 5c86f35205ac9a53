// Dialogs: install folder, settings and confirmation.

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

