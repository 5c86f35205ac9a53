// Desktop services around the window: links, folders, the folder picker, message boxes.
#pragma once

#include <string>

namespace ostrel {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens an "https://", "http://" or "mailto:" link in the user's default program; other
  // links are ignored.
  virtual void openURL(const std::string& link) = 0;
  // Shows an existing folder in the file manager.
  virtual void openFolder(const std::string& path) = 0;
  // The folder the user picked, starting at `initial` or its nearest existing parent; empty
  // on cancel or failure. Modal, on the window's thread.
  virtual std::string pickFolder(const std::string& title, const std::string& initial) = 0;
};

}  // namespace ostrel
