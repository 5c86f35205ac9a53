// ostrel-demo-game <dir> [--mb N]: writes a demo game folder of about N MB (default 300):
// a few large archives, some incompressible and some packable, and many small text and
// binary files, the way a real release mixes them. Deterministic: the same size always
// gives the same bytes, so republishing reuses every object.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "sys/file.h"

namespace ostrel {
namespace {

struct Rng {
  uint64_t x;
  uint64_t next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  }
};

std::string noise(size_t n, uint64_t seed) {
  Rng r{seed * 0x9E3779B97F4A7C15ULL + 1};
  std::string s(n, '\0');
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v = r.next();
    for (int k = 0; k < 8; ++k) s[i + k] = static_cast<char>(v >> (8 * k));
  }
  for (; i < n; ++i) s[i] = static_cast<char>(r.next());
  return s;
}

// Text that packs about three to one, like configuration, scripts and localisation.
std::string prose(size_t n, uint64_t seed) {
  static const char* words[] = {"ember", "shield", "pyre",   "clash", "ostrel", "banner", "forge",  "ash",
                                "spear", "tower",  "wyvern", "gate",  "river",  "stone",  "crown",  "flame",
                                "rune",  "valley", "oath",   "storm", "keep",   "lance",  "harbor", "ward"};
  Rng r{seed * 0xD1B54A32D192ED03ULL + 7};
  std::string s;
  s.reserve(n + 16);
  while (s.size() < n) {
    uint64_t v = r.next();
    s += words[v % 24];
    s += (v >> 8) % 11 == 0 ? ".\n" : (v >> 12) % 5 == 0 ? ", " : " ";
    if ((v >> 16) % 37 == 0) s += strf("%llu ", static_cast<unsigned long long>((v >> 20) % 100000));
  }
  s.resize(n);
  return s;
}

int run(const std::string& dir, int64_t mb) {
  int64_t budget = mb << 20;
  int64_t written = 0;
  auto put = [&](const std::string& rel, const std::string& bytes) {
    std::string path = joinRel(dir, rel);
    if (auto s = makeDirs(parentDir(path)); !s) return false;
    if (auto s = writeFile(path, bytes); !s) {
      std::fprintf(stderr, "ostrel-demo-game: %s\n", s.error().message().c_str());
      return false;
    }
    written += static_cast<int64_t>(bytes.size());
    return true;
  };
  if (!put("Brennic_Data/app.info", "Ostrel Studio\nPyreclash\n")) return 1;
  // Large archives: 70 % of the size. Textures and video do not pack; the core archive
  // is half packable.
  struct Big {
    const char* rel;
    int share;  // percent of the budget
    bool packable;
  } bigs[] = {{"Brennic_Data/Paks/core.pak", 25, true},
              {"Brennic_Data/Paks/textures.pak", 20, false},
              {"Brennic_Data/Paks/audio.bank", 12, false},
              {"Brennic_Data/StreamingAssets/intro.mp4", 8, false},
              {"Brennic_Data/Paks/shaders.pak", 5, true}};
  uint64_t seed = 1;
  for (auto& b : bigs) {
    size_t n = static_cast<size_t>(budget * b.share / 100);
    std::string bytes = b.packable ? prose(n / 2, seed) + noise(n - n / 2, seed) : noise(n, seed);
    if (!put(b.rel, bytes)) return 1;
    ++seed;
  }
  // Many small files for the rest: levels, configuration, localisation, icons.
  const char* folders[] = {"Brennic_Data/Levels", "Brennic_Data/Config", "Brennic_Data/Localization",
                           "Brennic_Data/UI/Icons", "Brennic_Data/Scripts"};
  for (int i = 0; written < budget && i < 100000; ++i) {
    Rng r{static_cast<uint64_t>(i) * 7919 + 13};
    size_t n = 1024 + static_cast<size_t>(r.next() % (i % 10 == 0 ? 900 * 1024 : 120 * 1024));
    const char* folder = folders[i % 5];
    bool binary = i % 5 == 3;
    std::string rel = strf("%s/%s_%04d.%s", folder, binary ? "icon" : "data", i, binary ? "png" : "json");
    if (!put(rel, binary ? noise(n, 1000 + i) : prose(n, 1000 + i))) return 1;
  }
  std::printf("%s\n", dir.c_str());
  return 0;
}

}  // namespace
}  // namespace ostrel

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ostrel-demo-game <dir> [--mb N]\n");
    return 2;
  }
  int64_t mb = 300;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--mb") mb = ostrel::parseIntOrZero(argv[i + 1]);
  if (mb < 1) mb = 1;
  return ostrel::run(argv[1], mb);
}
