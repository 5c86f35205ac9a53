#include "channel/manifest.h"

#include "base/json.h"
#include "base/text.h"
#include "channel/cdn.h"
#include "crypto/crypto.h"

namespace ostrel {

bool safeRelPath(std::string_view p) {
  if (p.empty()) return false;
  if (p.find_first_of("\\:*?\"<>|") != std::string_view::npos) return false;
  if (p[0] == '/') return false;
  size_t i = 0;
  while (true) {
    size_t j = p.find('/', i);
    std::string_view seg = p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (seg.empty() || seg == "." || seg == ".." || seg.back() == '.' || seg.back() == ' ') return false;
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  if (startsWith(toLowerAscii(p.substr(0, 7)), ".ostrel")) return false;
  return true;
}

Status decodeJson(const json::Value& v, ManifestFile& f) {
  return json::Fields()
      .add("p", f.P)
      .add("s", f.S)
      .add("h", f.H)
      .add("o", f.O)
      .add("z", f.Z)
      .add("zs", f.ZS)
      .decode(v, "files");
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

Result<Manifest> decodeManifest(std::string_view bytes) {
  Manifest m;
  {
    auto doc = json::parse(bytes);
    if (!doc) return fail(doc.error());
    OSTREL_TRY(decodeJson(*doc, m));
  }
  if (m.Schema != 1 || m.Exe.empty() || m.Files.empty()) return fail("unknown manifest format");
  for (auto& f : m.Files)
    if (!safeRelPath(f.P)) return fail("unsafe path in manifest: " + quote(f.P));
  return m;
}

Result<Manifest> fetchManifest(const Context& ctx, const Channel& ch) {
  OSTREL_ASSIGN_OR_RETURN(std::string body, fetchBytes(ctx, CDNBase() + ch.Game.Manifest, kManifestLimit));
  if (!equalFoldAscii(sha256Hex(body), ch.Game.SHA256)) return fail("manifest checksum does not match the channel");
  return decodeManifest(body);
}

}  // namespace ostrel
