// Test helpers the platform decides: environment changes and symbolic links.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "test_support.h"

namespace ostrel::test {
void setEnvVar(const std::string& name, const std::string& value) {
  if (value.empty())
    unsetenv(name.c_str());
  else
    setenv(name.c_str(), value.c_str(), 1);
}
Status makeSymlink(const std::string& target, const std::string& link, bool) {
  if (::symlink(target.c_str(), link.c_str()) == 0) return ok();
  return fail("symlink " + link + ": " + std::strerror(errno));
}

}  // namespace ostrel::test
