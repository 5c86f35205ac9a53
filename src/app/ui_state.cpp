/*
 * Turns the launcher's page state into the JSON object the page reads, and derives some of its
 * fields from system and channel data. encodeUIState writes every field through json::Writer in
 * one fixed key order, leaves out channel_error when it is empty, and embeds the progress block as
 * already-encoded JSON.
 */
#include "app/ui_state.h"

#include "base/json.h"
#include "base/text.h"
#include "channel/cdn.h"

namespace ostrel {

std::string encodeUIState(const UIState& s) {
  json::Writer w;
  w.beginObject()
      .key("launcher_version")
      .string(s.launcherVersion)
      .key("lang")
      .string(s.lang)
      .key("install_dir")
      .string(s.installDir)
      .key("default_dir")
      .string(s.defaultDir)
      .key("installed")
      .string(s.installed)
      .key("latest")
      .string(s.latest)
      .key("online")
      .boolean(s.online)
      .key("checking")
      .boolean(s.checking);
  // The only key that may be absent; the writer's comma handling lets it sit between the others.
  if (!s.channelError.empty()) w.key("channel_error").string(s.channelError);
  w.key("dl_total")
      .integer(s.DlTotal)
      .key("full_size")
      .integer(s.FullSize)
      .key("partial")
      .boolean(s.partial)
      .key("busy")
      .boolean(s.busy)
      .key("game_running")
      .boolean(s.gameRunning)
      .key("self_pct")
      .integer(s.selfPct)
      .key("close_on_play")
      .boolean(s.closeOnPlay)
      .key("music_off")
      .boolean(s.musicOff)
      .key("sfx_off")
      .boolean(s.sfxOff)
      .key("limit_mbs")
      .integer(s.limitMBs)
      .key("setup_done")
      .boolean(s.setupDone)
      .key("gfx")
      .integer(s.gfx)
      .key("fps")
      .integer(s.fps)
      .key("gfx_suggest")
      .integer(s.gfxSuggest)
      .key("gpu")
      .string(s.gpu)
      .key("lang_suggest")
      .string(s.langSuggest)
      .key("rtx")
      .boolean(s.rtx)
      .key("ram_gb")
      .integer(s.RamGB)
      .key("gfx_pics")
      .string(s.gfxPics)
      .key("notice")
      .string(s.notice)
      .key("maint")
      .boolean(s.maint)
      .key("progress")
      .raw(encodeProgress(s.prog))
      .endObject();
  return w.take();
}

// Adds 512 MiB before the integer division by 1 GiB, so the result rounds to nearest: 8.4 GiB
// gives 8 and 7.6 GiB gives 8.
int64_t ramGB(uint64_t bytes) { return static_cast<int64_t>((bytes + (512ULL << 20)) / (1ULL << 30)); }

bool isRTX(std::string_view adapterName) {
  std::string n = toLowerAscii(adapterName);
  // Both substrings are needed, anywhere in the lowered name; "RTX" without "nvidia" returns
  // false.
  return n.find("nvidia") != std::string::npos && n.find("rtx") != std::string::npos;
}

std::string noticeFor(const Channel& ch, const std::string& lang) {
  // An entry that exists but is empty falls through to English; the English entry is returned even
  // when it is empty.
  if (auto it = ch.notice.find(lang); it != ch.notice.end() && !it->second.empty()) return it->second;
  if (auto it = ch.notice.find("en"); it != ch.notice.end()) return it->second;
  return "";
}

std::pair<int64_t, int64_t> manifestSizes(const Manifest& m) {
  int64_t dl = 0, full = 0;
  // dl sums netSize per file and full sums the declared sizes; an empty manifest gives {0, 0}.
  for (auto& f : m.files) {
    dl += netSize(f);
    full += f.size;
  }
  return {dl, full};
}

std::string gfxPicsBase() { return defaultCDNBase() + "qivcontent/gfx100_v1/"; }

}  // namespace ostrel
