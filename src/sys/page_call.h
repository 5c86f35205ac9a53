// The page-function calls both window hosts receive: the page posts {id,name,args} and gets a
// reply that settles its promise. Parsing and answering are the same on every platform; only how
// the message arrives and the reply is delivered differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sys/window_host.h"

namespace ostrel {

struct PageCall {
  int64_t id = 0;
  std::string name;
  std::string argsJson = "[]";  // always a JSON array
};

// A call from a posted message text; nullopt when it is not {id: integer, name: text, args?: array}.
std::optional<PageCall> parsePageCall(const std::string& text);

struct PageReply {
  int64_t id = 0;
  bool ok = false;
  std::string valueJson;  // the result, or the error message as a JSON string; never empty
};

// Runs the call through its function (empty: no function of that name is bound).
PageReply answerPageCall(const PageCall& call, const WindowHost::Binding& fn);

}  // namespace ostrel
