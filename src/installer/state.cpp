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
  return json::Fields().add("s", r.Size).add("h", r.SHA).add("m", r.MTime).decode(v, "files");
}

void decodeState(std::string_view bytes, LocalState& s) {
  auto doc = json::parse(bytes);
  if (!doc || !doc->IsObject()) return;
  json::Fields()
      .add("schema", s.Schema)
      .add("version", s.Version)
      .add("build", s.Build)
      .add("exe", s.Exe)
      .add("args", s.Args)
      .add("complete", s.Complete)
      .add("pending", s.Pending)
      .add("files", s.Files)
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
  std::erase_if(s.Files, [](const auto& kv) { return !safeRelPath(kv.first); });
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
  appendInt(out, r.Size);
  out += ",\"h\":";
  json::appendQuotedJson(out, r.SHA);
  out += ",\"m\":";
  appendInt(out, r.MTime);
  out += '}';
}

static void appendHead(std::string& out, const LocalState& s) {
  out += "{\"schema\":";
  appendInt(out, s.Schema);
  out += ",\"version\":";
  json::appendQuotedJson(out, s.Version);
  out += ",\"build\":";
  json::appendQuotedJson(out, s.Build);
  out += ",\"exe\":";
  json::appendQuotedJson(out, s.Exe);
  if (!s.Args.empty()) {
    out += ",\"args\":[";
    for (size_t i = 0; i < s.Args.size(); ++i) {
      if (i) out += ',';
      json::appendQuotedJson(out, s.Args[i]);
    }
    out += ']';
  }
  out += s.Complete ? ",\"complete\":true" : ",\"complete\":false";
  if (!s.Pending.empty()) {
    out += ",\"pending\":";
    json::appendQuotedJson(out, s.Pending);
  }
  out += ",\"files\":{";
}

std::string encodeState(const LocalState& s) {
  std::string out;
  out.reserve(128 + s.Files.size() * 120);
  appendHead(out, s);
  bool first = true;
  for (auto& [path, r] : s.Files) {
    if (!first) out += ',';
    first = false;
    appendRecord(out, path, r);
  }
  out += "}}";
  return out;
}

static bool sameRecord(const FileRec& a, const FileRec& b) {
  return a.Size == b.Size && a.MTime == b.MTime && a.SHA == b.SHA;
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
  for (auto& [path, r] : s.Files) {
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
      .key("phase").string(p.Phase)
      .key("done").integer(p.Done)
      .key("total").integer(p.Total)
      .key("speed").number(p.Speed)
      .key("eta").integer(p.ETA)
      .key("files_done").integer(p.FilesDone)
      .key("files_total").integer(p.FilesTotal)
      .key("message").string(p.Message)
      .key("error").string(p.Error)
      .key("version").string(p.Version)
      .key("repair").boolean(p.Repair)
      .key("fixed").integer(p.Fixed)
      .endObject();
  return w.take();
}

}  // namespace ostrel
