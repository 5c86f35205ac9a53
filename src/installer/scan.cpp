// The hashing stage of the scan: four workers, whatever the processor count, so that disk
// access stays mostly sequential.
#include "installer/scan.h"

#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "crypto/crypto.h"
#include "installer/installer.h"
#include "sys/file.h"

namespace ostrel {

Result<std::string> hashFile(const std::string& path, Scratch& scratch) {
  OSTREL_ASSIGN_OR_RETURN(FileHandle f, FileHandle::open(path, FileHandle::Mode::Read));
  char* buf = scratch.in(kHashBuffer);
  Sha256 h;
  for (;;) {
    OSTREL_ASSIGN_OR_RETURN(size_t n, f.read(buf, kHashBuffer));
    if (n == 0) break;
    h.update(buf, n);
  }
  return h.hexDigest();
}

Result<Installer::HashResult> Installer::hashAll(const Context& ctx, const std::vector<const ManifestFile*>& files,
                                                 int64_t) {
  constexpr int kHashWorkers = 4;
  HashResult out;
  std::mutex outMu;
  std::atomic<int64_t> bytesDone{0}, filesDone{0};
  std::atomic<size_t> next{0};

  Context stopTicker = Context::background().withCancel();
  std::thread ticker([&] {
    while (stopTicker.sleepFor(std::chrono::milliseconds(300))) {
      int64_t b = bytesDone.load(), n = filesDone.load();
      set([&](Progress& p) {
        p.Done = b;
        p.FilesDone = n;
      });
    }
  });

  auto worker = [&] {
    Scratch scratch;
    for (;;) {
      if (ctx.done()) return;
      size_t i = next.fetch_add(1);
      if (i >= files.size()) return;
      const ManifestFile& f = *files[i];
      std::string path = joinRel(dir_, f.P);
      auto digest = hashFile(path, scratch);
      auto info = fileInfo(path);
      {
        std::lock_guard lk(outMu);
        if (digest && info && equalFoldAscii(*digest, f.H))
          out.passed[f.P] = FileRec{f.S, f.H, info->mtimeNs};
        else
          out.failed.push_back(&f);
      }
      bytesDone.fetch_add(f.S);
      filesDone.fetch_add(1);
    }
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < kHashWorkers; ++i) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  stopTicker.cancel();
  ticker.join();
  if (auto e = ctx.err()) return fail(*e);
  return out;
}

}  // namespace ostrel
