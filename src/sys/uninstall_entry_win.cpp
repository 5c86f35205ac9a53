#include "build_config.h"
#include "net/http_client.h"
#include "sys/registry.h"
#include "sys/uninstall_entry.h"

namespace ostrel {
namespace {
constexpr uint32_t kAllAccess = 0xF003F;  // KEY_ALL_ACCESS
}  // namespace

void registerUninstall(const std::string& exe, const std::string& location, uint32_t sizeKiB) {
  auto key = reg::createKey(reg::Root::CurrentUser, kUninstallKey, kAllAccess);
  if (!key) return;
  // Each write on its own: a value that fails leaves the others in place.
  (void)reg::writeString(*key, "DisplayName", "Ostrel: Pyreclash");
  (void)reg::writeString(*key, "DisplayIcon", exe);
  (void)reg::writeString(*key, "DisplayVersion", kLauncherVersion);
  (void)reg::writeString(*key, "Publisher", "Ostrel");
  (void)reg::writeString(*key, "URLInfoAbout", OSTREL_SITE_URL);
  (void)reg::writeString(*key, "HelpLink", OSTREL_SITE_URL);
  (void)reg::writeString(*key, "UninstallString", "\"" + exe + "\" --uninstall");
  (void)reg::writeString(*key, "InstallLocation", location);
  (void)reg::writeDword(*key, "NoModify", 1);
  (void)reg::writeDword(*key, "NoRepair", 1);
  // Zero means "not known here": a size written after a run stays.
  if (sizeKiB != 0) (void)reg::writeDword(*key, "EstimatedSize", sizeKiB);
}

void deleteUninstallEntry() { (void)reg::deleteKeyTree(reg::Root::CurrentUser, kUninstallKey); }

}  // namespace ostrel
