// Private to the installer: one object to fetch and the watchdog of stalled transfers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "crypto/crypto.h"
#include "installer/installer.h"
#include "installer/stall_watch.h"

namespace ostrel {

// One part file to fetch and every manifest entry it fills: entries with the same digest
// and packing share a part file, so it is fetched once and placed to each destination.
struct Installer::Job {
  std::vector<const ManifestFile*> files;
  std::vector<bool> placed;
  int64_t size = 0;  // transfer size
  int64_t have = 0;  // bytes in the part file when the run made the job
  // The part file's length as last measured or written; -1 missing, -2 unknown (measure).
  int64_t partSize = -1;
  std::string part;  // empty when the entry cannot name a safe part file
  std::string url;

  // SHA-256 of the part's first `hashed` bytes, kept across attempts so that a resumed
  // part is read from disk once and the rest is hashed as it arrives.
  std::unique_ptr<Sha256> sha;
  int64_t hashed = 0;
  bool hashValid = false;

  void resetHash() {
    sha = std::make_unique<Sha256>();
    hashed = 0;
    hashValid = true;
  }
};

}  // namespace ostrel
