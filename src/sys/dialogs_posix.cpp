#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "sys/dialogs.h"

namespace ostrel {
namespace {
constexpr const char* kCaption = "Ostrel: Pyreclash";

// Without a display the terminal is the only way to reach the user; a question nobody can
// answer there gets the safe answer.
class TerminalDialogs final : public Dialogs {
 public:
  bool confirm(const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", kCaption, text.c_str());
    if (!::isatty(STDIN_FILENO)) {
      std::fputs("(no terminal to answer on: nothing was changed)\n", stderr);
      return false;
    }
    std::fputs("[y/N] ", stderr);
    std::fflush(stderr);
    char line[64] = {};
    if (!std::fgets(line, sizeof line, stdin)) return false;
    return std::strcmp(line, "y\n") == 0 || std::strcmp(line, "Y\n") == 0 || std::strcmp(line, "yes\n") == 0;
  }
  void error(const std::string& text) override { std::fprintf(stderr, "%s: %s\n", kCaption, text.c_str()); }
  void info(const std::string& text) override { std::fprintf(stderr, "%s: %s\n", kCaption, text.c_str()); }
};
}  // namespace

std::unique_ptr<Dialogs> basicDialogs() { return std::make_unique<TerminalDialogs>(); }

}  // namespace ostrel
