// A news card as handed to the page and kept in the settings as the last good list.
#pragma once

#include <string>

#include "base/json.h"

namespace ostrel {

struct News {
  std::string title;
  std::string link;   // always an "https://" address
  std::string date;   // RFC 3339 with the feed's offset, or empty
  std::string image;  // "https://" picture address, or empty
  std::string text;   // plain-text summary, at most 178 characters
  std::string cat;    // the feed's category

  bool operator==(const News&) const = default;
};

Status decodeJson(const json::Value& v, News& out);
// Every member is written, in the order above.
void writeJson(json::Writer& w, const News& n);

}  // namespace ostrel
