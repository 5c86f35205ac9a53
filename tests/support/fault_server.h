// A small HTTP/1.1 server on 127.0.0.1 for tests: any status, wrong lengths, stalls,
// resets and slow bodies on demand. Runs in the test process on both builds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

struct FaultRequest {
  std::string method;
  std::string target;  // as sent, with the query
  std::string path;    // without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string header(const std::string& name) const;
};

struct FaultResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int64_t declaredLength = -1;  // Content-Length to announce; -1: body size; -2: none (close ends the body)
  int64_t stallAfter = -1;      // after this many body bytes, stop sending...
  int stallMs = 0;              // ...for this long (0: until the server stops), then close
  int64_t resetAfter = -1;      // after this many body bytes, reset the connection
  int chunkDelayMs = 0;         // pause between chunks, for a slow server
  size_t chunkSize = 64 * 1024;
  bool close = false;  // close the connection after this answer
};

// A 200 answer with the whole body, or a 206 for a satisfiable "Range: bytes=N-" request
// (416 beyond the end) when honorRange is set.
FaultResponse fileResponse(const FaultRequest& req, const std::string& body, bool honorRange = true);

class FaultServer {
 public:
  using Handler = std::function<FaultResponse(const FaultRequest&)>;
  explicit FaultServer(Handler handler);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string base() const;
  std::vector<FaultRequest> requests() const;
  // Connections accepted so far: shows whether clients reuse them.
  int64_t connections() const;
  void setHandler(Handler h);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace ostrel::test
