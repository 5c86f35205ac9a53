// The page state record and the pure rules its fields follow.
#pragma once

#include <cstdint>
#include <string>

#include "channel/channel.h"
#include "channel/manifest.h"
#include "installer/installer.h"

namespace ostrel {

struct UIState {
  std::string launcherVersion;
  std::string lang;
  std::string installDir;
  std::string defaultDir;
  std::string installed;
  std::string latest;
  bool online = false;
  bool checking = false;
  std::string channelError;  // left out of the JSON when empty
  int64_t DlTotal = 0;
  int64_t FullSize = 0;
  bool partial = false;
  bool busy = false;
  bool gameRunning = false;
  int selfPct = 0;
  bool closeOnPlay = false;
  bool musicOff = false;
  bool sfxOff = false;
  int limitMBs = 0;
  bool setupDone = false;
  int gfx = 0;
  int fps = 0;
  int gfxSuggest = 0;
  std::string gpu;
  std::string langSuggest;
  bool rtx = false;
  int64_t RamGB = 0;
  std::string gfxPics;
  std::string notice;
  bool maint = false;
  Progress prog;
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
