// The install state loader: any state file loads (a broken one as the fresh state), only
// records whose paths stay inside the game folder survive, what loads is written back and
// read again unchanged, and the streaming reader agrees with the tree reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "installer/installer.h"

using namespace ostrel;

namespace {
std::string gameDir() {
  static std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ostrel-fuzz-state-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr);
    std::filesystem::create_directories(std::filesystem::path(tmpl) / ".ostrel");
    return tmpl;
  }();
  return dir;
}

bool sameState(const LocalState& a, const LocalState& b) {
  if (a.schema != b.schema || a.version != b.version || a.build != b.build || a.exe != b.exe ||
      a.args != b.args || a.complete != b.complete || a.pending != b.pending ||
      a.files.size() != b.files.size())
    return false;
  for (auto ia = a.files.begin(), ib = b.files.begin(); ia != a.files.end(); ++ia, ++ib)
    if (ia->first != ib->first || ia->second.size != ib->second.size ||
        ia->second.sha256 != ib->second.sha256 || ia->second.mtimeNs != ib->second.mtimeNs)
      return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dir = gameDir();
  {
    FILE* f = std::fopen(statePath(dir).c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (size) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
  }
  LocalState s = loadState(dir);
  for (auto& [path, rec] : s.files) FUZZ_CHECK(fuzz::pathStaysInside(path));

  // The tree-free reader either gives up or reads exactly what the tree reader reads.
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LocalState tree, streamed;
  decodeStateTree(bytes, tree);
  if (decodeStateStreaming(bytes, streamed))
    FUZZ_CHECK(sameState(streamed, tree));
  else
    FUZZ_CHECK(sameState(streamed, LocalState{}));

  std::string text = encodeState(s);
  LocalState again;
  decodeState(text, again);
  FUZZ_CHECK(sameState(s, again));
  FUZZ_CHECK(encodeState(again) == text);
  return 0;
}
