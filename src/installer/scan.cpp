// The hashing stage of the scan: four workers, whatever the processor count, so that disk
// access stays mostly sequential.
#include "installer/scan.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/paths.h"
#include "base/text.h"
#include "base/worker_pool.h"
#include "crypto/crypto.h"
#include "installer/installer.h"
#include "sys/file.h"

namespace ostrel {

Result<std::string> hashFile(const std::string& path, Scratch& scratch, FileInfo* info) {
  OSTREL_ASSIGN_OR_RETURN(FileHandle f, FileHandle::open(path, FileHandle::Mode::Read));
  char* buf = scratch.in(kHashBuffer);
  Sha256 h;
  for (;;) {
    OSTREL_ASSIGN_OR_RETURN(size_t n, f.read(buf, kHashBuffer));
    if (n == 0) break;
    h.update(buf, n);
  }
  if (info) {
    OSTREL_ASSIGN_OR_RETURN(*info, f.info());
  }
  return h.hexDigest();
}

std::vector<std::optional<FileInfo>> Installer::statAll(const Manifest& m) {
  // Several queries in flight hide the file system's per-call latency; small batches keep
  // the threads' shared counter out of the way. The pass runs to its end whatever the run's
  // context says: a pause takes effect once the run has recorded its pending version.
  constexpr size_t kStatWorkers = 4;
  constexpr size_t kBatch = 256;
  std::vector<std::optional<FileInfo>> infos(m.files.size());
  // A small game needs no more threads than batches.
  const size_t batches = (m.files.size() + kBatch - 1) / kBatch;
  std::atomic<size_t> next{0};
  {
    WorkerPool pool(Context::background(), static_cast<int>(std::min<size_t>(kStatWorkers, batches)), [&](const Context& scope) {
      while (!scope.done()) {
        size_t from = next.fetch_add(kBatch);
        if (from >= m.files.size()) return;
        size_t to = std::min(from + kBatch, m.files.size());
        for (size_t i = from; i < to; ++i)
          if (auto fi = fileInfo(joinRel(dir_, m.files[i].path))) infos[i] = *fi;
      }
    });
  }
  return infos;
}

Result<Installer::HashResult> Installer::hashAll(const Context& ctx,
                                                 const std::vector<const ManifestFile*>& files) {
  constexpr int kHashWorkers = 4;
  HashResult out;
  std::mutex outMu;
  std::atomic<int64_t> bytesDone{0}, filesDone{0};
  std::atomic<size_t> next{0};

  Ticker ticker(std::chrono::milliseconds(300), [&] {
    int64_t b = bytesDone.load(), n = filesDone.load();
    set([&](Progress& p) {
      p.done = b;
      p.filesDone = n;
    });
  });
  {
    // A file already taken is hashed to its end: hashFile does not watch the context.
    WorkerPool pool(ctx, kHashWorkers, [&](const Context& scope) {
      Scratch scratch;
      while (!scope.done()) {
        size_t i = next.fetch_add(1);
        if (i >= files.size()) return;
        const ManifestFile& f = *files[i];
        std::string path = joinRel(dir_, f.path);
        FileInfo info;
        auto digest = hashFile(path, scratch, &info);
        {
          std::lock_guard lk(outMu);
          if (digest && equalFoldAscii(*digest, f.sha256))
            out.passed[f.path] = FileRec{f.size, f.sha256, info.mtimeNs};
          else
            out.failed.push_back(&f);
        }
        bytesDone.fetch_add(f.size);
        filesDone.fetch_add(1);
      }
    });
  }
  ticker.stop();
  if (auto e = ctx.err()) return fail(*e);
  return out;
}

}  // namespace ostrel
