#include "game_fixture.h"

#include <zlib.h>

#include <stdexcept>

#include "base/json.h"
#include "base/paths.h"
#include "crypto/crypto.h"
#include "test_support.h"

namespace ostrel::test {

std::string gzipText(const std::string& bytes) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string noise(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint64_t x = 0x9E3779B97F4A7C15ULL ^ seed;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

namespace {
std::string manifestJson(const Manifest& m) {
  json::Writer w;
  w.beginObject().key("schema").integer(1).key("product").string("test").key("version").string(m.Version);
  w.key("build").string(m.Build).key("exe").string(m.Exe);
  w.key("files").beginArray();
  for (auto& f : m.Files) {
    w.beginObject().key("p").string(f.P).key("s").integer(f.S).key("h").string(f.H).key("o").string(f.O);
    if (!f.Z.empty()) w.key("z").string(f.Z).key("zs").integer(f.ZS);
    w.endObject();
  }
  w.endArray().endObject();
  return w.take();
}
}  // namespace

Release makeRelease(const std::string& version, const std::vector<GameFile>& files, const std::string& cdnRoot,
                    const std::string& sub) {
  Release r;
  Manifest& m = r.manifest;
  m.Schema = 1;
  m.Version = version;
  m.Build = "b-" + version;
  m.Exe = files.front().path;
  for (auto& gf : files) {
    ManifestFile f;
    f.P = gf.path;
    f.S = static_cast<int64_t>(gf.content.size());
    f.H = sha256Hex(gf.content);
    f.O = "objects/" + f.H.substr(0, 2) + "/" + f.H;
    std::string body = gf.content;
    if (gf.gz) {
      body = gzipText(gf.content);
      f.Z = "gz";
      f.ZS = static_cast<int64_t>(body.size());
      f.O += ".gz";
    }
    r.objects[f.O] = body;
    m.Files.push_back(f);
  }
  std::string mjson = manifestJson(m);
  r.channel.Schema = 1;
  r.channel.Game.Version = version;
  r.channel.Game.Build = m.Build;
  r.channel.Game.Manifest = "manifests/" + version + ".json";
  r.channel.Game.SHA256 = sha256Hex(mjson);
  if (!cdnRoot.empty()) {
    std::string base = sub.empty() ? cdnRoot : joinRel(cdnRoot, sub);
    for (auto& [key, body] : r.objects) writeText(joinRel(base, key), body);
    writeText(joinRel(base, r.channel.Game.Manifest), mjson);
    publishChannel(cdnRoot, (sub.empty() ? "" : sub + "/") + "pc/latest.json", encodeChannel(r.channel));
  }
  return r;
}

void writeGame(const std::string& dir, const std::vector<GameFile>& files) {
  for (auto& f : files) writeText(joinRel(dir, f.path), f.content);
}

}  // namespace ostrel::test
