// Lenient JSON reading into typed records, and the JSON writer.
//
// Reading rules (every document the launcher reads): member names match ignoring letter
// case with an exact match preferred, unknown members are ignored, the later of two equal
// names wins, null leaves a member unchanged, a value of the wrong type is an error (the
// rest of the document is still decoded; the first such error is reported). A syntax error
// decodes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define RAPIDJSON_HAS_STDSTRING 1
#include <rapidjson/document.h>

#include "base/error.h"

namespace ostrel::json {

using Value = rapidjson::Value;
using Document = rapidjson::Document;

// Replaces "\u" escapes of unpaired UTF-16 surrogates with "\ufffd", as a string holding
// one cannot be UTF-8. Returns nothing when the text has none (the common case, no copy).
std::optional<std::string> replaceLoneSurrogates(std::string_view text);

// Deepest nesting of arrays and objects any document may have; real ones use a handful of
// levels, and the reader recurses once per level.
inline constexpr int kMaxDepth = 64;

// Refuses nesting deeper than kMaxDepth with the syntax-error text, before a reader
// recurses into it. Brackets inside strings do not count.
Status checkDepth(std::string_view bytes);

// The repairs made to every document before it is read: unpaired "\u" surrogates become
// "\ufffd" and bytes that are not UTF-8 become U+FFFD. Returns nothing when none is needed.
std::optional<std::string> repairText(std::string_view text);

// Parses a whole document. Errors read "invalid json: <reason> at offset N".
Result<Document> parse(std::string_view bytes);

const char* typeName(const Value& v);

Error typeError(const Value& v, const char* field, const char* want);

Status decodeValue(const Value& v, std::string& out, const char* field);
Status decodeValue(const Value& v, int64_t& out, const char* field);
Status decodeValue(const Value& v, int& out, const char* field);
Status decodeValue(const Value& v, bool& out, const char* field);

// Records provide `Status decodeJson(const Value&, T&)` found by argument-dependent lookup.
template <class T>
auto decodeValue(const Value& v, T& out, const char*) -> decltype(decodeJson(v, out)) {
  return decodeJson(v, out);
}

template <class T>
Status decodeValue(const Value& v, std::vector<T>& out, const char* field) {
  if (v.IsNull()) return ok();
  if (!v.IsArray()) return fail(typeError(v, field, "array"));
  std::vector<T> items(v.Size());
  Status first = ok();
  for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
    if (v[i].IsNull()) continue;
    auto s = decodeValue(v[i], items[i], field);
    if (!s && first) first = s;
  }
  out = std::move(items);
  return first;
}

template <class T>
Status decodeValue(const Value& v, std::map<std::string, T>& out, const char* field) {
  if (v.IsNull()) return ok();
  if (!v.IsObject()) return fail(typeError(v, field, "object"));
  Status first = ok();
  for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
    std::string key(it->name.GetString(), it->name.GetStringLength());
    T item{};
    if (auto f = out.find(key); f != out.end()) item = f->second;
    auto s = decodeValue(it->value, item, field);
    if (!s && first) first = s;
    out[key] = std::move(item);
  }
  return first;
}

// Per-member decoding of one JSON object into a record's fields.
class Fields {
 public:
  template <class T>
  Fields& add(const char* name, T& target) {
    fields_.push_back({name, [&target](const Value& v, const char* n) { return decodeValue(v, target, n); }});
    return *this;
  }
  Fields& addFn(const char* name, std::function<Status(const Value&, const char*)> fn) {
    fields_.push_back({name, std::move(fn)});
    return *this;
  }
  // Applies the object's members in document order; a non-object is a type error.
  Status decode(const Value& v, const char* what) const;

 private:
  struct Field {
    const char* name;
    std::function<Status(const Value&, const char*)> apply;
  };
  std::vector<Field> fields_;
};

// Parses and decodes a record in one step.
template <class T>
Status decodeDocument(std::string_view bytes, T& out) {
  auto doc = parse(bytes);
  if (!doc) return fail(doc.error());
  if (doc->IsNull()) return ok();
  return decodeValue(*doc, out, "");
}

// JSON writer: compact or indented by two spaces; "<", ">" and "&" escaped as \u003c,
// \u003e and \u0026; map keys are written in the order given (callers pass sorted maps).
class Writer {
 public:
  explicit Writer(bool indent = false) : indent_(indent) {}
  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  Writer& key(std::string_view k);
  Writer& string(std::string_view s);
  Writer& integer(int64_t v);
  Writer& number(double v);
  Writer& boolean(bool v);
  Writer& null();
  // Inserts an already encoded value.
  Writer& raw(std::string_view encoded);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void beforeValue();
  void newline();
  struct Level {
    bool array;
    bool empty = true;
  };
  bool indent_;
  bool afterKey_ = false;
  std::vector<Level> stack_;
  std::string out_;
};

// A JSON string literal with the writer's escaping.
std::string quoteJson(std::string_view s);
void appendQuotedJson(std::string& out, std::string_view s);

}  // namespace ostrel::json
