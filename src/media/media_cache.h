// The background media cache: the video and music the channel names, downloaded from the
// content network, verified by SHA-256 and kept in <data folder>/media named by their digest.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "channel/channel.h"
#include "media/settings_access.h"

namespace ostrel {

inline constexpr int64_t kMediaLimit = 64LL << 20;
inline constexpr std::chrono::seconds kMediaDeadline{300};
// What the page is told when media are ready.
inline constexpr const char* kOnMediaScript = "window.onMedia&&window.onMedia()";

// The file extension of a media kind ("video": "mp4", "music": "ogg"); empty for any other.
std::string_view mediaExtension(std::string_view kind);

// Whether a text is a SHA-256 digest: exactly 64 hexadecimal digits, any letter case.
bool isDigestText(std::string_view s);

// <data folder>/media.
std::string mediaDir(const std::string& dataFolder);

// <data folder>/media/<lower-case digest>.<extension>; empty when the digest is not 64
// hexadecimal digits, so a name from outside input never leaves the folder. An unknown kind
// gives a name ending in a bare dot.
std::string mediaPath(const std::string& dataFolder, std::string_view kind, const ChannelMedia& m);

// Makes sure a verified copy of the entry is cached: at once when a file of the entry's size
// is there, otherwise downloaded from cdnBase() + url (300 s deadline, 64 MiB at most) through
// a ".part" file, checked for size and digest, renamed into place, and the older files of the
// kind removed. Errors: "no %s" (kind), "HTTP %d", "%s checksum mismatch", transport and file
// errors.
Status ensureMedia(const Context& ctx, const std::string& dataFolder, const std::string& kind,
                   const ChannelMedia& m);

// Caches every kind the channel names, one task per kind, and records the ready ones in the
// settings' "media" map in one update. True when at least one kind is ready; false without a
// channel or media. Failures of single kinds are dropped.
bool syncMedia(const Context& ctx, const std::string& dataFolder, const Channel* channel,
               const SettingsAccess& settings = {});

// syncMedia, then `eval(kOnMediaScript)` when it reports media ready, on the calling thread.
// Returns its result.
bool syncMediaAndNotify(const Context& ctx, const std::string& dataFolder, const Channel* channel,
                        const std::function<void(const std::string&)>& eval,
                        const SettingsAccess& settings = {});

// The cached file of a kind that the settings record, as standard Base64, or empty text when
// none is recorded, the file is missing, is not a regular file or has another size.
std::string mediaBase64(const std::string& dataFolder, std::string_view kind,
                        const SettingsAccess& settings = {});

}  // namespace ostrel
