// The portable half of the file service, built on the per-platform primitives.
#include "sys/file.h"

#include <algorithm>

namespace ostrel {

Result<std::string> readOwnFile(const std::string& path, int64_t maxBytes) {
  OSTREL_ASSIGN_OR_RETURN(FileHandle f, FileHandle::open(path, FileHandle::Mode::Read));
  OSTREL_ASSIGN_OR_RETURN(FileInfo fi, f.info());
  if (fi.size > maxBytes) return fail("read " + path + ": file too large");
  std::string out;
  out.resize(static_cast<size_t>(fi.size));
  size_t got = 0;
  // The size is re-checked by reading: the file may have grown since the query.
  for (;;) {
    if (got == out.size()) {
      if (static_cast<int64_t>(out.size()) >= maxBytes + 1) return fail("read " + path + ": file too large");
      out.resize(std::min<size_t>(static_cast<size_t>(maxBytes) + 1, out.size() + 65536));
    }
    OSTREL_ASSIGN_OR_RETURN(size_t n, f.read(out.data() + got, out.size() - got));
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return out;
}

Status writeFile(const std::string& path, std::string_view bytes) {
  OSTREL_ASSIGN_OR_RETURN(FileHandle f, FileHandle::open(path, FileHandle::Mode::Truncate));
  OSTREL_TRY(f.writeAll(bytes.data(), bytes.size()));
  return f.close();
}

}  // namespace ostrel
