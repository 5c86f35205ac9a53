// The install state file: compact JSON written straight from the record, read leniently.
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
  auto bytes = readFile(statePath(gameDir));
  if (!bytes) return s;
  decodeState(*bytes, s);
  // A crafted record must never make a run or an uninstall reach outside the game folder.
  std::erase_if(s.Files, [](const auto& kv) { return !safeRelPath(kv.first); });
  return s;
}

std::string encodeState(const LocalState& s) {
  std::string out;
  out.reserve(128 + s.Files.size() * 120);
  out += "{\"schema\":";
  out += std::to_string(s.Schema);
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
  bool first = true;
  for (auto& [path, r] : s.Files) {
    if (!first) out += ',';
    first = false;
    json::appendQuotedJson(out, path);
    out += ":{\"s\":";
    out += std::to_string(r.Size);
    out += ",\"h\":";
    json::appendQuotedJson(out, r.SHA);
    out += ",\"m\":";
    out += std::to_string(r.MTime);
    out += '}';
  }
  out += "}}";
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
