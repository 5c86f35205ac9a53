// Game releases for installer tests: objects (plain or gzip-packed), the manifest and the
// signed channel, written below a CDN root or kept in memory for the fault server.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel/manifest.h"

namespace ostrel::test {

struct GameFile {
  std::string path;
  std::string content;
  bool gz = false;
};

struct Release {
  Manifest manifest;
  Channel channel;
  std::map<std::string, std::string> objects;  // object key -> bytes as served
};

std::string gzipText(const std::string& bytes);

// Builds a release; with a non-empty cdnRoot, also writes objects, manifest and signed
// channel below cdnRoot/sub ("pc/latest.json", "manifests/<version>.json", "objects/...").
Release makeRelease(const std::string& version, const std::vector<GameFile>& files,
                    const std::string& cdnRoot = "", const std::string& sub = "");

// Writes the release's files into a game folder as an install would leave them.
void writeGame(const std::string& dir, const std::vector<GameFile>& files);

// A deterministic incompressible byte string.
std::string noise(size_t n, unsigned seed);

}  // namespace ostrel::test
