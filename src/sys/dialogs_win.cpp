#include <windows.h>

#include "sys/dialogs.h"
#include "sys/window_chrome.h"

namespace ostrel {
namespace {
// No owner window: these boxes belong to the modes that have none.
class MessageBoxes final : public Dialogs {
 public:
  bool confirm(const std::string& text) override {
    return messageBox(nullptr, text, kWindowTitle, MB_YESNO | MB_ICONWARNING) == IDYES;  // 0x34
  }
  void error(const std::string& text) override {
    messageBox(nullptr, text, kWindowTitle, MB_OK | MB_ICONERROR);
  }
  void info(const std::string& text) override {
    messageBox(nullptr, text, kWindowTitle, MB_OK | MB_ICONINFORMATION);
  }
};
}  // namespace

std::unique_ptr<Dialogs> basicDialogs() { return std::make_unique<MessageBoxes>(); }

}  // namespace ostrel
