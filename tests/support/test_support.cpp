/*
 * Shared test helpers: paths taken from build-provided variables, scratch folders, file reads and
 * writes, the nginx CDN location, the release keys and channel signing, scoped environment
 * overrides and a portable runProcess. Failures throw std::runtime_error so that a test stops with
 * the message.
 */
#include "test_support.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "crypto/crypto.h"
#include "sys/env.h"
#include "sys/file.h"
#include "sys/process.h"

namespace ostrel::test {

std::string hostPath(const std::string& path) {
#ifdef _WIN32
  // On Windows, an absolute path starting with '/' maps to drive Z with backslashes: "/tmp/x"
  // becomes "Z:\tmp\x". Other paths are returned unchanged.
  if (!path.empty() && path[0] == '/') {
    std::string p = "Z:" + path;
    for (auto& c : p)
      if (c == '/') c = '\\';
    return p;
  }
#endif
  return path;
}

std::string testEnvPath(const char* name) {
  std::string v = getEnv(name);
  if (v.empty()) throw std::runtime_error(std::string("test environment variable missing: ") + name);
  return hostPath(v);
}

std::string scratchDir(const std::string& name) {
  static std::atomic<int> counter{0};
  std::string base = testEnvPath("OSTREL_TEST_TMP");
  std::string safe;
  // Characters other than letters, digits and '-' become '_', so "a b/c" becomes "a_b_c". The time
  // suffix and the process-wide counter keep names from repeating.
  for (char c : name) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  std::string dir = joinPath(base, strf("%s-%d-%d", safe.c_str(),
                                        static_cast<int>(std::time(nullptr) % 100000), counter.fetch_add(1)));
  std::error_code ec;
  // Leftovers are removed first; filesystem errors are ignored here.
  std::filesystem::remove_all(fsPath(dir), ec);
  std::filesystem::create_directories(fsPath(dir), ec);
  return dir;
}

void writeText(const std::string& path, const std::string& bytes) {
  (void)makeDirs(parentDir(path));
  auto s = writeFile(path, bytes);
  if (!s) throw std::runtime_error(s.error().message());
}

std::string readText(const std::string& path) {
  auto r = readFile(path);
  if (!r) throw std::runtime_error(r.error().message());
  return *r;
}

Cdn nginxCdn() {
  std::string dir = testEnvPath("OSTREL_TEST_NGINX_DIR");
  // The port file's content is trimmed before it goes into the URL.
  std::string port(trimSpace(readText(joinPath(dir, "port"))));
  return Cdn{joinPath(dir, "root"), "http://127.0.0.1:" + port + "/"};
}

std::string testReleaseSeed() {
  auto seed = base64Decode(trimSpace(readText(joinPath(testEnvPath("OSTREL_TEST_KEYS"), "release.key"))));
  // The seed must decode to exactly 32 bytes, or this throws.
  if (!seed || seed->size() != 32) throw std::runtime_error("bad test release key");
  return *seed;
}

std::string testReleasePubKey() {
  return std::string(trimSpace(readText(joinPath(testEnvPath("OSTREL_TEST_KEYS"), "release.pub"))));
}

void publishChannel(const std::string& root, const std::string& rel, const std::string& json) {
  std::string path = joinRel(root, rel);
  writeText(path, json);
  // The signature covers the exact JSON bytes written; the .sig file holds its Base64 and a
  // newline.
  auto sig = ed25519Sign(testReleaseSeed(), json);
  if (!sig) throw std::runtime_error(sig.error().message());
  writeText(path + ".sig", base64Encode(*sig) + "\n");
}

std::string launcherExe() { return testEnvPath("OSTREL_TEST_LAUNCHER"); }

}  // namespace ostrel::test

namespace ostrel::test {
ScopedEnv::ScopedEnv(std::initializer_list<std::pair<const std::string, std::string>> vars) {
  for (auto& [k, v] : vars) {
    saved_[k] = lookupEnv(k.c_str());
    setEnvVar(k, v);
  }
}
ScopedEnv::~ScopedEnv() {
  // A variable that was absent comes back as an empty value, which removes it.
  for (auto& [k, v] : saved_) setEnvVar(k, v.value_or(""));
}
}  // namespace ostrel::test

namespace ostrel::test {

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, std::chrono::seconds timeout) {
  ProcessResult res;
  ProcessOptions opts;
  opts.env = env;
  opts.captureOutput = true;
  auto child = startProcess(exe, args, opts);
  if (!child) return res;
  ChildProcess& c = **child;
  // The output is read beside the wait so that a full pipe never stalls the program.
  std::string out;
  std::thread reader([&] { out = c.readOutput(); });
  auto code = c.wait(timeout);
  // After a timeout the child is terminated and given 10 more seconds; with still no code,
  // exitCode is -1.
  if (!code) {
    c.terminate();
    code = c.wait(std::chrono::seconds(10));
    res.timedOut = true;
  }
  reader.join();
  res.exitCode = code.value_or(-1);
  res.out = std::move(out);
  return res;
}

}  // namespace ostrel::test
