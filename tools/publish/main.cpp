// ostrel-publish: what a studio runs to publish a release to the content network.
//   keygen <dir>                    writes release.key (private seed) and release.pub
//   sign <keyfile> <channel.json>   writes <channel.json>.sig
//   release <options>               builds objects, manifest and signed channel from a game folder
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "channel/channel.h"
#include "channel/manifest.h"
#include "crypto/crypto.h"
#include "sys/file.h"
#include "sys/utf8_main.h"

namespace ostrel {
namespace {

// Exit code 2 marks wrong arguments and keeps them apart from die's 1, which marks a failure while
// running.
int usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  ostrel-publish keygen <dir>\n"
               "  ostrel-publish sign <release.key> <channel.json>\n"
               "  ostrel-publish release --game <dir> --out <cdn-root> --key <release.key> --version <v>\n"
               "      [--build <b>] [--product <p>] [--exe <rel path>] [--arg <a>]... [--channel <path>]\n"
               "      [--workers <n>] [--notice <lang>=<text>]... [--maintenance] [--no-gzip]\n"
               "      [--media <kind>=<file>]...   (kinds: video, music)\n"
               "      [--launcher <exe> --launcher-version <v>]\n");
  return 2;
}

int die(const std::string& msg) {
  std::fprintf(stderr, "ostrel-publish: %s\n", msg.c_str());
  return 1;
}

// keygen writes the seed as base64 followed by a newline, so the text is trimmed before decoding.
// Anything that does not decode to exactly 32 bytes is rejected.
Result<std::string> readSeed(const std::string& keyFile) {
  OSTREL_ASSIGN_OR_RETURN(std::string text, readFile(keyFile));
  auto seed = base64Decode(trimSpace(text));
  if (!seed || seed->size() != 32) return fail("not a release key file: " + keyFile);
  return *seed;
}

Status signFile(const std::string& keyFile, const std::string& channelFile) {
  OSTREL_ASSIGN_OR_RETURN(std::string seed, readSeed(keyFile));
  OSTREL_ASSIGN_OR_RETURN(std::string body, readFile(channelFile));
  OSTREL_ASSIGN_OR_RETURN(std::string sig, ed25519Sign(seed, body));
  return writeFile(channelFile + ".sig", base64Encode(sig) + "\n");
}

// Deflates a whole buffer at the given level into a gzip member.
Result<std::string> gzipBytes(std::string_view in, int level) {
  z_stream z{};
  // Adding 16 to the window bits selects the gzip wrapper instead of the zlib one.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return fail("deflate init failed");
  std::string out;
  // deflateBound is the worst-case output size, with 64 bytes spare, so a single Z_FINISH call can
  // always consume all input.
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Z_STREAM_END is the only result meaning the whole buffer was compressed and the trailer
  // written; the output was already trimmed to total_out.
  if (rc != Z_STREAM_END) return fail("deflate failed");
  return out;
}

// Whether packing is worth it: it must save at least a sixteenth of the transfer.
bool worthPacking(int64_t packed, int64_t plain) { return packed + packed / 16 < plain; }

// An empty error means success. Each file gets its own Packed, so worker threads never share one.
struct Packed {
  ManifestFile f;
  std::string error;
};

// Hashes one file and stores its object (content-addressed, so an object already present
// is reused): gzip-packed where that saves space, plain otherwise. Incompressible files are
// recognised from their first MiB and not deflated in full.
Packed packOne(const std::string& game, const std::string& out, const std::string& rel, bool gzip) {
  Packed r;
  ManifestFile& f = r.f;
  f.path = rel;
  auto bytes = readFile(joinRel(game, rel));
  if (!bytes) {
    r.error = bytes.error().message();
    return r;
  }
  f.size = static_cast<int64_t>(bytes->size());
  f.sha256 = sha256Hex(*bytes);
  // Objects are addressed by content under a two-hex-character fan-out folder, for example
  // objects/ab/ab…; identical files map to one object.
  std::string plainRel = "objects/" + f.sha256.substr(0, 2) + "/" + f.sha256;
  std::string gzRel = plainRel + ".gz";
  std::error_code ec;
  // An existing gzip object takes priority over a plain one and is reused without being read
  // again; its packed size comes from its size on disk.
  if (auto sz = std::filesystem::file_size(fsPath(joinRel(out, gzRel)), ec); !ec) {
    f.object = gzRel;
    f.packing = "gz";
    f.packedSize = static_cast<int64_t>(sz);
    return r;
  }
  // A plain object is reused only if its size equals the file's, otherwise it is written again.
  if (auto sz = std::filesystem::file_size(fsPath(joinRel(out, plainRel)), ec);
      !ec && static_cast<int64_t>(sz) == f.size) {
    f.object = plainRel;
    return r;
  }
  std::string objRel = plainRel;
  std::string packed;
  bool pack = false;
  if (gzip && !bytes->empty()) {
    constexpr size_t kSample = 1 << 20;
    bool promising = true;
    // Only files over 2 MiB are sampled: the first MiB at fast level 1 must pack to at most
    // 986,895 bytes, otherwise the full level-6 deflate is skipped. Empty files are never packed.
    if (bytes->size() > 2 * kSample) {
      auto sample = gzipBytes(std::string_view(*bytes).substr(0, kSample), 1);
      promising = sample && worthPacking(static_cast<int64_t>(sample->size()), kSample);
    }
    if (promising) {
      auto z = gzipBytes(*bytes, 6);
      if (!z) {
        r.error = z.error().message();
        return r;
      }
      // Even after a full deflate, the plain bytes are stored when the saving is under a
      // sixteenth.
      pack = worthPacking(static_cast<int64_t>(z->size()), f.size);
      if (pack) packed = std::move(*z);
    }
  }
  if (pack) {
    f.packing = "gz";
    f.packedSize = static_cast<int64_t>(packed.size());
    objRel = gzRel;
  }
  f.object = objRel;
  std::string objPath = joinRel(out, objRel);
  // The object is written to a .tmp file first and then moved to its final name, so its
  // content-addressed name never holds a partial file.
  std::string tmp = objPath + ".tmp";
  Status s = makeDirs(parentDir(objPath));
  if (s) s = writeFile(tmp, pack ? packed : *bytes);
  if (s) s = replaceFile(tmp, objPath);
  if (!s) r.error = s.error().message();
  return r;
}

// Files use short keys (p, s, h, o). "z" and "zs" appear only for packed objects, and "args" only
// when there are any.
std::string manifestJson(const Manifest& m) {
  json::Writer w;
  w.beginObject();
  w.key("schema").integer(m.schema).key("product").string(m.product).key("version").string(m.version);
  w.key("build").string(m.build).key("exe").string(m.exe);
  if (!m.args.empty()) {
    w.key("args").beginArray();
    for (auto& a : m.args) w.string(a);
    w.endArray();
  }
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
    if (!f.packing.empty()) w.key("z").string(f.packing);
    if (f.packedSize) w.key("zs").integer(f.packedSize);
    w.endObject();
  }
  w.endArray().endObject();
  return w.take();
}

int release(const std::vector<std::string>& a) {
  std::string game, out, key, channelRel = "pc/latest.json";
  Manifest m;
  m.schema = 1;
  m.product = "ostrel-pyreclash";
  Channel ch;
  ch.schema = 1;
  std::map<std::string, std::string> media;  // kind -> file to publish
  bool gzip = true;
  std::string launcherExe, launcherVersion;
  for (size_t i = 0; i < a.size(); ++i) {
    // An option that comes last gets an empty value; for the required ones, the check at 550 then
    // rejects it.
    auto next = [&]() -> std::string { return i + 1 < a.size() ? a[++i] : std::string(); };
    if (a[i] == "--game")
      game = next();
    else if (a[i] == "--out")
      out = next();
    else if (a[i] == "--key")
      key = next();
    else if (a[i] == "--version")
      m.version = next();
    else if (a[i] == "--build")
      m.build = next();
    else if (a[i] == "--product")
      m.product = next();
    else if (a[i] == "--exe")
      m.exe = next();
    else if (a[i] == "--arg")
      m.args.push_back(next());
    else if (a[i] == "--channel")
      channelRel = next();
    else if (a[i] == "--workers")
      ch.workers = parseIntOrZero(next());
    else if (a[i] == "--maintenance")
      ch.maintenance = true;
    else if (a[i] == "--no-gzip")
      gzip = false;
    else if (a[i] == "--launcher")
      launcherExe = next();
    else if (a[i] == "--launcher-version")
      launcherVersion = next();
    else if (a[i] == "--notice") {
      std::string kv = next();
      auto eq = kv.find('=');
      if (eq == std::string::npos) return usage();
      // The text is split at the first '=', so a notice's text may itself contain '='.
      ch.notice[kv.substr(0, eq)] = kv.substr(eq + 1);
    } else if (a[i] == "--media") {
      std::string kv = next();
      auto eq = kv.find('=');
      if (eq == std::string::npos) return usage();
      media[kv.substr(0, eq)] = kv.substr(eq + 1);
    } else
      return usage();
  }
  if (game.empty() || out.empty() || key.empty() || m.version.empty()) return usage();
  // Either both launcher options are given or neither is.
  if (launcherExe.empty() != launcherVersion.empty()) return usage();
  if (m.build.empty()) m.build = m.version;

  // Every regular file below the game folder, in a stable order.
  std::vector<std::string> rels;
  std::error_code ec;
  // The error_code overloads stop the walk on failure instead of throwing; 564 reports what went
  // wrong.
  for (auto it = std::filesystem::recursive_directory_iterator(fsPath(game), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string rel = pathText(std::filesystem::relative(it->path(), fsPath(game)).generic_u8string());
    // One unsafe name rejects the whole release.
    if (!safeRelPath(rel)) return die("file name not allowed in a release: " + quote(rel));
    rels.push_back(rel);
  }
  if (ec) return die("cannot list " + game + ": " + ec.message());
  // Sorting makes the manifest independent of directory order, so the same folder produces the
  // same manifest bytes and digest.
  std::sort(rels.begin(), rels.end());
  if (rels.empty()) return die("the game folder is empty");
  // With no --exe, the first ".exe" in sorted order is chosen, ignoring case; if there is none,
  // the first file is used.
  if (m.exe.empty()) {
    for (auto& r : rels)
      if (endsWith(toLowerAscii(r), ".exe")) {
        m.exe = r;
        break;
      }
    if (m.exe.empty()) m.exe = rels.front();
  }

  // Files are packed in parallel; the manifest keeps the sorted order.
  std::vector<Packed> packed(rels.size());
  std::atomic<size_t> next{0};
  // hardware_concurrency can return 0, so at least one thread is used, and at most eight.
  unsigned nThreads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < nThreads; ++t)
    pool.emplace_back([&] {
      // fetch_add hands each index to exactly one thread, and each thread writes only its own
      // slot, so no lock is needed.
      for (size_t i; (i = next.fetch_add(1)) < rels.size();) packed[i] = packOne(game, out, rels[i], gzip);
    });
  for (auto& t : pool) t.join();
  int64_t total = 0, transfer = 0;
  for (auto& p : packed) {
    // Errors are checked only after every thread has joined; the first failure in sorted order is
    // reported.
    if (!p.error.empty()) return die(p.error);
    total += p.f.size;
    transfer += netSize(p.f);
    m.files.push_back(std::move(p.f));
  }

  // The manifest is named after the version, so publishing the same version again overwrites it.
  std::string manifestRel = "manifests/" + m.version + ".json";
  std::string mjson = manifestJson(m);
  std::string mpath = joinRel(out, manifestRel);
  if (auto s = makeDirs(parentDir(mpath)); !s) return die(s.error().message());
  if (auto s = writeFile(mpath, mjson); !s) return die(s.error().message());

  // Background media go under "media/", named by their digest like the launcher's cache.
  for (auto& [kind, file] : media) {
    auto bytes = readFile(file);
    if (!bytes) return die(bytes.error().message());
    std::string digest = sha256Hex(*bytes);
    // Prefixing the digest gives each distinct content its own name, even when file names repeat.
    std::string rel = "media/" + digest + "-" + baseName(file);
    if (!safeRelPath(rel)) return die("media file name not allowed: " + quote(file));
    std::string path = joinRel(out, rel);
    if (auto s = makeDirs(parentDir(path)); !s) return die(s.error().message());
    if (auto s = writeFile(path, *bytes); !s) return die(s.error().message());
    ch.media[kind] = ChannelMedia{rel, digest, static_cast<int64_t>(bytes->size())};
  }

  // The launcher build goes under "launcher/<version>/", one folder per version so a
  // launcher still downloading an older build never reads a half-replaced file.
  if (!launcherExe.empty()) {
    auto bytes = readFile(launcherExe);
    if (!bytes) return die(bytes.error().message());
    std::string rel = "launcher/" + launcherVersion + "/" + baseName(launcherExe);
    if (!safeRelPath(rel)) return die("launcher version or file name not allowed: " + quote(rel));
    std::string path = joinRel(out, rel);
    if (auto s = makeDirs(parentDir(path)); !s) return die(s.error().message());
    if (auto s = writeFile(path, *bytes); !s) return die(s.error().message());
    ch.launcher =
        ChannelLauncher{launcherVersion, rel, sha256Hex(*bytes), static_cast<int64_t>(bytes->size())};
  }

  ch.game.version = m.version;
  ch.game.build = m.build;
  ch.game.manifest = manifestRel;
  // The channel records the digest of the exact manifest bytes written above, plus the unpacked
  // total size.
  ch.game.sha256 = sha256Hex(mjson);
  ch.game.size = total;
  std::string cpath = joinRel(out, channelRel);
  if (auto s = makeDirs(parentDir(cpath)); !s) return die(s.error().message());
  // The channel is written before signing because signFile reads it back from disk.
  if (auto s = writeFile(cpath, encodeChannel(ch)); !s) return die(s.error().message());
  if (auto s = signFile(key, cpath); !s) return die(s.error().message());
  std::printf("published %s: %zu files, %lld bytes (%lld to transfer), manifest %s\n", m.version.c_str(),
              m.files.size(), static_cast<long long>(total), static_cast<long long>(transfer),
              manifestRel.c_str());
  return 0;
}

int publishMain(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  const std::string& cmd = args[0];
  // keygen takes exactly one folder; it writes the private seed and the public key, then prints
  // the public key.
  if (cmd == "keygen" && args.size() == 2) {
    auto kp = ed25519Generate();
    if (!kp) return die(kp.error().message());
    if (auto s = makeDirs(args[1]); !s) return die(s.error().message());
    if (auto s = writeFile(joinPath(args[1], "release.key"), base64Encode(kp->seed) + "\n"); !s)
      return die(s.error().message());
    if (auto s = writeFile(joinPath(args[1], "release.pub"), base64Encode(kp->publicKey) + "\n"); !s)
      return die(s.error().message());
    std::printf("%s\n", base64Encode(kp->publicKey).c_str());
    return 0;
  }
  if (cmd == "sign" && args.size() == 3) {
    if (auto s = signFile(args[1], args[2]); !s) return die(s.error().message());
    return 0;
  }
  // release receives the arguments that follow the word "release".
  if (cmd == "release") return release(std::vector<std::string>(args.begin() + 1, args.end()));
  return usage();
}

}  // namespace
}  // namespace ostrel

OSTREL_UTF8_MAIN(ostrel::publishMain)
