/*
 * Reads, writes and fetches the signed channel document. fetchChannel builds the address from
 * cdnBase and channelPath, then downloads the document and its ".sig" file. It checks the
 * signature over the exact downloaded bytes with the compiled-in release key. Only then does
 * decodeChannel parse it, also requiring schema 1 and a manifest path. The decodeJson overloads
 * map member names onto record fields through json::Fields, and writeJson writes the same names
 * back.
 */
#include "channel/channel.h"

#include <ctime>

#include "base/text.h"
#include "build_config.h"
#include "channel/cdn.h"
#include "crypto/crypto.h"

namespace ostrel {

// Each overload names its record ("media", "game", "launcher", "channel") for type errors and is
// reached through json::decodeValue wherever a field or collection holds that record.
Status decodeJson(const json::Value& v, ChannelMedia& out) {
  return json::Fields()
      .add("url", out.url)
      .add("sha256", out.sha256)
      .add("size", out.size)
      .decode(v, "media");
}

Status decodeJson(const json::Value& v, ChannelGame& out) {
  return json::Fields()
      .add("version", out.version)
      .add("build", out.build)
      .add("manifest", out.manifest)
      .add("sha256", out.sha256)
      .add("size", out.size)
      .decode(v, "game");
}

Status decodeJson(const json::Value& v, ChannelLauncher& out) {
  return json::Fields()
      .add("version", out.version)
      .add("url", out.url)
      .add("sha256", out.sha256)
      .add("size", out.size)
      .decode(v, "launcher");
}

Status decodeJson(const json::Value& v, Channel& out) {
  return json::Fields()
      .add("media", out.media)
      .add("schema", out.schema)
      .add("game", out.game)
      .addFn("launcher",
             [&out](const json::Value& val, const char*) {
               // The launcher record is created only when the document has a "launcher" member;
               // otherwise it stays empty, and writeJson leaves it out.
               if (!out.launcher) out.launcher.emplace();
               return decodeJson(val, *out.launcher);
             })
      .add("workers", out.workers)
      .add("notice", out.notice)
      .add("maintenance", out.maintenance)
      .decode(v, "channel");
}

void writeJson(json::Writer& w, const ChannelMedia& m) {
  w.beginObject()
      .key("url")
      .string(m.url)
      .key("sha256")
      .string(m.sha256)
      .key("size")
      .integer(m.size)
      .endObject();
}

// Members are written in a fixed order. Media, launcher, workers, notice and maintenance are
// omitted at their empty values (empty map, no launcher, 0, false); schema and game are always
// written. Media and notice keys follow the maps' order.
void writeJson(json::Writer& w, const Channel& c) {
  w.beginObject();
  if (!c.media.empty()) {
    w.key("media").beginObject();
    for (auto& [k, m] : c.media) {
      w.key(k);
      writeJson(w, m);
    }
    w.endObject();
  }
  w.key("schema").integer(c.schema);
  w.key("game").beginObject();
  w.key("version").string(c.game.version).key("build").string(c.game.build);
  w.key("manifest").string(c.game.manifest).key("sha256").string(c.game.sha256);
  w.key("size").integer(c.game.size);
  w.endObject();
  if (c.launcher) {
    w.key("launcher").beginObject();
    w.key("version").string(c.launcher->version).key("url").string(c.launcher->url);
    w.key("sha256").string(c.launcher->sha256).key("size").integer(c.launcher->size);
    w.endObject();
  }
  if (c.workers != 0) w.key("workers").integer(c.workers);
  if (!c.notice.empty()) {
    w.key("notice").beginObject();
    for (auto& [k, t] : c.notice) w.key(k).string(t);
    w.endObject();
  }
  if (c.maintenance) w.key("maintenance").boolean(true);
  w.endObject();
}

std::string encodeChannel(const Channel& c) {
  json::Writer w;
  writeJson(w, c);
  return w.take();
}

const char* releasePublicKey() { return OSTREL_RELEASE_PUBKEY; }

Status verifySigWithKey(std::string_view keyText, std::string_view channelBytes, std::string_view sigBytes) {
  // Problems with the key are plain errors. Only a badly encoded or mismatched signature is
  // ErrorKind::Integrity.
  if (keyText.empty()) return fail("launcher built without a release key");
  auto key = base64Decode(keyText);
  // An Ed25519 public key is 32 bytes.
  if (!key || key->size() != 32) return fail("bad release key in launcher");
  // Surrounding whitespace, such as a trailing newline in the signature file, is trimmed before
  // decoding.
  auto sig = base64Decode(trimSpace(sigBytes));
  if (!sig) return fail(ErrorKind::Integrity, "bad channel signature encoding");
  if (!ed25519Verify(*key, channelBytes, *sig))
    return fail(ErrorKind::Integrity, "channel signature does not match");
  return ok();
}

Status verifySig(std::string_view channelBytes, std::string_view sigBytes) {
  return verifySigWithKey(releasePublicKey(), channelBytes, sigBytes);
}

// The value changes once every 30 seconds: 59 gives 1 and 60 gives 2.
int64_t cacheBust(int64_t unixSeconds) { return unixSeconds / 30; }

Result<Channel> decodeChannel(std::string_view bytes) {
  Channel c;
  auto doc = json::parse(bytes);
  if (!doc) return fail(doc.error());
  OSTREL_TRY(decodeJson(*doc, c));
  // A document with any other schema, or no manifest path, is refused even when decoding
  // succeeded.
  if (c.schema != 1 || c.game.manifest.empty()) return fail("unknown channel format (update the launcher)");
  return c;
}

Result<Channel> fetchChannel(const Context& ctx) {
  // One query value serves both requests, so the document and its signature are fetched with the
  // same suffix.
  std::string t =
      strf("?t=%lld", static_cast<long long>(cacheBust(static_cast<int64_t>(std::time(nullptr)))));
  std::string base = cdnBase() + channelPath();
  OSTREL_ASSIGN_OR_RETURN(std::string body, fetchBytes(ctx, base + t, kChannelLimit));
  OSTREL_ASSIGN_OR_RETURN(std::string sig, fetchBytes(ctx, base + ".sig" + t, kSignatureLimit));
  // Verification comes before decoding, so only bytes that pass the check are parsed.
  OSTREL_TRY(verifySig(body, sig));
  return decodeChannel(body);
}

}  // namespace ostrel
