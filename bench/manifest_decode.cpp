// Manifest decode: time and peak memory of the streaming decoder against decoding through a
// whole-document tree (RapidJSON's DOM with the lenient field mapping), on one generated
// manifest. Each measurement runs in a child process of its own so that peak memory is not
// shared between them.
//
//   manifest_decode_bench [entries]            generate, measure both, print the figures
//   manifest_decode_bench --child <mode> <file> one measurement (mode: stream or tree)
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "channel/manifest.h"
#include "sys/folders.h"

namespace ostrel {

namespace {

struct Memory {
  uint64_t current = 0, peak = 0;  // resident bytes
};

Memory memoryNow() {
  Memory m;
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS pmc{};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) {
    m.current = pmc.WorkingSetSize;
    m.peak = pmc.PeakWorkingSetSize;
  }
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned long long kb = 0;
    if (std::sscanf(line.c_str(), "VmRSS: %llu kB", &kb) == 1) m.current = kb * 1024;
    if (std::sscanf(line.c_str(), "VmHWM: %llu kB", &kb) == 1) m.peak = kb * 1024;
  }
#endif
  return m;
}

std::string hex64(std::mt19937_64& rng) {
  static const char* digits = "0123456789abcdef";
  std::string s(64, '0');
  for (auto& c : s) c = digits[rng() & 15];
  return s;
}

// A manifest shaped like a real release: nested folders, digests, object keys, half packed.
std::string generate(int entries) {
  std::mt19937_64 rng(42);
  std::string out =
      R"({"schema":1,"product":"pyreclash","version":"3.4.1","build":"b9921","exe":"Pyreclash.exe",)"
      R"("args":["-screen-fullscreen","1"],"files":[)";
  out.reserve(static_cast<size_t>(entries) * 260);
  for (int i = 0; i < entries; ++i) {
    int64_t size = static_cast<int64_t>(rng() % (8 << 20));
    std::string h = hex64(rng);
    bool gz = (i % 2) == 0;
    out += strf(R"(%s{"p":"Brennic_Data/StreamingAssets/aa/%02d/%03d/bundle_%06d.bundle","s":%lld,"h":"%s",)"
                R"("o":"objects/%s/%s")",
                i ? "," : "", i % 97, i % 389, i, static_cast<long long>(size), h.c_str(),
                h.substr(0, 2).c_str(), h.c_str());
    if (gz) out += strf(R"(,"z":"gz","zs":%lld)", static_cast<long long>(size * 3 / 5));
    out += "}";
  }
  out += "]}";
  return out;
}

std::string readAll(const std::string& path) {
  std::ifstream f(fsPath(path), std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<size_t>(f.tellg()), '\0');
  f.seekg(0);
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

int child(const std::string& mode, const std::string& path) {
  std::string bytes = readAll(path);
#ifndef _WIN32
  // Starts the peak from here where the kernel allows it, so the file read does not count.
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
#endif
  // The first decode runs on a fresh heap, as a launcher's first refresh does, and gives the
  // memory figures; the second shows the decoder's own speed once the heap is warm.
  Memory before = memoryNow();
  double ms[2] = {0, 0};
  uint64_t peak = 0;
  for (int round = 0; round < 2; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    size_t files = 0;
    std::string error;
    if (mode == "stream") {
      auto m = decodeManifest(bytes);
      if (m)
        files = m->files.size();
      else
        error = m.error().message();
    } else {
      Manifest m;
      if (auto s = decodeManifestTree(bytes, m); !s) error = s.error().message();
      files = m.files.size();
    }
    ms[round] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (round == 0) peak = std::max(memoryNow().peak, before.current);
    if (!error.empty() || files == 0) {
      std::printf("error %s\n", error.c_str());
      return 1;
    }
    if (round == 0) std::printf("%s %zu ", mode.c_str(), files);
  }
  std::printf("%.1f %.1f %.1f\n", ms[0], ms[1], (peak - before.current) / 1048576.0);
  return 0;
}

struct Figures {
  size_t files = 0;
  double coldMs = 0, warmMs = 0, peakMiB = 0;
};

bool runChild(const std::string& self, const char* mode, const std::string& file, Figures& out) {
  std::string outFile = file + "." + mode + ".out";
  std::string cmd = "\"" + self + "\" --child " + mode + " \"" + file + "\" > \"" + outFile + "\"";
#ifdef _WIN32
  cmd = "\"" + cmd + "\"";  // cmd.exe strips one outer pair of quotes
#endif
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(fsPath(outFile));
  std::string m;
  in >> m >> out.files >> out.coldMs >> out.warmMs >> out.peakMiB;
  std::remove(outFile.c_str());
  return m == mode;
}

}  // namespace
}  // namespace ostrel

int main(int argc, char** argv) {
  using namespace ostrel;
  if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], argv[3]);
  int entries = argc > 1 ? std::atoi(argv[1]) : 200000;
  if (entries <= 0 || entries > 5000000) {
    std::fprintf(stderr, "usage: %s [entries 1..5000000]\n", argv[0]);
    return 2;
  }
  std::string doc = generate(entries);
  std::string file = joinPath(tempDir(), strf("ostrel-manifest-bench-%d.json", entries));
  {
    std::ofstream f(fsPath(file), std::ios::binary);
    f.write(doc.data(), static_cast<std::streamsize>(doc.size()));
  }
  std::printf("command: %s %d\n", argv[0], entries);
  std::printf("manifest: %d entries, %.1f MiB of JSON\n", entries, doc.size() / 1048576.0);
  std::printf("%-32s %12s %12s %12s\n", "decoder", "cold ms", "warm ms", "peak +MiB");
  const int kRounds = 3;  // best times of three child processes; the highest peak of them
  for (const char* mode : {"stream", "tree"}) {
    Figures best;
    for (int r = 0; r < kRounds; ++r) {
      Figures f;
      if (!runChild(argv[0], mode, file, f) || f.files != static_cast<size_t>(entries)) {
        std::fprintf(stderr, "%s run failed\n", mode);
        std::remove(file.c_str());
        return 1;
      }
      best.coldMs = r == 0 ? f.coldMs : std::min(best.coldMs, f.coldMs);
      best.warmMs = r == 0 ? f.warmMs : std::min(best.warmMs, f.warmMs);
      best.peakMiB = std::max(best.peakMiB, f.peakMiB);
    }
    std::printf(
        "%-32s %12.1f %12.1f %12.1f\n",
        std::string(mode) == "stream" ? "streaming (rapidjson::Reader)" : "tree (rapidjson DOM + fields)",
        best.coldMs, best.warmMs, best.peakMiB);
  }
  std::printf(
      "cold: first decode in a fresh process; warm: a second decode in the same process;\n"
      "peak +MiB: highest resident memory during the first decode above the memory before it\n"
      "(the document bytes were already loaded).\n");
  std::remove(file.c_str());
  return 0;
}
