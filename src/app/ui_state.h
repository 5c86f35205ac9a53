// The page state record and the pure rules its fields follow.
#pragma once

#include <cstdint>
#include <string>

#include "channel/channel.h"
#include "channel/manifest.h"
#include "installer/installer.h"

namespace ostrel {

struct UIState {
  std::string LauncherVersion;
  std::string Lang;
  std::string InstallDir;
  std::string DefaultDir;
  std::string Installed;
  std::string Latest;
  bool Online = false;
  bool Checking = false;
  std::string ChannelError;  // left out of the JSON when empty
  int64_t DlTotal = 0;
  int64_t FullSize = 0;
  bool Partial = false;
  bool Busy = false;
  bool GameRunning = false;
  int SelfPct = 0;
  bool CloseOnPlay = false;
  bool MusicOff = false;
  bool SfxOff = false;
  int LimitMBs = 0;
  bool SetupDone = false;
  int Gfx = 0;
  int Fps = 0;
  int GfxSuggest = 0;
  std::string GPU;
  std::string LangSuggest;
  bool RTX = false;
  int64_t RamGB = 0;
  std::string GfxPics;
  std::string Notice;
  bool Maint = false;
  Progress Prog;
};

// The page's JSON form, keys in the page's order.
std::string encodeUIState(const UIState& s);

// Whole GiB, rounded to nearest.
int64_t ramGB(uint64_t bytes);
// An NVIDIA RTX card, by its name in any letter case.
bool isRTX(std::string_view adapterName);
// The channel's notice for a language: its own entry, else English, else "".
std::string noticeFor(const Channel& ch, const std::string& lang);
// Bytes to download for a full install and bytes installed.
std::pair<int64_t, int64_t> manifestSizes(const Manifest& m);
// Base address of the graphics chooser's pictures (the compiled-in CDN, never the override).
std::string gfxPicsBase();

}  // namespace ostrel
