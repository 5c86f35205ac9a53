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

// One thread watches every transfer of a download: a transfer with no data for longer
// than the limit has its request scope cancelled.
class Installer::StallWatch {
 public:
  struct Entry {
    std::atomic<int64_t> lastData{0};  // steady-clock nanoseconds
    Context scope;
    explicit Entry(Context c) : scope(std::move(c)) {}
    void touch();
  };
  StallWatch(std::chrono::milliseconds limit, std::chrono::milliseconds check);
  ~StallWatch();
  void add(Entry* e);
  void remove(Entry* e);

  // Why a transfer was ended, in the words of a transport timeout.
  std::string stallText() const;

 private:
  void loop();
  std::chrono::milliseconds limit_, check_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::vector<Entry*> entries_;
  std::thread thread_;
};

int64_t steadyNowNs();

}  // namespace ostrel
