// Content network access: the base address, the channel path and bounded document fetches.
#pragma once

#include <cstdint>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace ostrel {

inline constexpr int64_t kChannelLimit = 1 << 20;
inline constexpr int64_t kSignatureLimit = 4096;
inline constexpr int64_t kManifestLimit = 64LL << 20;
inline constexpr int64_t kPageLimit = 4LL << 20;

// The CDN base address, always ending in "/".
std::string cdnBase();
// The compiled-in base address, whatever the environment says.
std::string defaultCDNBase();
// The channel document's path relative to the base.
std::string channelPath();

// GET with "Cache-Control: no-cache" and a 45 s deadline; only status 200 is success; the
// body is silently cut at `limit` bytes.
Result<std::string> fetchBytes(const Context& ctx, const std::string& url, int64_t limit);

}  // namespace ostrel
