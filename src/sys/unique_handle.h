// One owner for every operating-system handle: the traits say what is invalid and how a
// handle is closed (true when the system accepted the close), the template makes it
// move-only and closes it once. Traits for handles of one backend live beside it.
#pragma once

#include <utility>

#ifndef _WIN32
#include <dirent.h>
#include <unistd.h>
#endif

namespace ostrel {

template <class Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle h) : h_(h) {}
  UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, Traits::invalid())) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, Traits::invalid()));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Handle get() const { return h_; }
  bool valid() const { return Traits::isValid(h_); }
  explicit operator bool() const { return valid(); }
  // Closes the held handle (if any) and takes h.
  void reset(Handle h = Traits::invalid()) {
    if (Traits::isValid(h_)) (void)Traits::close(h_);
    h_ = h;
  }
  // Closes the held handle now, for callers that report a failed close (a late write
  // error); the handle is gone either way. True when nothing was held.
  [[nodiscard]] bool close() {
    Handle h = std::exchange(h_, Traits::invalid());
    return !Traits::isValid(h) || Traits::close(h);
  }
  // Gives up ownership; the caller closes what it gets.
  [[nodiscard]] Handle release() { return std::exchange(h_, Traits::invalid()); }

 private:
  Handle h_ = Traits::invalid();
};

#ifdef _WIN32
// HANDLE without <windows.h>: this header is included widely. Both null and
// INVALID_HANDLE_VALUE mean "no handle" (Win32 functions differ in which they return).
struct Win32HandleTraits {
  using Handle = void*;
  static Handle invalid() { return nullptr; }
  static bool isValid(Handle h) { return h != nullptr && h != reinterpret_cast<Handle>(-1); }
  static bool close(Handle h);  // CloseHandle
};
// A FindFirstFileExW search.
struct FindHandleTraits {
  using Handle = void*;
  static Handle invalid() { return reinterpret_cast<Handle>(-1); }
  static bool isValid(Handle h) { return h != nullptr && h != reinterpret_cast<Handle>(-1); }
  static bool close(Handle h);  // FindClose
};
using UniqueWin32Handle = UniqueHandle<Win32HandleTraits>;
using UniqueFindHandle = UniqueHandle<FindHandleTraits>;
#else
struct FdTraits {
  using Handle = int;
  static Handle invalid() { return -1; }
  static bool isValid(Handle h) { return h >= 0; }
  static bool close(Handle h) { return ::close(h) == 0; }  // errno tells why not
};
struct DirTraits {
  using Handle = DIR*;
  static Handle invalid() { return nullptr; }
  static bool isValid(Handle h) { return h != nullptr; }
  static bool close(Handle h) { return ::closedir(h) == 0; }
};
using UniqueFd = UniqueHandle<FdTraits>;
using UniqueDir = UniqueHandle<DirTraits>;
#endif

}  // namespace ostrel
