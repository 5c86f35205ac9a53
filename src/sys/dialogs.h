// The native message boxes of the modes that have no window (the full uninstall). An interface,
// so the flows that use them run with scripted answers in tests.
#pragma once

#include <memory>
#include <string>

namespace ostrel {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A warning with Yes and No; true only for Yes.
  virtual bool confirm(const std::string& text) = 0;
  virtual void error(const std::string& text) = 0;
  virtual void info(const std::string& text) = 0;
};

// Windows: message boxes captioned "Ostrel: Pyreclash". Linux core (no toolkit linked): the
// text on standard error; a question is answered on the terminal when standard input is one,
// otherwise with the safe "No".
std::unique_ptr<Dialogs> basicDialogs();

}  // namespace ostrel
