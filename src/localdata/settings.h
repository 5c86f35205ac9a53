// The launcher's settings: one process-wide record, read as immutable snapshots, changed
// only through updateSettings, and saved whole to settings.json after every change.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "channel/channel.h"
#include "localdata/news.h"

namespace ostrel {

// Members in file order; the zero value of each is meaningful (see encodeSettings for the
// members left out of the file).
struct Settings {
  std::string installDir;                     // "install_dir": chosen game folder, empty while none
  std::string lang;                           // "lang": interface language code
  bool closeOnPlay = false;                   // "close_on_play"
  int workers = 0;                            // "workers": 0 means the channel's value
  std::vector<News> lastNews;                 // "last_news": last good news list
  std::string skippedVersion;                 // "skipped_version": carried through, unused
  bool musicOff = false;                      // "music_off"
  bool sfxOff = false;                        // "sfx_off"
  int limitMBs = 0;                           // "limit_mbs": MB/s, 0 means unlimited
  std::map<std::string, ChannelMedia> media;  // "media": cached media by kind
  std::map<std::string, std::string> social;  // "social": community links by name
  bool setupDone = false;                     // "setup_done"
  int gfx = 0;                                // "gfx": 1..3, 0 means not chosen
  int fps = 0;                                // "fps": 30, 60 or 120, 0 means not chosen
  // "failed_launcher": a launcher build that did not start after a self-update; not tried
  // again until the channel names a newer one
  std::string failedLauncher;

  bool operator==(const Settings&) const = default;
};

Status decodeJson(const json::Value& v, Settings& out);
// The settings.json text: two-space indentation, LF, no final line break, members in record
// order with empty lists and maps, zeros, false and empty optional texts left out
// ("install_dir", "lang" and "close_on_play" are always written).
std::string encodeSettings(const Settings& s);

// <data folder>/settings.json.
std::string settingsPath();

// Resets the record and reads settings.json; a missing or broken file leaves zero values
// (members decoded before a type error keep theirs). Called once at start.
void loadSettings();

// A snapshot of the whole record. It never changes: later updates publish a new record.
std::shared_ptr<const Settings> getSettings();

// Runs `change` on the calling thread, on the live record under the settings lock, then saves. The change
// must be short, do no input or output, and not call getSettings or updateSettings.
void updateSettings(const std::function<void(Settings&)>& change);

// Writes the current record to settings.json. Saves from several threads are serialised, and
// each writes a copy taken after it got its turn, so the file ends with the latest record.
// Callers may ignore the result: the in-memory record stays authoritative.
Status saveSettings();

}  // namespace ostrel
