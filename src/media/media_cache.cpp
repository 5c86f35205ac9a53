#include "media/media_cache.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "channel/cdn.h"
#include "crypto/crypto.h"
#include "net/http_client.h"
#include "sys/file.h"
#include "sys/file.h"
#include "sys/fs_probe.h"

namespace ostrel {

namespace {

constexpr size_t kWriteBatch = 256 * 1024;

// One synchronisation at a time: two would write the same ".part" files.
std::timed_mutex gSyncMu;

std::string fileNameOf(std::string_view kind, const ChannelMedia& m) {
  return toLowerAscii(m.sha256) + "." + std::string(mediaExtension(kind));
}

// A cached file the launcher may serve: a regular file of the recorded size, not a link.
bool cachedFileFits(const std::string& path, int64_t size) {
  auto info = fileInfo(path);
  return info && info->regular && info->size == size && !isReparsePoint(path);
}

// Deletes every file of the kind but `keep` (results ignored; a listing failure skips it).
void removeOlderMedia(const std::string& dir, std::string_view kind, const std::string& keep) {
  std::string suffix = ".";
  suffix += mediaExtension(kind);
  for (auto& [name, size] : listFileSizes(dir)) {
    (void)size;
    if (name != keep && endsWith(name, suffix)) removeFile(joinPath(dir, name));
  }
}

// Downloads the entry into path + ".part" and renames it into place once size and digest match.
Status downloadMedia(const Context& parent, const std::string& kind, const ChannelMedia& m,
                     const std::string& path) {
  // Nothing longer than the limit is read, and a body longer than the entry's size cannot
  // match: one byte past it is enough to know.
  if (m.size < 0 || m.size > kMediaLimit)
    return fail(ErrorKind::Integrity, strf("%s checksum mismatch", kind.c_str()));
  const int64_t readLimit = std::min<int64_t>(m.size + 1, kMediaLimit);

  Context ctx = parent.withTimeout(kMediaDeadline);
  std::string part = path + ".part";
  std::optional<FileHandle> file;
  Sha256 hash;
  int64_t copied = 0;
  int status = 0;
  std::string buf;
  Status writeErr = ok();
  auto flush = [&] {
    if (buf.empty() || !writeErr) return;
    writeErr = file->writeAll(buf.data(), buf.size());
    buf.clear();
  };

  HttpHandler h;
  h.onHead = [&](const HttpResponseHead& head) {
    status = head.status;
    if (status != 200) return false;
    // A link or an earlier ".part" of the same name is replaced by a new file.
    removeFile(part);
    auto f = FileHandle::open(part, FileHandle::Mode::Truncate);
    if (!f) {
      h.abortError = f.error();
      return false;
    }
    file.emplace(std::move(*f));
    buf.reserve(kWriteBatch);
    return true;
  };
  h.onData = [&](const char* data, size_t n) {
    size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), readLimit - copied));
    hash.update(data, take);
    buf.append(data, take);
    copied += static_cast<int64_t>(take);
    if (buf.size() >= kWriteBatch) flush();
    if (!writeErr) {
      h.abortError = writeErr.error();
      return false;
    }
    return copied < readLimit;  // past the limit nothing more is read
  };
  Status got = httpClient().get(ctx, HttpRequest{cdnBase() + m.url, {}}, h);
  ctx.cancel();
  if (status != 0 && status != 200) return fail(ErrorKind::HttpStatus, strf("HTTP %d", status));
  bool cut = copied >= readLimit;
  if (!file) return fail(got ? Error("no response") : got.error());
  flush();
  Status closed = file->close();
  Status copyErr = !writeErr ? writeErr : (!got && !cut) ? got : closed;
  if (!copyErr || copied != m.size || !equalFoldAscii(hash.hexDigest(), m.sha256)) {
    removeFile(part);
    if (!copyErr) return copyErr;
    return fail(ErrorKind::Integrity, strf("%s checksum mismatch", kind.c_str()));
  }
  return replaceFile(part, path);
}

Status ensureMediaFile(const Context& ctx, const std::string& dataFolder, const std::string& kind,
                       const ChannelMedia& m, bool removeOlder) {
  if (m.url.empty() || m.sha256.empty() || mediaExtension(kind).empty())
    return fail(strf("no %s", kind.c_str()));
  // settings.json and the channel are outside input: only a digest may name a file.
  if (!isDigestText(m.sha256)) return fail(strf("%s digest is not 64 hexadecimal digits", kind.c_str()));
  std::string dir = mediaDir(dataFolder);
  std::string path = mediaPath(dataFolder, kind, m);
  if (cachedFileFits(path, m.size)) return ok();
  OSTREL_TRY(makeDirs(dir));
  if (isReparsePoint(dir)) return fail("media folder is a link: " + quote(dir));
  OSTREL_TRY(downloadMedia(ctx, kind, m, path));
  if (removeOlder) removeOlderMedia(dir, kind, fileNameOf(kind, m));
  return ok();
}

}  // namespace

std::string_view mediaExtension(std::string_view kind) {
  if (kind == "video") return "mp4";
  if (kind == "music") return "ogg";
  return "";
}

bool isDigestText(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string mediaDir(const std::string& dataFolder) { return joinPath(dataFolder, "media"); }

std::string mediaPath(const std::string& dataFolder, std::string_view kind, const ChannelMedia& m) {
  if (!isDigestText(m.sha256)) return "";
  return joinPath(mediaDir(dataFolder), fileNameOf(kind, m));
}

Status ensureMedia(const Context& ctx, const std::string& dataFolder, const std::string& kind,
                   const ChannelMedia& m) {
  return ensureMediaFile(ctx, dataFolder, kind, m, /*removeOlder=*/true);
}

bool syncMedia(const Context& ctx, const std::string& dataFolder, const Channel* channel,
               const SettingsAccess& settings) {
  if (!channel || channel->media.empty()) return false;
  std::unique_lock lock(gSyncMu, std::defer_lock);
  while (!lock.try_lock_for(std::chrono::milliseconds(100)))
    if (ctx.done()) return false;

  std::mutex resultMu;
  std::map<std::string, ChannelMedia> ready;
  {
    std::vector<std::jthread> tasks;
    for (auto& [kind, media] : channel->media)
      tasks.emplace_back([&, kind = kind, media = media] {
        // Older files stay until the settings name the new one, so the page never reads a
        // recorded file that was just deleted.
        if (ensureMediaFile(ctx, dataFolder, kind, media, /*removeOlder=*/false)) {
          std::lock_guard g(resultMu);
          ready[kind] = media;
        }
      });
  }  // joins every task
  if (ready.empty()) return false;
  settings.update([&](Settings& s) {
    for (auto& [kind, media] : ready) s.media[kind] = media;
  });
  std::string dir = mediaDir(dataFolder);
  for (auto& [kind, media] : ready) removeOlderMedia(dir, kind, fileNameOf(kind, media));
  return true;
}

bool syncMediaAndNotify(const Context& ctx, const std::string& dataFolder, const Channel* channel,
                        const std::function<void(const std::string&)>& eval, const SettingsAccess& settings) {
  bool readyAny = syncMedia(ctx, dataFolder, channel, settings);
  if (readyAny && eval) eval(kOnMediaScript);
  return readyAny;
}

std::string mediaBase64(const std::string& dataFolder, std::string_view kind,
                        const SettingsAccess& settings) {
  auto snap = settings.get();
  auto it = snap->media.find(std::string(kind));
  if (it == snap->media.end()) return "";
  const ChannelMedia& m = it->second;
  std::string path = mediaPath(dataFolder, kind, m);
  // The recorded size bounds what is read into memory; the cache never holds more.
  if (path.empty() || m.size < 0 || m.size > kMediaLimit || !cachedFileFits(path, m.size)) return "";
  // Read without following a link and only up to the recorded size: the file is outside input.
  auto bytes = readOwnFile(path, m.size);
  if (!bytes || static_cast<int64_t>(bytes->size()) != m.size) return "";
  return base64Encode(*bytes);
}

}  // namespace ostrel
