// The Linux desktop services (GTK); only the launcher links them.
#pragma once
#include <string>

#include "sys/shell.h"

namespace ostrel {

class GtkShell final : public Shell {
 public:
  // `owner` is the GtkWindow the chooser belongs to; may be null.
  explicit GtkShell(void* owner) : owner_(owner) {}
  void openURL(const std::string& link) override;
  void openFolder(const std::string& path) override;
  std::string pickFolder(const std::string& title, const std::string& initial) override;

 private:
  void* owner_;
};

// A modal warning with Yes and No; true for Yes. Needs an initialised GTK.
bool askYesNo(void* owner, const std::string& caption, const std::string& text);

}  // namespace ostrel
