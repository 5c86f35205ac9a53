#include "base/json.h"

#include <cmath>
#include <cstdio>

#include <rapidjson/error/en.h>

#include "base/text.h"

namespace ostrel::json {

namespace {
// Four hex digits at `at` as 0..0xFFFF, or -1 when fewer than four remain or one is not hex:
// "00e9" gives 233.
int hexValue(std::string_view s, size_t at) {
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (size_t k = at; k < at + 4; ++k) {
    char c = s[k];
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}
}  // namespace

// Returns nullopt when nothing changed, so callers keep the original view; out is created only at
// the first bad escape.
std::optional<std::string> replaceLoneSurrogates(std::string_view s) {
  std::optional<std::string> out;
  size_t copied = 0;  // s[0, copied) is already in out
  // Only escapes are examined; i + 1 < size leaves a trailing lone backslash alone.
  for (size_t i = 0; i + 1 < s.size();) {
    if (s[i] != '\\') {
      ++i;
      continue;
    }
    if (s[i + 1] != 'u') {
      i += 2;  // any other escape, "\\" included
      continue;
    }
    int v = hexValue(s, i + 2);
    if (v < 0xD800 || v > 0xDFFF) {
      i += 2;
      continue;
    }
    if (v <= 0xDBFF && i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u') {
      int low = hexValue(s, i + 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 12;  // a proper pair
        continue;
      }
    }
    if (!out) out.emplace();
    out->append(s.substr(copied, i - copied));
    out->append("\\ufffd");
    i += 6;
    copied = i;
  }
  if (out) out->append(s.substr(copied));
  return out;
}

// Counts brackets outside strings so too-deep input is rejected before parsing. A backslash inside
// a string skips the next byte so \" does not end it, and stray closers never take depth below
// zero.
Status checkDepth(std::string_view s) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth)
        return fail(ErrorKind::InvalidInput,
                    strf("invalid json: nesting deeper than %d levels at offset %zu", kMaxDepth, i));
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return ok();
}

std::optional<std::string> repairText(std::string_view input) {
  auto fixed = replaceLoneSurrogates(input);
  auto valid = replaceInvalidUtf8(fixed ? std::string_view(*fixed) : input);
  // The UTF-8 step runs on the surrogate-fixed text when there is one, so its result carries both
  // repairs; nullopt only when neither step changed anything.
  return valid ? std::move(valid) : std::move(fixed);
}

Result<Document> parse(std::string_view input) {
  auto fixed = repairText(input);
  std::string_view bytes = fixed ? std::string_view(*fixed) : input;
  OSTREL_TRY(checkDepth(bytes));
  Document doc;
  // rapidjson validates UTF-8 as it parses; a reported offset counts bytes in the repaired text,
  // not the input.
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(bytes.data(), bytes.size());
  if (doc.HasParseError()) {
    return fail(ErrorKind::InvalidInput,
                strf("invalid json: %s at offset %zu", rapidjson::GetParseError_En(doc.GetParseError()),
                     doc.GetErrorOffset()));
  }
  return doc;
}

const char* typeName(const Value& v) {
  if (v.IsNull()) return "null";
  if (v.IsBool()) return "boolean";
  if (v.IsNumber()) return "number";
  if (v.IsString()) return "string";
  if (v.IsArray()) return "array";
  return "object";
}

// An empty or null field gives the generic form: a number where a string is wanted reads "json:
// cannot decode number into value of type string".
Error typeError(const Value& v, const char* field, const char* want) {
  if (field && *field)
    return Error(ErrorKind::InvalidInput,
                 strf("json: cannot decode %s into %s of type %s", typeName(v), field, want));
  return Error(ErrorKind::InvalidInput,
               strf("json: cannot decode %s into value of type %s", typeName(v), want));
}

// Null decodes to nothing and a non-object fails. Each member goes to the first field whose name
// matches exactly, else the first matching by ASCII case; unknown members and null values are
// skipped. Every field is still applied after a failure.
Status Fields::decode(const Value& v, const char* what) const {
  if (v.IsNull()) return ok();
  if (!v.IsObject()) return fail(typeError(v, what, "object"));
  Status first = ok();
  for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    const Field* match = nullptr;
    for (auto& f : fields_) {
      if (name == f.name) {
        match = &f;
        break;
      }
    }
    if (!match) {
      for (auto& f : fields_) {
        if (equalFoldAscii(name, f.name)) {
          match = &f;
          break;
        }
      }
    }
    if (!match || it->value.IsNull()) continue;
    auto s = match->apply(it->value, match->name);
    // Keeps the earliest failure; later ones are dropped.
    if (!s && first) first = s;
  }
  return first;
}

Status decodeValue(const Value& v, std::string& out, const char* field) {
  // Null leaves out untouched, so a default set before decoding survives.
  if (v.IsNull()) return ok();
  if (!v.IsString()) return fail(typeError(v, field, "string"));
  out.assign(v.GetString(), v.GetStringLength());
  return ok();
}

Status decodeValue(const Value& v, int64_t& out, const char* field) {
  if (v.IsNull()) return ok();
  // Only numbers rapidjson holds as int64 pass; a fraction such as 1.5 fails as a type mismatch.
  if (!v.IsInt64()) return fail(typeError(v, field, "integer"));
  out = v.GetInt64();
  return ok();
}

Status decodeValue(const Value& v, int& out, const char* field) {
  if (v.IsNull()) return ok();
  // Values outside int fail here: 3000000000 is rejected, though the int64_t overload accepts it.
  if (!v.IsInt()) return fail(typeError(v, field, "integer"));
  out = v.GetInt();
  return ok();
}

Status decodeValue(const Value& v, bool& out, const char* field) {
  if (v.IsNull()) return ok();
  if (!v.IsBool()) return fail(typeError(v, field, "boolean"));
  out = v.GetBool();
  return ok();
}

// ---- writer ----

static constexpr bool plainJsonByte(unsigned char c) {
  // Bytes copied as-is: printable ASCII other than the quote, the backslash and the HTML-sensitive
  // <, > and &.
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void appendQuotedJson(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    // Runs that need no escape (the common case: paths and digests) go in one append.
    size_t run = i;
    while (run < s.size() && plainJsonByte(static_cast<unsigned char>(s[run]))) ++run;
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '<':
        case '>':
        case '&':
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Multi-byte: copy valid sequences, replace invalid bytes with U+FFFD, and escape the
    // two line separators that break script embedding.
    size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
    std::string_view seq = s.substr(i, len);
    // A truncated or invalid sequence costs only its lead byte; each following byte is examined
    // again as a start of its own.
    if (len == 1 || seq.size() < len || !validUtf8(seq)) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (seq == "\xE2\x80\xA8")
      out += "\\u2028";
    else if (seq == "\xE2\x80\xA9")
      out += "\\u2029";
    else
      out.append(seq);
    i += len;
  }
  out += '"';
}

std::string quoteJson(std::string_view s) {
  std::string out;
  appendQuotedJson(out, s);
  return out;
}

void Writer::newline() {
  out_ += '\n';
  for (size_t i = 0; i < stack_.size(); ++i) out_ += "  ";
}

// Writes the comma and line break in front of each key or value. A value just after key() gets
// neither, and a top-level value gets none.
void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& l = stack_.back();
  if (!l.empty) out_ += ',';
  l.empty = false;
  if (indent_) newline();
}

Writer& Writer::beginObject() {
  beforeValue();
  out_ += '{';
  stack_.push_back({false});
  return *this;
}

Writer& Writer::endObject() {
  // An empty container closes without a line break, giving {} even when indenting.
  bool empty = stack_.back().empty;
  stack_.pop_back();
  if (indent_ && !empty) newline();
  out_ += '}';
  return *this;
}

Writer& Writer::beginArray() {
  beforeValue();
  out_ += '[';
  stack_.push_back({true});
  return *this;
}

Writer& Writer::endArray() {
  bool empty = stack_.back().empty;
  stack_.pop_back();
  if (indent_ && !empty) newline();
  out_ += ']';
  return *this;
}

// afterKey_ makes the next value skip beforeValue's comma and line break, so key and value stay on
// one line.
Writer& Writer::key(std::string_view k) {
  beforeValue();
  appendQuotedJson(out_, k);
  out_ += indent_ ? ": " : ":";
  afterKey_ = true;
  return *this;
}

Writer& Writer::string(std::string_view s) {
  beforeValue();
  appendQuotedJson(out_, s);
  return *this;
}

Writer& Writer::integer(int64_t v) {
  beforeValue();
  out_ += strf("%lld", static_cast<long long>(v));
  return *this;
}

Writer& Writer::number(double v) {
  beforeValue();
  // NaN and infinities are not valid JSON and are written as 0. Whole numbers below 1e15 print
  // without a fraction (3.0 gives "3"); others use %.17g, which reads back the same double: 0.1
  // gives 0.10000000000000001.
  if (!std::isfinite(v)) v = 0;
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    out_ += strf("%.0f", v);
  else
    out_ += strf("%.17g", v);
  return *this;
}

Writer& Writer::boolean(bool v) {
  beforeValue();
  out_ += v ? "true" : "false";
  return *this;
}

Writer& Writer::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

// Appends the text unchecked after the usual separator; it must be one complete JSON value, as
// encodeUIState passes for progress.
Writer& Writer::raw(std::string_view encoded) {
  beforeValue();
  out_.append(encoded);
  return *this;
}

}  // namespace ostrel::json
