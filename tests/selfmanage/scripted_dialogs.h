// Dialogs that answer from a script and remember what they were shown.
#pragma once

#include <string>
#include <vector>

#include "sys/dialogs.h"

namespace ostrel::test {

struct ScriptedDialogs final : Dialogs {
  bool answer = false;
  std::vector<std::string> asked, errors, infos;
  bool confirm(const std::string& text) override {
    asked.push_back(text);
    return answer;
  }
  void error(const std::string& text) override { errors.push_back(text); }
  void info(const std::string& text) override { infos.push_back(text); }
};

}  // namespace ostrel::test
