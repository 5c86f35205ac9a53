// The game manifest: every file of one release, trusted through the channel's digest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "channel/channel.h"

namespace ostrel {

struct ManifestFile {
  std::string path;        // "/"-separated path in the game folder
  int64_t size = 0;        // installed size
  std::string sha256;      // SHA-256 of the installed file, hex in any letter case
  std::string object;      // object key on the CDN
  std::string packing;     // "" or "gz"
  int64_t packedSize = 0;  // size of the packed object
  bool operator==(const ManifestFile&) const = default;
};

struct Manifest {
  int64_t schema = 0;
  std::string product;
  std::string version;
  std::string build;
  std::string exe;
  std::vector<std::string> args;
  std::vector<ManifestFile> files;
  bool operator==(const Manifest&) const = default;
};

// The most entries a manifest may list: far above any real game, and a bound on the memory a
// crafted manifest can claim (a few bytes of text per empty entry would otherwise cost a full
// record each).
inline constexpr size_t kMaxManifestFiles = 1000000;

// Bytes the entry costs to download.
inline int64_t netSize(const ManifestFile& f) { return f.packing.empty() ? f.size : f.packedSize; }

// Whether a manifest path may be written inside the game folder.
bool safeRelPath(std::string_view p);

// Decodes manifest JSON into `m` with the lenient reading rules, streaming: no document tree
// of the whole text is built. A syntax error decodes nothing useful; a wrong member type is
// reported as the first such error after the rest was decoded.
Status decodeManifestJson(std::string_view bytes, Manifest& m);

// The same decoding through a whole document tree: slower and twice the memory, kept as the
// reference the streaming reader is checked against (tests, fuzzing, the benchmark).
Status decodeManifestTree(std::string_view bytes, Manifest& m);

// Decodes manifest bytes (already checked against the channel) and applies the format and
// path checks.
Result<Manifest> decodeManifest(std::string_view bytes);

// Fetches the channel's manifest, checks its digest and decodes it.
Result<Manifest> fetchManifest(const Context& ctx, const Channel& ch);

}  // namespace ostrel
