// Fetching one object into its part file, with resumption, retries and the stall watch,
// and placing the verified result into the game folder.
#include "installer/fetch.h"

#include <algorithm>
#include <cstring>

#include "base/paths.h"
#include "base/text.h"
#include "channel/cdn.h"
#include "installer/errors.h"
#include "installer/job.h"
#include "installer/limiter.h"
#include "installer/scan.h"
#include "net/http_client.h"
#include "sys/file.h"
#include "sys/fs_probe.h"

namespace ostrel {
namespace {

bool unreservedByte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ':':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

bool isHexDigest(std::string_view h) {
  if (h.size() != 64) return false;
  for (char c : h)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

bool isPlainName(std::string_view z) {
  if (z.empty() || z.size() > 32) return false;
  for (char c : z)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The length of a part file as it is on disk; -1 unless it is a plain file (regular, one
// link, not a link), which is the only kind a run resumes or places.
int64_t partLength(const std::string& path) { return plainFileSize(path); }

}  // namespace

std::string escapeKey(std::string_view key) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(key.size() + 16);
  for (char ch : key) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '/')
      out += '/';
    else if (c == '+')
      out += "%2B";
    else if (unreservedByte(c))
      out += ch;
    else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string partPath(const std::string& dlFolder, const ManifestFile& f) {
  // The digest and packing come from the manifest and name a file: only plain names may.
  if (!isHexDigest(f.sha256) || (!f.packing.empty() && !isPlainName(f.packing))) return "";
  std::string name = toLowerAscii(f.sha256);
  if (!f.packing.empty()) name += "." + f.packing;
  return joinPath(dlFolder, name + ".part");
}

Status Installer::fetchFile(const Context& ctx, Job& job, StallWatch& watch, Scratch& scratch) {
  const ManifestFile& lead = *job.files.front();
  const int64_t T = job.size;
  if (job.part.empty()) {
    // No part file can be named for it, so it can never be verified.
    return fail(strf(
        "%s: %s", lead.path.c_str(),
        isHexDigest(lead.sha256) ? ("unknown packing " + quote(lead.packing)).c_str() : "checksum mismatch"));
  }
  int tries = 0, placeFails = 0;
  Error last("short download");
  while (tries < 6 && placeFails < 3) {
    if (auto e = ctx.err()) return fail(*e);
    if (tries > 0) {
      int64_t units = std::min<int64_t>(static_cast<int64_t>(tries) * tries, 10);
      if (!ctx.sleepFor(tuning_.retryUnit * units)) return fail(*ctx.err());
    }
    // The length is known from the run's listing or the last write; measured otherwise.
    if (job.partSize == -2) job.partSize = partLength(job.part);
    int64_t present = 0;
    if (job.partSize > T) {
      done_.fetch_sub(job.partSize);
      removeFile(job.part);
      job.partSize = -1;
      job.hashValid = false;
    } else if (job.partSize > 0) {
      present = job.partSize;
    }
    if (present < T) {
      auto got = getRange(ctx, job, present, watch, scratch);
      if (!got) {
        if (auto e = ctx.err()) return fail(*e);
        last = got.error();
        job.partSize = -2;
        tries = partLength(job.part) > present ? 1 : tries + 1;
        continue;
      }
    } else if (T == 0 && job.partSize < 0) {
      // An empty object needs no request: its part file is simply empty.
      auto f = FileHandle::open(job.part, FileHandle::Mode::Truncate);
      if (f && f->close()) job.resetHash();
      job.partSize = 0;
    }
    auto placed = place(job, scratch);
    if (placed) return ok();
    if (placed.error().is(kGameRunningTag)) return placed;
    last = placed.error();
    done_.fetch_sub(T);
    removeFile(job.part);
    job.partSize = -1;
    job.hashValid = false;
    ++placeFails;
  }
  return fail(strf("%s: %s", lead.path.c_str(), last.message().c_str()));
}

Status Installer::getRange(const Context& ctx, Job& job, int64_t present, StallWatch& watch,
                           Scratch& scratch) {
  const int64_t T = job.size;
  int64_t p = present;
  Context scope = ctx.withCancel();
  struct EndScope {
    Context c;
    ~EndScope() { c.cancel(); }
  } endScope{scope};

  char* buf = scratch.in(kCopyBuffer);
  if (p > 0 && !(job.hashValid && job.hashed == p)) {
    // Bring the digest up to the bytes already present before asking for the rest: done
    // while the response waited, a long read would leave the connection idle for its
    // whole length. A part that cannot be read is started over.
    if (!hashPart(job, p, buf)) {
      done_.fetch_sub(p);
      removeFile(job.part);
      job.partSize = -1;
      job.hashValid = false;
      p = 0;
    }
  }

  HttpRequest req;
  req.url = job.url;
  if (p > 0) req.headers.emplace_back("Range", strf("bytes=%lld-", static_cast<long long>(p)));

  size_t buffered = 0;
  int64_t remaining = 0;  // body bytes still wanted
  bool full = false;      // the body reached the transfer size; anything more is dropped
  FileHandle out;
  int64_t written = -1;  // the part file's length while we write it
  Status writeErr = ok();
  StallWatch::Entry entry(scope);
  bool watching = false;

  auto flush = [&]() {
    if (buffered == 0 || !writeErr) return;
    dlLimiter().wait(static_cast<int64_t>(buffered), scope);
    writeErr = out.writeAll(buf, buffered);
    if (!writeErr) {
      job.hashValid = false;
      buffered = 0;
      return;
    }
    if (job.hashValid) {
      job.sha->update(buf, buffered);
      job.hashed += static_cast<int64_t>(buffered);
    }
    done_.fetch_add(static_cast<int64_t>(buffered));
    written += static_cast<int64_t>(buffered);
    buffered = 0;
  };

  HttpHandler h;
  h.onHead = [&](const HttpResponseHead& head) {
    bool append = false;
    if (head.status == 206 && p > 0) {
      append = true;
    } else if (head.status == 200) {
      if (p > 0) {
        done_.fetch_sub(p);
        p = 0;
      }
    } else if (head.status == 416) {
      done_.fetch_sub(p);
      removeFile(job.part);
      job.partSize = -1;
      job.hashValid = false;
      h.abortError = Error("range not satisfiable");
      return false;
    } else {
      h.abortError = Error(ErrorKind::HttpStatus, strf("HTTP %d", head.status));
      return false;
    }
    if (head.contentLength >= 0 && p + head.contentLength != T) {
      h.abortError = Error(strf("size on the CDN %lld, manifest %lld",
                                static_cast<long long>(p + head.contentLength), static_cast<long long>(T)));
      return false;
    }
    if (!append) job.resetHash();
    auto f = FileHandle::open(job.part, append ? FileHandle::Mode::Append : FileHandle::Mode::Truncate);
    if (!f) {
      h.abortError = f.error();
      return false;
    }
    out = std::move(*f);
    written = p;
    remaining = T - p;
    watch.add(&entry);
    watching = true;
    return true;
  };
  h.onData = [&](const char* data, size_t n) {
    entry.touch();
    while (n > 0 && writeErr) {
      if (remaining <= 0) {
        full = true;
        return false;
      }
      size_t take = std::min<size_t>({n, kCopyBuffer - buffered, static_cast<size_t>(remaining)});
      std::memcpy(buf + buffered, data, take);
      buffered += take;
      remaining -= static_cast<int64_t>(take);
      data += take;
      n -= take;
      if (buffered == kCopyBuffer) flush();
    }
    if (!writeErr) {
      h.abortError = writeErr.error();
      return false;
    }
    return true;
  };

  Status got = httpClient().get(scope, req, h);
  if (watching) watch.remove(&entry);
  if (out.isOpen()) {
    // Bytes that arrived are kept even when the transfer broke off: the next try resumes.
    flush();
    Status closed = out.close();
    if (!writeErr) return writeErr;
    if (!got && !full) return got;
    if (!closed) return closed;
  } else if (!got) {
    return got;
  }
  // Opened by us and closed without error: its length is what we wrote.
  job.partSize = written >= 0 ? written : -2;
  if (job.partSize != T) return fail("short download");
  return ok();
}

bool Installer::hashPart(Job& job, int64_t length, char* buf) {
  job.resetHash();
  auto unreadable = [&] {
    job.hashValid = false;
    return false;
  };
  auto in = FileHandle::open(job.part, FileHandle::Mode::Read);
  if (!in) return unreadable();
  auto fi = in->info();
  if (!fi || fi->links != 1 || fi->size < length) return unreadable();
  int64_t left = length;
  while (left > 0) {
    auto n = in->read(buf, static_cast<size_t>(std::min<int64_t>(left, kCopyBuffer)));
    if (!n || *n == 0) return unreadable();
    job.sha->update(buf, *n);
    left -= static_cast<int64_t>(*n);
  }
  job.hashed = length;
  return true;
}

Status Installer::place(Job& job, Scratch& scratch) {
  const ManifestFile& lead = *job.files.front();
  if (!lead.packing.empty() && lead.packing != "gz") return fail("unknown packing " + quote(lead.packing));
  const bool packed = !lead.packing.empty();

  // The destination that receives the verified source by a move; the others get copies.
  size_t moveTo = job.files.size();
  for (size_t i = job.files.size(); i-- > 0;)
    if (!job.placed[i]) {
      moveTo = i;
      break;
    }
  if (moveTo == job.files.size()) return ok();
  std::string moveDest = joinRel(dir_, job.files[moveTo]->path);
  OSTREL_TRY(ensureDir(parentDir(moveDest)));

  std::string source = job.part;
  std::string digest;
  if (packed) {
    source = moveDest + ".ostrel-new";
    auto d = gunzipTo(job.part, source, lead.size, scratch);
    if (!d) {
      removeFile(source);
      return fail(d.error());
    }
    digest = *d;
  } else if (job.hashValid && job.hashed == job.size) {
    // The digest covers the bytes this run wrote; the part must hold exactly those: its
    // length is measured on disk, not taken from the run's own count.
    if (partLength(source) != job.size) {
      job.hashValid = false;
      return fail("short download");
    }
    digest = job.sha->hexDigest();
    job.hashValid = false;  // the digest object is spent
  } else {
    OSTREL_ASSIGN_OR_RETURN(digest, hashFile(source, scratch));
  }
  if (!equalFoldAscii(digest, lead.sha256)) {
    if (packed) removeFile(source);
    return fail(ErrorKind::Integrity, "checksum mismatch");
  }

  auto putInPlace = [&](const std::string& from, const std::string& dest) -> Status {
    // rename replaces a file other processes still hold open where the platform allows it;
    // the game would then keep running on content that is no longer there.
    if (kReplaceIgnoresOpenFiles && fileInUse(dest)) return fail(errGameRunning());
    auto moved = replaceFile(from, dest);
    if (moved) return ok();
    // A read-only destination refuses the replace; clearing it only then saves a query
    // per file on the common path.
    clearReadOnly(dest);
    moved = replaceFile(from, dest);
    if (moved) return ok();
    if (fileInUse(dest)) return fail(errGameRunning());
    return moved;
  };
  auto dropSource = [&] {
    if (packed) removeFile(source);
  };

  for (size_t i = 0; i < job.files.size(); ++i) {
    if (job.placed[i] || i == moveTo) continue;
    std::string dest = joinRel(dir_, job.files[i]->path);
    if (auto d = ensureDir(parentDir(dest)); !d) {
      dropSource();
      return d;
    }
    std::string tmp = dest + ".ostrel-new";
    auto copied = copyFileHashed(source, tmp, scratch);
    if (!copied || !equalFoldAscii(*copied, lead.sha256)) {
      removeFile(tmp);
      dropSource();
      return copied ? fail(ErrorKind::Integrity, "checksum mismatch") : fail(copied.error());
    }
    if (auto s = putInPlace(tmp, dest); !s) {
      removeFile(tmp);
      dropSource();
      return s;
    }
    job.placed[i] = true;
    OSTREL_TRY(recordPlaced(*job.files[i], dest));
  }
  if (auto s = putInPlace(source, moveDest); !s) {
    dropSource();
    return s;
  }
  job.placed[moveTo] = true;
  if (packed) removeFile(job.part);
  job.partSize = -1;
  return recordPlaced(*job.files[moveTo], moveDest);
}

Status Installer::recordPlaced(const ManifestFile& f, const std::string& dest) {
  OSTREL_ASSIGN_OR_RETURN(FileInfo fi, fileInfo(dest));
  std::pair<std::string, uint64_t> enc;
  {
    std::lock_guard lk(mu_);
    state_.files[f.path] = FileRec{f.size, toLowerAscii(f.sha256), fi.mtimeNs};
    if (state_.files.size() % 64 != 0) return ok();
    enc = encodeStateLocked(/*incremental=*/true);
  }
  ignoreResult(writeState(std::move(enc.first), enc.second), "a failed intermediate save is retried by later ones");
  return ok();
}

Status Installer::ensureDir(const std::string& folder) {
  {
    std::lock_guard lk(dirMu_);
    if (madeDirs_.contains(folder)) return ok();
  }
  OSTREL_TRY(makeDirs(folder));
  std::lock_guard lk(dirMu_);
  madeDirs_.insert(folder);
  return ok();
}

}  // namespace ostrel
