// How media, news and community links read and change the launcher's settings. The default
// is the process-wide record (getSettings, updateSettings); tests and callers may pass their
// own.
#pragma once

#include <functional>
#include <memory>

#include "localdata/settings.h"

namespace ostrel {

struct SettingsAccess {
  // A snapshot that never changes.
  std::function<std::shared_ptr<const Settings>()> get = getSettings;
  // The serialised read-modify-write update; the change is short and does no I/O.
  std::function<void(const std::function<void(Settings&)>&)> update = updateSettings;
};

}  // namespace ostrel
