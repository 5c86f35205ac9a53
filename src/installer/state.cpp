// The install state file: compact JSON written straight from the record, read leniently.
#include <charconv>
#include <limits>

#include "base/json.h"  // with the reader, its streams and the configuration they need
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

void decodeStateTree(std::string_view bytes, LocalState& s) {
  auto doc = json::parse(bytes);
  if (!doc || !doc->IsObject()) return;
  // A field of the wrong type ends the decode where it stands: what was read stays, and the
  // loader's checks that follow decide whether the state can be used.
  ignoreResult(json::Fields()
                   .add("schema", s.schema)
                   .add("version", s.version)
                   .add("build", s.build)
                   .add("exe", s.exe)
                   .add("args", s.args)
                   .add("complete", s.complete)
                   .add("pending", s.pending)
                   .add("files", s.files)
                   .decode(*doc, "state"),
               "a partial decode is judged by the checks after it");
}

namespace {

// Reads a state file in the plain form the encoder writes, without a document tree: at
// 20,000 records the tree costs more than the rest of loading. Anything else a lenient
// reading would accept (nulls, keys in another letter case, repeated keys, wrong types,
// repaired text) makes it give up, and the tree reader decides.
class StateHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StateHandler> {
 public:
  explicit StateHandler(LocalState& s) : s_(s) {}
  bool gaveUp = false;

  // Nulls inside the object or a record are skipped by the tree reader too; in a list or
  // as a record they would make an empty entry.
  bool Null() { return skip_ || scalarAllowed(true) ? other() : giveUp(); }
  bool Bool(bool b) {
    if (skip_) return true;
    if (where_ == Where::Top && key_ == Name::Complete) {
      s_.complete = b;
      return other();
    }
    return scalarAllowed(false) ? other() : giveUp();
  }
  bool Int(int v) { return integer(v); }
  bool Uint(unsigned v) { return integer(v); }
  bool Int64(int64_t v) { return integer(v); }
  bool Uint64(uint64_t v) {
    if (skip_) return true;
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return scalarAllowed(false) ? other() : giveUp();
    return integer(static_cast<int64_t>(v));
  }
  bool Double(double) { return skip_ || scalarAllowed(false) ? other() : giveUp(); }
  bool String(const char* str, rapidjson::SizeType len, bool) {
    if (skip_) return true;
    std::string_view v(str, len);
    if (where_ == Where::Args) {
      s_.args.emplace_back(v);
      return true;
    }
    if (where_ == Where::Top) {
      switch (key_) {
        case Name::Version:
          s_.version = v;
          return other();
        case Name::Build:
          s_.build = v;
          return other();
        case Name::Exe:
          s_.exe = v;
          return other();
        case Name::Pending:
          s_.pending = v;
          return other();
        default:
          break;
      }
    } else if (where_ == Where::Record && key_ == Name::RecSha) {
      rec_->sha256 = v;
      return other();
    }
    return scalarAllowed(false) ? other() : giveUp();
  }
  bool StartObject() {
    if (skip_) return ++skip_, true;
    if (where_ == Where::Root) return where_ = Where::Top, true;
    if (where_ == Where::Top && key_ == Name::Files) return where_ = Where::Files, true;
    if (where_ == Where::Files) return where_ = Where::Record, true;
    return compoundAllowed() ? (skip_ = 1, true) : giveUp();
  }
  bool StartArray() {
    if (skip_) return ++skip_, true;
    if (where_ == Where::Top && key_ == Name::Args) {
      s_.args.clear();  // a list replaces the one the state had
      return where_ = Where::Args, true;
    }
    return compoundAllowed() ? (skip_ = 1, true) : giveUp();
  }
  bool EndObject(rapidjson::SizeType) {
    if (skip_) return --skip_ == 0 ? other() : true;
    if (where_ == Where::Record) return where_ = Where::Files, true;
    if (where_ == Where::Files) {
      where_ = Where::Top;
      return other();
    }
    where_ = Where::Root;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    if (skip_) return --skip_ == 0 ? other() : true;
    where_ = Where::Top;
    return other();
  }
  bool Key(const char* str, rapidjson::SizeType len, bool) {
    if (skip_) return true;
    std::string_view k(str, len);
    if (where_ == Where::Top)
      return key(k,
                 {{"schema", Name::Schema},
                  {"version", Name::Version},
                  {"build", Name::Build},
                  {"exe", Name::Exe},
                  {"args", Name::Args},
                  {"complete", Name::Complete},
                  {"pending", Name::Pending},
                  {"files", Name::Files}},
                 topSeen_);
    if (where_ == Where::Record)
      return key(k, {{"s", Name::RecSize}, {"h", Name::RecSha}, {"m", Name::RecTime}}, recSeen_);
    // A record's path; a repeated one is merged by the tree reader.
    // The encoder writes records in path order, so each normally goes at the end in constant
    // time; any other order takes the ordinary insertion.
    auto& files = s_.files;
    if (files.empty() || files.rbegin()->first < k) {
      rec_ = &files.emplace_hint(files.end(), std::string(k), FileRec{})->second;
    } else {
      auto [it, fresh] = files.try_emplace(std::string(k));
      if (!fresh) return giveUp();
      rec_ = &it->second;
    }
    recSeen_ = 0;
    return true;
  }

 private:
  enum class Where { Root, Top, Args, Files, Record };
  enum class Name {
    Other,
    Schema,
    Version,
    Build,
    Exe,
    Args,
    Complete,
    Pending,
    Files,
    RecSize,
    RecSha,
    RecTime
  };

  bool giveUp() {
    gaveUp = true;
    return false;
  }
  bool other() {
    key_ = Name::Other;
    return true;
  }
  // Whether a scalar here leaves the result as the tree reader would: the value of an
  // unknown member, or (when it is a null) of any member.
  bool scalarAllowed(bool null) const {
    return (where_ == Where::Top || where_ == Where::Record) && (null || key_ == Name::Other);
  }
  bool compoundAllowed() const {
    return (where_ == Where::Top || where_ == Where::Record) && key_ == Name::Other;
  }
  bool integer(int64_t v) {
    if (skip_) return true;
    if (where_ == Where::Top && key_ == Name::Schema)
      s_.schema = v;
    else if (where_ == Where::Record && key_ == Name::RecSize)
      rec_->size = v;
    else if (where_ == Where::Record && key_ == Name::RecTime)
      rec_->mtimeNs = v;
    else if (!scalarAllowed(false))
      return giveUp();
    return other();
  }
  // Exact names only, each once; a name that matches a known one only when letter case is
  // ignored is left to the tree reader.
  bool key(std::string_view k, std::initializer_list<std::pair<std::string_view, Name>> known,
           unsigned& seen) {
    for (auto& [name, id] : known) {
      if (k == name) {
        unsigned bit = 1u << static_cast<unsigned>(id);
        if (seen & bit) return giveUp();
        seen |= bit;
        key_ = id;
        return true;
      }
      if (equalFoldAscii(k, name)) return giveUp();
    }
    key_ = Name::Other;
    return true;
  }

  LocalState& s_;
  Where where_ = Where::Root;
  Name key_ = Name::Other;
  int skip_ = 0;  // depth inside an unknown member's compound value
  unsigned topSeen_ = 0, recSeen_ = 0;
  FileRec* rec_ = nullptr;
};

}  // namespace

bool decodeStateStreaming(std::string_view bytes, LocalState& s) {
  if (json::repairText(bytes) || !json::checkDepth(bytes)) return false;
  // Records are merged into existing ones by the tree reader; this one starts from none.
  if (!s.files.empty()) return false;
  LocalState out = s;
  StateHandler handler(out);
  rapidjson::MemoryStream ms(bytes.data(), bytes.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
  rapidjson::Reader reader;
  if (reader.Parse<rapidjson::kParseValidateEncodingFlag>(is, handler).IsError() || handler.gaveUp)
    return false;
  s = std::move(out);
  return true;
}

void decodeState(std::string_view bytes, LocalState& s) {
  if (!decodeStateStreaming(bytes, s)) decodeStateTree(bytes, s);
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
      .key("phase")
      .string(p.phase)
      .key("done")
      .integer(p.done)
      .key("total")
      .integer(p.total)
      .key("speed")
      .number(p.speed)
      .key("eta")
      .integer(p.eta)
      .key("files_done")
      .integer(p.filesDone)
      .key("files_total")
      .integer(p.filesTotal)
      .key("message")
      .string(p.message)
      .key("error")
      .string(p.error)
      .key("version")
      .string(p.version)
      .key("repair")
      .boolean(p.repair)
      .key("fixed")
      .integer(p.fixed)
      .endObject();
  return w.take();
}

}  // namespace ostrel
