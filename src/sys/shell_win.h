// The Windows desktop services: links and folders through the shell, the folder picker.
#pragma once
#ifdef _WIN32
#include <string>

#include "sys/shell.h"

namespace ostrel {

class WinShell final : public Shell {
 public:
  // `owner` is the HWND the picker belongs to; may be null.
  explicit WinShell(void* owner) : owner_(owner) {}
  void openURL(const std::string& link) override;
  void openFolder(const std::string& path) override;
  // Needs COM initialised as a single-threaded apartment on the calling thread.
  std::string pickFolder(const std::string& title, const std::string& initial) override;

 private:
  void* owner_;
};

// Whether openURL passes `link` on: "https://", "http://" or "mailto:", letter case kept.
bool allowedLink(const std::string& link);

}  // namespace ostrel
#endif
