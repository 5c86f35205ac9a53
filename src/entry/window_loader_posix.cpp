// Loads the window module carried in the launcher's own image. It goes through an anonymous
// memory file, so nothing is written to disk and the module always matches the launcher that
// carries it, also right after a self-update.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/paths.h"
#include "entry/window_module.h"
#include "localdata/folders.h"
#include "sys/file.h"

// Placed by the generated window_module_data.cpp.
extern "C" const unsigned char ostrel_window_module_begin[];
extern "C" const unsigned char ostrel_window_module_end[];

namespace ostrel {

namespace {

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

struct Loaded {
  const WindowModule* module = nullptr;
  std::string error;
};

bool writeModule(int fd, std::string& error) {
  const unsigned char* p = ostrel_window_module_begin;
  while (p < ostrel_window_module_end) {
    ssize_t n = write(fd, p, static_cast<size_t>(ostrel_window_module_end - p));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("write: ") + std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    p += n;
  }
  return true;
}

void* openLibrary(const std::string& path, std::string& error) {
  // Never unloaded: GTK and WebKitGTK keep threads and handlers for the life of the process.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    error = e ? e : "dlopen failed";
  }
  return handle;
}

void* loadFromMemory(std::string& error) {
  // Kernels that seal memory files against execution by default need MFD_EXEC; older ones
  // do not know the flag.
  int fd = memfd_create("ostrel-window", MFD_CLOEXEC | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = memfd_create("ostrel-window", MFD_CLOEXEC);
  if (fd < 0) {
    error = std::string("memfd_create: ") + std::strerror(errno);
    return nullptr;
  }
  void* handle = writeModule(fd, error) ? openLibrary("/proc/self/fd/" + std::to_string(fd), error) : nullptr;
  close(fd);
  return handle;
}

Status writeModuleFile(const std::string& path) {
  OSTREL_ASSIGN_OR_RETURN(FileHandle f, FileHandle::open(path, FileHandle::Mode::Truncate));
  OSTREL_TRY(f.writeAll(reinterpret_cast<const char*>(ostrel_window_module_begin),
                        static_cast<size_t>(ostrel_window_module_end - ostrel_window_module_begin)));
  return f.close();
}

// Where memory files cannot be mapped for execution (a hardened system, no /proc), a private
// file in the launcher's data folder, removed again once loaded.
void* loadFromFile(std::string& error) {
  std::string path = joinPath(dataDir(), "window-" + std::to_string(getpid()) + ".so");
  Status written = writeModuleFile(path);
  void* handle = written ? openLibrary(path, error) : nullptr;
  if (!written) error = written.error().message();
  removeFile(path);
  return handle;
}

// Loaded once; a failure is logged once and reported by every caller.
Loaded load() {
  Loaded r;
  std::string memoryError;
  void* handle = loadFromMemory(memoryError);
  if (!handle) {
    logf("window module not loaded from memory: %s", memoryError.c_str());
    handle = loadFromFile(r.error);
  }
  auto entry = handle ? reinterpret_cast<const WindowModule* (*)()>(dlsym(handle, kWindowModuleEntry)) : nullptr;
  r.module = entry ? entry() : nullptr;
  if (handle && !r.module) r.error = "the window module has no entry point";
  if (!r.module) logf("window module not loaded: %s", r.error.c_str());
  return r;
}

const Loaded& loaded() {
  static const Loaded l = load();
  return l;
}

}  // namespace

int runLoadedWindowMode(const std::vector<std::string>& args, const std::string& lang) {
  const Loaded& l = loaded();
  if (l.module) return l.module->run(args, lang);
  std::string message = "the launcher window could not be started (" + l.error + "); use --cli\n";
  std::fputs(message.c_str(), stderr);
  return 1;
}

std::unique_ptr<Dialogs> loadedDialogs() {
  const Loaded& l = loaded();
  return l.module ? l.module->dialogs() : basicDialogs();
}

}  // namespace ostrel
