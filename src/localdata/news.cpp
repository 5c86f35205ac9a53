/*
 * Reads and writes a News card as a JSON object whose six keys match its members; the writer emits
 * them in the same order the reader lists them.
 */
#include "localdata/news.h"

namespace ostrel {

Status decodeJson(const json::Value& v, News& out) {
  return json::Fields()
      .add("title", out.title)
      .add("link", out.link)
      .add("date", out.date)
      .add("image", out.image)
      .add("text", out.text)
      .add("cat", out.cat)
      .decode(v, "news");
}

void writeJson(json::Writer& w, const News& n) {
  w.beginObject();
  w.key("title").string(n.title).key("link").string(n.link).key("date").string(n.date);
  w.key("image").string(n.image).key("text").string(n.text).key("cat").string(n.cat);
  w.endObject();
}

}  // namespace ostrel
