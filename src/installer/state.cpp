// The install state file: compact JSON written straight from the record, read leniently.
#include <charconv>

#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "installer/installer.h"
#include "sys/file.h"

namespace ostrel {

std::string statePath(const std::string& gameDir) { return joinPath(gameDir, ".ostrel", "state.json"); }
std::string dlDir(const std::string& gameDir) { return joinPath(gameDir, ".ostrel", "dl"); }

// Found by argument-dependent lookup from the map decoder, so it lives in this namespace.
static Status decodeJson(const json::Value& v, FileRec& r) {
  return json::Fields().add("s", r.size).add("h", r.sha256).add("m", r.mtimeNs).decode(v, "files");
}

void decodeState(std::string_view bytes, LocalState& s) {
  auto doc = json::parse(bytes);
  if (!doc || !doc->IsObject()) return;
  json::Fields()
      .add("schema", s.schema)
      .add("version", s.version)
      .add("build", s.build)
      .add("exe", s.exe)
      .add("args", s.args)
      .add("complete", s.complete)
      .add("pending", s.pending)
      .add("files", s.files)
      .decode(*doc, "state");
}

LocalState loadState(const std::string& gameDir) {
  LocalState s;
  // Far above the state of any real game; anything larger, or anything but a regular file,
  // is not a state this launcher wrote.
  constexpr int64_t kMaxStateBytes = 64 << 20;
  auto bytes = readOwnFile(statePath(gameDir), kMaxStateBytes);
  if (!bytes) return s;
  decodeState(*bytes, s);
  // A crafted record must never make a run or an uninstall reach outside the game folder.
  std::erase_if(s.files, [](const auto& kv) { return !safeRelPath(kv.first); });
  return s;
}

// Integers without the temporary string of std::to_string: the state is encoded often.
static void appendInt(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

static void appendRecord(std::string& out, const std::string& path, const FileRec& r) {
  json::appendQuotedJson(out, path);
  out += ":{\"s\":";
  appendInt(out, r.size);
  out += ",\"h\":";
  json::appendQuotedJson(out, r.sha256);
  out += ",\"m\":";
  appendInt(out, r.mtimeNs);
  out += '}';
}

static void appendHead(std::string& out, const LocalState& s) {
  out += "{\"schema\":";
  appendInt(out, s.schema);
  out += ",\"version\":";
  json::appendQuotedJson(out, s.version);
  out += ",\"build\":";
  json::appendQuotedJson(out, s.build);
  out += ",\"exe\":";
  json::appendQuotedJson(out, s.exe);
  if (!s.args.empty()) {
    out += ",\"args\":[";
    for (size_t i = 0; i < s.args.size(); ++i) {
      if (i) out += ',';
      json::appendQuotedJson(out, s.args[i]);
    }
    out += ']';
  }
  out += s.complete ? ",\"complete\":true" : ",\"complete\":false";
  if (!s.pending.empty()) {
    out += ",\"pending\":";
    json::appendQuotedJson(out, s.pending);
  }
  out += ",\"files\":{";
}

std::string encodeState(const LocalState& s) {
  std::string out;
  out.reserve(128 + s.files.size() * 120);
  appendHead(out, s);
  bool first = true;
  for (auto& [path, r] : s.files) {
    if (!first) out += ',';
    first = false;
    appendRecord(out, path, r);
  }
  out += "}}";
  return out;
}

static bool sameRecord(const FileRec& a, const FileRec& b) {
  return a.size == b.size && a.mtimeNs == b.mtimeNs && a.sha256 == b.sha256;
}

std::string StateEncoder::encode(const LocalState& s) {
  std::string out;
  // Room for what the last text held and some more records, so the text is not copied as
  // it grows.
  out.reserve(256 + lastSize_ + lastSize_ / 8 + 64 * 160);
  appendHead(out, s);
  // Both maps are ordered by path, so one walk over each pairs every record with its cached
  // text; records that changed are encoded again and paths no longer present are dropped.
  auto c = cache_.begin();
  bool first = true;
  for (auto& [path, r] : s.files) {
    int order = 0;
    while (c != cache_.end() && (order = c->first.compare(path)) < 0) c = cache_.erase(c);
    if (c == cache_.end() || order != 0) {
      c = cache_.emplace_hint(c, path, Entry{});
      c->second.rec = r;
      appendRecord(c->second.text, path, r);
    } else if (!sameRecord(c->second.rec, r)) {
      c->second.rec = r;
      c->second.text.clear();
      appendRecord(c->second.text, path, r);
    }
    if (!first) out += ',';
    first = false;
    out += c->second.text;
    ++c;
  }
  cache_.erase(c, cache_.end());
  out += "}}";
  lastSize_ = out.size();
  return out;
}

std::string encodeProgress(const Progress& p) {
  json::Writer w;
  w.beginObject()
      .key("phase").string(p.phase)
      .key("done").integer(p.done)
      .key("total").integer(p.total)
      .key("speed").number(p.speed)
      .key("eta").integer(p.eta)
      .key("files_done").integer(p.filesDone)
      .key("files_total").integer(p.filesTotal)
      .key("message").string(p.message)
      .key("error").string(p.error)
      .key("version").string(p.version)
      .key("repair").boolean(p.repair)
      .key("fixed").integer(p.fixed)
      .endObject();
  return w.take();
}

}  // namespace ostrel
