/*
 * Writes the bytes to path + ".tmp" first, then renames that file over path.
 */
#include "localdata/atomic_file.h"

#include "sys/file.h"

namespace ostrel {

Status writeFileAtomic(const std::string& path, std::string_view bytes) {
  std::string tmp = path + ".tmp";
  OSTREL_TRY(writeFile(tmp, bytes));
  return replaceFile(tmp, path);
}

}  // namespace ostrel
