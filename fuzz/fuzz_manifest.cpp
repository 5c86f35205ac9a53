// The manifest decoder: the streaming reader agrees with a decode through the whole document
// tree (same records, same error texts), and an accepted manifest names only paths that stay
// inside the game folder. The raw input is also tried as a single path.
#include <cstdint>
#include <string>

#include "base/json.h"
#include "channel/manifest.h"
#include "fuzz_check.h"

namespace ostrel {
// The tree decoding the streaming reader must match (same rules and texts).
Status decodeJson(const json::Value& v, ManifestFile& f) {
  return json::Fields().add("p", f.P).add("s", f.S).add("h", f.H).add("o", f.O).add("z", f.Z).add("zs", f.ZS).decode(
      v, "files");
}
Status decodeJson(const json::Value& v, Manifest& m) {
  return json::Fields()
      .add("schema", m.Schema)
      .add("product", m.Product)
      .add("version", m.Version)
      .add("build", m.Build)
      .add("exe", m.Exe)
      .add("args", m.Args)
      .add("files", m.Files)
      .decode(v, "manifest");
}
}  // namespace ostrel

using namespace ostrel;

namespace {
bool sameFile(const ManifestFile& a, const ManifestFile& b) {
  return a.P == b.P && a.S == b.S && a.H == b.H && a.O == b.O && a.Z == b.Z && a.ZS == b.ZS;
}
bool same(const Manifest& a, const Manifest& b) {
  if (a.Schema != b.Schema || a.Product != b.Product || a.Version != b.Version || a.Build != b.Build ||
      a.Exe != b.Exe || a.Args != b.Args || a.Files.size() != b.Files.size())
    return false;
  for (size_t i = 0; i < a.Files.size(); ++i)
    if (!sameFile(a.Files[i], b.Files[i])) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (safeRelPath(bytes)) FUZZ_CHECK(fuzz::pathStaysInside(bytes));

  Manifest streamed;
  Status got = decodeManifestJson(bytes, streamed);
  Manifest tree;
  Status want;
  if (auto parsed = json::parse(bytes); !parsed) want = fail(parsed.error());
  else want = decodeJson(*parsed, tree);
  FUZZ_CHECK(got.has_value() == want.has_value());
  if (!want) FUZZ_CHECK(got.error().message() == want.error().message());
  if (want || !want.error().message().starts_with("invalid json")) FUZZ_CHECK(same(streamed, tree));

  if (auto m = decodeManifest(bytes)) {
    for (auto& f : m->Files) FUZZ_CHECK(fuzz::pathStaysInside(f.P));
  }
  return 0;
}
