// Test helpers the platform decides: environment changes and symbolic links.
#include <windows.h>

#include "sys/wide.h"
#include "test_support.h"

namespace ostrel::test {
// A null value deletes the variable, so an empty value unsets it.
void setEnvVar(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(widen(name).c_str(), value.empty() ? nullptr : widen(value).c_str());
}
// Success is checked by reading the link back: it must exist and be a reparse point, or an error
// is returned. The unprivileged flag allows creation without elevation where Windows permits it.
Status makeSymlink(const std::string& target, const std::string& link, bool dir) {
  DWORD flags = (dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!CreateSymbolicLinkW(widen(link).c_str(), widen(target).c_str(), flags))
    return fail("symlink " + link + ": " + win32ErrorText(GetLastError()));
  DWORD a = GetFileAttributesW(widen(link).c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT))
    return fail("symbolic links cannot be made on this system");
  return ok();
}

}  // namespace ostrel::test
