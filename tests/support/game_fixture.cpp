/*
 * Builds test game releases from in-memory files. Each file is hashed, optionally gzip-packed and
 * stored under an object key derived from its hash. The manifest is serialized to JSON, and the
 * hash of that JSON goes into the channel record. With a CDN root, makeRelease also writes objects
 * and manifest to disk and publishes the signed channel through publishChannel.
 */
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
  // Window bits 15+16 make zlib write a gzip wrapper rather than a zlib one.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate");
  // The buffer is sized from deflateBound plus slack so that a single Z_FINISH call completes; a
  // return other than Z_STREAM_END throws.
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
  // A xorshift64 generator seeded from a constant and seed, so the same n and seed always give the
  // same bytes; each byte comes from bits 24 to 31 of the state.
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
// Files use the short keys p, s, h and o, and z and zs only for packed files; schema is always
// written as 1.
std::string manifestJson(const Manifest& m) {
  json::Writer w;
  w.beginObject().key("schema").integer(1).key("product").string("test").key("version").string(m.version);
  w.key("build").string(m.build).key("exe").string(m.exe);
  w.key("files").beginArray();
  for (auto& f : m.files) {
    w.beginObject()
        .key("p")
        .string(f.path)
        .key("s")
        .integer(f.size)
        .key("h")
        .string(f.sha256)
        .key("o")
        .string(f.object);
    if (!f.packing.empty()) w.key("z").string(f.packing).key("zs").integer(f.packedSize);
    w.endObject();
  }
  w.endArray().endObject();
  return w.take();
}
}  // namespace

Release makeRelease(const std::string& version, const std::vector<GameFile>& files,
                    const std::string& cdnRoot, const std::string& sub) {
  Release r;
  Manifest& m = r.manifest;
  m.schema = 1;
  m.version = version;
  m.build = "b-" + version;
  // The first file becomes the executable, so files must not be empty.
  m.exe = files.front().path;
  for (auto& gf : files) {
    ManifestFile f;
    f.path = gf.path;
    f.size = static_cast<int64_t>(gf.content.size());
    f.sha256 = sha256Hex(gf.content);
    // The key comes from the content hash: a hash starting "ab" gives "objects/ab/<hash>", plus
    // ".gz" when packed. The size and hash describe the unpacked content.
    f.object = "objects/" + f.sha256.substr(0, 2) + "/" + f.sha256;
    std::string body = gf.content;
    if (gf.gz) {
      body = gzipText(gf.content);
      f.packing = "gz";
      f.packedSize = static_cast<int64_t>(body.size());
      f.object += ".gz";
    }
    // Files with identical content and packing share one key and one stored entry.
    r.objects[f.object] = body;
    m.files.push_back(f);
  }
  std::string mjson = manifestJson(m);
  r.channel.schema = 1;
  r.channel.game.version = version;
  r.channel.game.build = m.build;
  r.channel.game.manifest = "manifests/" + version + ".json";
  // The channel's hash covers the exact manifest text written below it.
  r.channel.game.sha256 = sha256Hex(mjson);
  if (!cdnRoot.empty()) {
    std::string base = sub.empty() ? cdnRoot : joinRel(cdnRoot, sub);
    for (auto& [key, body] : r.objects) writeText(joinRel(base, key), body);
    writeText(joinRel(base, r.channel.game.manifest), mjson);
    // The channel is signed and written at pc/latest.json below the sub folder.
    publishChannel(cdnRoot, (sub.empty() ? "" : sub + "/") + "pc/latest.json", encodeChannel(r.channel));
  }
  return r;
}

void writeGame(const std::string& dir, const std::vector<GameFile>& files) {
  for (auto& f : files) writeText(joinRel(dir, f.path), f.content);
}

}  // namespace ostrel::test
