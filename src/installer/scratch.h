// Buffers one worker reuses for every file it handles: made on first use, released with
// the worker. They are owned by the worker rather than kept per thread on purpose: with
// the mingw-w64 toolchain a thread_local's destructor runs after the thread's storage has
// been released, so it frees whatever pointer the heap left there and the buffer is lost.
#pragma once

#include <cstddef>
#include <memory>

namespace ostrel {

class Scratch {
 public:
  // Two independent buffers of at least n bytes; their contents do not survive a call
  // asking for more than they hold.
  char* in(size_t n) { return grow(in_, inSize_, n); }
  char* out(size_t n) { return grow(out_, outSize_, n); }

 private:
  static char* grow(std::unique_ptr<char[]>& buf, size_t& size, size_t n) {
    if (size < n) {
      buf.reset(new char[n]);
      size = n;
    }
    return buf.get();
  }
  std::unique_ptr<char[]> in_, out_;
  size_t inSize_ = 0, outSize_ = 0;
};

}  // namespace ostrel
