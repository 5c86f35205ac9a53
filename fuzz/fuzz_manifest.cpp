// The manifest decoder: the streaming reader agrees with a decode through the whole document
// tree (same records, same error texts), and an accepted manifest names only paths that stay
// inside the game folder. The raw input is also tried as a single path.
#include <cstdint>
#include <string>

#include "channel/manifest.h"
#include "fuzz_check.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (safeRelPath(bytes)) FUZZ_CHECK(fuzz::pathStaysInside(bytes));

  Manifest streamed;
  Status got = decodeManifestJson(bytes, streamed);
  Manifest tree;
  Status want = decodeManifestTree(bytes, tree);
  FUZZ_CHECK(got.has_value() == want.has_value());
  if (!want) FUZZ_CHECK(got.error().message() == want.error().message());
  if (want || !want.error().message().starts_with("invalid json")) FUZZ_CHECK(streamed == tree);

  if (auto m = decodeManifest(bytes)) {
    for (auto& f : m->files) FUZZ_CHECK(fuzz::pathStaysInside(f.path));
  }
  return 0;
}
