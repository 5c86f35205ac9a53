#include "localdata/settings.h"

#include <atomic>
#include <mutex>

#include "base/paths.h"
#include "localdata/atomic_file.h"
#include "localdata/folders.h"
#include "sys/file.h"

namespace ostrel {

Status decodeJson(const json::Value& v, Settings& out) {
  return json::Fields()
      .add("install_dir", out.installDir)
      .add("lang", out.lang)
      .add("close_on_play", out.closeOnPlay)
      .add("workers", out.workers)
      .add("last_news", out.lastNews)
      .add("skipped_version", out.skippedVersion)
      .add("music_off", out.musicOff)
      .add("sfx_off", out.sfxOff)
      .add("limit_mbs", out.limitMBs)
      .add("media", out.media)
      .add("social", out.social)
      .add("setup_done", out.setupDone)
      .add("gfx", out.gfx)
      .add("fps", out.fps)
      .decode(v, "settings");
}

std::string encodeSettings(const Settings& s) {
  json::Writer w(/*indent=*/true);
  w.beginObject();
  w.key("install_dir").string(s.installDir);
  w.key("lang").string(s.lang);
  w.key("close_on_play").boolean(s.closeOnPlay);
  if (s.workers != 0) w.key("workers").integer(s.workers);
  if (!s.lastNews.empty()) {
    w.key("last_news").beginArray();
    for (auto& n : s.lastNews) writeJson(w, n);
    w.endArray();
  }
  if (!s.skippedVersion.empty()) w.key("skipped_version").string(s.skippedVersion);
  if (s.musicOff) w.key("music_off").boolean(true);
  if (s.sfxOff) w.key("sfx_off").boolean(true);
  if (s.limitMBs != 0) w.key("limit_mbs").integer(s.limitMBs);
  if (!s.media.empty()) {
    w.key("media").beginObject();
    for (auto& [kind, m] : s.media) {  // std::map: ascending key order
      w.key(kind);
      writeJson(w, m);
    }
    w.endObject();
  }
  if (!s.social.empty()) {
    w.key("social").beginObject();
    for (auto& [name, link] : s.social) w.key(name).string(link);
    w.endObject();
  }
  if (s.setupDone) w.key("setup_done").boolean(true);
  if (s.gfx != 0) w.key("gfx").integer(s.gfx);
  if (s.fps != 0) w.key("fps").integer(s.fps);
  w.endObject();
  return w.take();
}

std::string settingsPath() { return joinPath(dataDir(), "settings.json"); }

namespace {

// The live record is never edited in place: an update copies it, changes the copy and
// publishes it, so every snapshot handed out stays as it was.
std::mutex gSettingsMu;  // guards gLive; held only to copy or run a short change
std::shared_ptr<const Settings> gLive = std::make_shared<const Settings>();

// Serialises saves so that only one writes settings.json.tmp at a time. Taken before the
// settings lock, never while holding it.
std::mutex gSaveMu;

// Set when the file on disk could not be decoded whole: the next save first moves it aside
// to settings.json.bad, so what the player had there is not lost without a trace.
std::atomic<bool> gKeepAside{false};

}  // namespace

void loadSettings() {
  auto fresh = std::make_shared<Settings>();
  if (auto bytes = readOwnFile(settingsPath(), 1 << 20)) {  // no link followed, no FIFO, bounded
    // A broken file is no error: what decoded stays, the rest keeps its zero value, and the
    // next save rewrites the file whole after keeping the old one beside it.
    gKeepAside = !json::decodeDocument(*bytes, *fresh);
  } else {
    gKeepAside = false;
  }
  std::lock_guard lk(gSettingsMu);
  gLive = std::move(fresh);
}

std::shared_ptr<const Settings> getSettings() {
  std::lock_guard lk(gSettingsMu);
  return gLive;
}

void updateSettings(const std::function<void(Settings&)>& change) {
  {
    std::lock_guard lk(gSettingsMu);
    auto next = std::make_shared<Settings>(*gLive);
    change(*next);
    gLive = std::move(next);
  }
  (void)saveSettings();
}

Status saveSettings() {
  std::lock_guard saveLock(gSaveMu);
  std::shared_ptr<const Settings> snap = getSettings();
  std::string dir = dataDir();
  OSTREL_TRY(makeDirs(dir));
  std::string path = joinPath(dir, "settings.json");
  // A rename moves a link itself, never what it points to. Should it fail, the save still
  // goes ahead: keeping the player's current choices matters more.
  if (gKeepAside.exchange(false)) (void)replaceFile(path, path + ".bad");
  return writeFileAtomic(path, encodeSettings(*snap));
}

}  // namespace ostrel
