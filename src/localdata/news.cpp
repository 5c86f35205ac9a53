#include "localdata/news.h"

namespace ostrel {

Status decodeJson(const json::Value& v, News& out) {
  return json::Fields()
      .add("title", out.Title)
      .add("link", out.Link)
      .add("date", out.Date)
      .add("image", out.Image)
      .add("text", out.Text)
      .add("cat", out.Cat)
      .decode(v, "news");
}

void writeJson(json::Writer& w, const News& n) {
  w.beginObject();
  w.key("title").string(n.Title).key("link").string(n.Link).key("date").string(n.Date);
  w.key("image").string(n.Image).key("text").string(n.Text).key("cat").string(n.Cat);
  w.endObject();
}

}  // namespace ostrel
