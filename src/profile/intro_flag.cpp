// On Linux the registry service reports itself unsupported, so this is a no-op there: the
// game's engine keeps its Linux preferences in a file format of its own, which the
// launcher leaves alone rather than rewrite a file it does not own.
#include "profile/intro_flag.h"

#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "sys/file.h"
#include "sys/registry.h"

namespace ostrel {
namespace {
constexpr std::string_view kIntroPrefix = "qiv_intro26_seen_h";
}

std::optional<CompanyProduct> gameCompanyProduct(const std::string& dir) {
  auto text = readFile(joinPath(dir, "Brennic_Data", "app.info"));
  if (!text) return std::nullopt;
  std::string t;
  for (char c : *text)
    if (c != '\r') t += c;
  size_t nl = t.find('\n');
  if (nl == std::string::npos) return std::nullopt;
  size_t nl2 = t.find('\n', nl + 1);
  CompanyProduct cp{std::string(trimSpace(std::string_view(t).substr(0, nl))),
                    std::string(trimSpace(std::string_view(t).substr(
                        nl + 1, nl2 == std::string::npos ? std::string::npos : nl2 - nl - 1)))};
  auto bad = [](const std::string& s) { return s.empty() || s.find_first_of("\\/") != std::string::npos; };
  if (bad(cp.company) || bad(cp.product)) return std::nullopt;
  return cp;
}

int clearIntroSeen(const std::string& dir) {
  auto cp = gameCompanyProduct(dir);
  if (!cp) return 0;
  return clearIntroSeenKey("Software\\" + cp->company + "\\" + cp->product);
}

int clearIntroSeenKey(const std::string& subKey) {
  auto key = reg::openKey(reg::Root::CurrentUser, subKey, reg::kQueryValue | reg::kSetValue);
  if (!key) return 0;
  auto names = reg::valueNames(*key);
  if (!names) return 0;
  int count = 0;
  for (auto& name : *names) {
    if (name.size() < kIntroPrefix.size() || name.compare(0, kIntroPrefix.size(), kIntroPrefix) != 0)
      continue;
    if (!reg::deleteValue(*key, name)) continue;
    logf("new install: intro flag %s cleared (the first launch shows the intro)", name.c_str());
    ++count;
  }
  return count;
}

}  // namespace ostrel
