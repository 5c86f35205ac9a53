// The signed channel document: what the current game and launcher releases are.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/json.h"

namespace ostrel {

struct ChannelMedia {
  std::string url;
  std::string sha256;
  int64_t size = 0;
  bool operator==(const ChannelMedia&) const = default;
};

struct ChannelGame {
  std::string version;
  std::string build;
  std::string manifest;
  std::string sha256;
  int64_t size = 0;
};

struct ChannelLauncher {
  std::string version;
  std::string url;
  std::string sha256;
  int64_t size = 0;
};

struct Channel {
  std::map<std::string, ChannelMedia> media;
  int64_t schema = 0;
  ChannelGame game;
  std::optional<ChannelLauncher> launcher;
  int64_t workers = 0;
  std::map<std::string, std::string> notice;
  bool maintenance = false;
};

Status decodeJson(const json::Value& v, ChannelMedia& out);
Status decodeJson(const json::Value& v, ChannelGame& out);
Status decodeJson(const json::Value& v, ChannelLauncher& out);
Status decodeJson(const json::Value& v, Channel& out);

void writeJson(json::Writer& w, const ChannelMedia& m);
void writeJson(json::Writer& w, const Channel& c);
// Compact JSON in member order, empty optional members left out.
std::string encodeChannel(const Channel& c);

// The compiled-in release public key (standard Base64 of 32 bytes; empty in an
// unconfigured build).
const char* releasePublicKey();

// Checks the detached signature against the compiled-in key.
Status verifySig(std::string_view channelBytes, std::string_view sigBytes);
// The same check against a given key text.
Status verifySigWithKey(std::string_view keyBase64, std::string_view channelBytes, std::string_view sigBytes);

// The "?t=" cache-busting number for a moment: whole seconds since 1970 divided by 30.
int64_t cacheBust(int64_t unixSeconds);

// Fetches, verifies and decodes the channel document.
Result<Channel> fetchChannel(const Context& ctx);

// Decodes channel bytes that passed the signature check and applies the format check.
Result<Channel> decodeChannel(std::string_view bytes);

}  // namespace ostrel
