#include "channel/channel.h"

#include <ctime>

#include "base/text.h"
#include "build_config.h"
#include "channel/cdn.h"
#include "crypto/crypto.h"

namespace ostrel {

Status decodeJson(const json::Value& v, ChannelMedia& out) {
  return json::Fields().add("url", out.URL).add("sha256", out.SHA256).add("size", out.Size).decode(v, "media");
}

Status decodeJson(const json::Value& v, ChannelGame& out) {
  return json::Fields()
      .add("version", out.Version)
      .add("build", out.Build)
      .add("manifest", out.Manifest)
      .add("sha256", out.SHA256)
      .add("size", out.Size)
      .decode(v, "game");
}

Status decodeJson(const json::Value& v, ChannelLauncher& out) {
  return json::Fields()
      .add("version", out.Version)
      .add("url", out.URL)
      .add("sha256", out.SHA256)
      .add("size", out.Size)
      .decode(v, "launcher");
}

Status decodeJson(const json::Value& v, Channel& out) {
  return json::Fields()
      .add("media", out.media)
      .add("schema", out.Schema)
      .add("game", out.Game)
      .addFn("launcher",
             [&out](const json::Value& val, const char*) {
               if (!out.Launcher) out.Launcher.emplace();
               return decodeJson(val, *out.Launcher);
             })
      .add("workers", out.workers)
      .add("notice", out.notice)
      .add("maintenance", out.Maintenance)
      .decode(v, "channel");
}

void writeJson(json::Writer& w, const ChannelMedia& m) {
  w.beginObject().key("url").string(m.URL).key("sha256").string(m.SHA256).key("size").integer(m.Size).endObject();
}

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
  w.key("schema").integer(c.Schema);
  w.key("game").beginObject();
  w.key("version").string(c.Game.Version).key("build").string(c.Game.Build);
  w.key("manifest").string(c.Game.Manifest).key("sha256").string(c.Game.SHA256);
  w.key("size").integer(c.Game.Size);
  w.endObject();
  if (c.Launcher) {
    w.key("launcher").beginObject();
    w.key("version").string(c.Launcher->Version).key("url").string(c.Launcher->URL);
    w.key("sha256").string(c.Launcher->SHA256).key("size").integer(c.Launcher->Size);
    w.endObject();
  }
  if (c.workers != 0) w.key("workers").integer(c.workers);
  if (!c.notice.empty()) {
    w.key("notice").beginObject();
    for (auto& [k, t] : c.notice) w.key(k).string(t);
    w.endObject();
  }
  if (c.Maintenance) w.key("maintenance").boolean(true);
  w.endObject();
}

std::string encodeChannel(const Channel& c) {
  json::Writer w;
  writeJson(w, c);
  return w.take();
}

const char* releasePublicKey() { return OSTREL_RELEASE_PUBKEY; }

Status verifySigWithKey(std::string_view keyText, std::string_view channelBytes, std::string_view sigBytes) {
  if (keyText.empty()) return fail("launcher built without a release key");
  auto key = base64Decode(keyText);
  if (!key || key->size() != 32) return fail("bad release key in launcher");
  auto sig = base64Decode(trimSpace(sigBytes));
  if (!sig) return fail("bad channel signature encoding");
  if (!ed25519Verify(*key, channelBytes, *sig)) return fail("channel signature does not match");
  return ok();
}

Status verifySig(std::string_view channelBytes, std::string_view sigBytes) {
  return verifySigWithKey(releasePublicKey(), channelBytes, sigBytes);
}

int64_t cacheBust(int64_t unixSeconds) { return unixSeconds / 30; }

Result<Channel> decodeChannel(std::string_view bytes) {
  Channel c;
  auto doc = json::parse(bytes);
  if (!doc) return fail(doc.error());
  OSTREL_TRY(decodeJson(*doc, c));
  if (c.Schema != 1 || c.Game.Manifest.empty()) return fail("unknown channel format (update the launcher)");
  return c;
}

Result<Channel> fetchChannel(const Context& ctx) {
  std::string t = strf("?t=%lld", static_cast<long long>(cacheBust(static_cast<int64_t>(std::time(nullptr)))));
  std::string base = CDNBase() + channelPath();
  OSTREL_ASSIGN_OR_RETURN(std::string body, fetchBytes(ctx, base + t, kChannelLimit));
  OSTREL_ASSIGN_OR_RETURN(std::string sig, fetchBytes(ctx, base + ".sig" + t, kSignatureLimit));
  OSTREL_TRY(verifySig(body, sig));
  return decodeChannel(body);
}

}  // namespace ostrel
