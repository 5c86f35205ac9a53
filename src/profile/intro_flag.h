// The game's "intro seen" flag, cleared after a fresh install so that a reinstalled game
// shows its intro again.
#pragma once

#include <optional>
#include <string>

namespace ostrel {

struct CompanyProduct {
  std::string company;
  std::string product;
};

// Company and product from the first two lines of <dir>/Brennic_Data/app.info.
std::optional<CompanyProduct> gameCompanyProduct(const std::string& dir);
// Deletes the intro-seen values from the game's per-user preference key; the count deleted.
int clearIntroSeen(const std::string& dir);
// Deletes the values named "qiv_intro26_seen_h..." in HKCU\<subKey>; the count deleted.
int clearIntroSeenKey(const std::string& subKey);

}  // namespace ostrel
