#include "app/ui_state.h"

#include "base/json.h"
#include "base/text.h"
#include "channel/cdn.h"

namespace ostrel {

std::string encodeUIState(const UIState& s) {
  json::Writer w;
  w.beginObject()
      .key("launcher_version").string(s.LauncherVersion)
      .key("lang").string(s.Lang)
      .key("install_dir").string(s.InstallDir)
      .key("default_dir").string(s.DefaultDir)
      .key("installed").string(s.Installed)
      .key("latest").string(s.Latest)
      .key("online").boolean(s.Online)
      .key("checking").boolean(s.Checking);
  if (!s.ChannelError.empty()) w.key("channel_error").string(s.ChannelError);
  w.key("dl_total").integer(s.DlTotal)
      .key("full_size").integer(s.FullSize)
      .key("partial").boolean(s.Partial)
      .key("busy").boolean(s.Busy)
      .key("game_running").boolean(s.GameRunning)
      .key("self_pct").integer(s.SelfPct)
      .key("close_on_play").boolean(s.CloseOnPlay)
      .key("music_off").boolean(s.MusicOff)
      .key("sfx_off").boolean(s.SfxOff)
      .key("limit_mbs").integer(s.LimitMBs)
      .key("setup_done").boolean(s.SetupDone)
      .key("gfx").integer(s.Gfx)
      .key("fps").integer(s.Fps)
      .key("gfx_suggest").integer(s.GfxSuggest)
      .key("gpu").string(s.GPU)
      .key("lang_suggest").string(s.LangSuggest)
      .key("rtx").boolean(s.RTX)
      .key("ram_gb").integer(s.RamGB)
      .key("gfx_pics").string(s.GfxPics)
      .key("notice").string(s.Notice)
      .key("maint").boolean(s.Maint)
      .key("progress").raw(encodeProgress(s.Prog))
      .endObject();
  return w.take();
}

int64_t ramGB(uint64_t bytes) { return static_cast<int64_t>((bytes + (512ULL << 20)) / (1ULL << 30)); }

bool isRTX(std::string_view adapterName) {
  std::string n = toLowerAscii(adapterName);
  return n.find("nvidia") != std::string::npos && n.find("rtx") != std::string::npos;
}

std::string noticeFor(const Channel& ch, const std::string& lang) {
  if (auto it = ch.notice.find(lang); it != ch.notice.end() && !it->second.empty()) return it->second;
  if (auto it = ch.notice.find("en"); it != ch.notice.end()) return it->second;
  return "";
}

std::pair<int64_t, int64_t> manifestSizes(const Manifest& m) {
  int64_t dl = 0, full = 0;
  for (auto& f : m.files) {
    dl += netSize(f);
    full += f.size;
  }
  return {dl, full};
}

std::string gfxPicsBase() { return defaultCDNBase() + "qivcontent/gfx100_v1/"; }

}  // namespace ostrel
