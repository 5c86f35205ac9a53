#include "channel/manifest.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "base/json.h"
#include "base/text.h"
#include "channel/cdn.h"
#include "crypto/crypto.h"

namespace ostrel {

bool safeRelPath(std::string_view p) {
  if (p.empty()) return false;
  if (p.find_first_of("\\:*?\"<>|") != std::string_view::npos) return false;
  if (p[0] == '/') return false;
  size_t i = 0;
  while (true) {
    size_t j = p.find('/', i);
    std::string_view seg = p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (seg.empty() || seg == "." || seg == ".." || seg.back() == '.' || seg.back() == ' ') return false;
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  if (startsWith(toLowerAscii(p.substr(0, 7)), ".ostrel")) return false;
  return true;
}

namespace {

// The manifest is decoded straight from the reader's events into the record: a manifest of
// a few hundred thousand entries would otherwise need a document tree several times the size
// of the text. The handler applies the same lenient rules as json::Fields (exact name match
// preferred over a case-insensitive one, later duplicates win, null leaves a member, a wrong
// type is reported as the first error while the rest is still decoded) with the same texts.

enum class Slot { None, Schema, Product, Version, Build, Exe, Args, Files, P, S, H, O, Z, ZS };

struct FieldName {
  const char* name;
  Slot slot;
};

constexpr FieldName kManifestFields[] = {
    {"schema", Slot::Schema}, {"product", Slot::Product}, {"version", Slot::Version}, {"build", Slot::Build},
    {"exe", Slot::Exe},       {"args", Slot::Args},       {"files", Slot::Files},
};
constexpr FieldName kFileFields[] = {
    {"p", Slot::P}, {"s", Slot::S}, {"h", Slot::H}, {"o", Slot::O}, {"z", Slot::Z}, {"zs", Slot::ZS},
};

template <size_t N>
const FieldName* matchField(const FieldName (&fields)[N], std::string_view key) {
  for (auto& f : fields)
    if (key == f.name) return &f;
  for (auto& f : fields)
    if (equalFoldAscii(key, f.name)) return &f;
  return nullptr;
}

// One JSON value as the reader reports it; compound values arrive as Start events instead.
struct Scalar {
  enum Kind { Null, Bool, Number, String } kind;
  std::optional<int64_t> integer;  // set when the number fits a signed 64-bit integer
  std::string_view text;
};

const char* scalarTypeName(Scalar::Kind k) {
  switch (k) {
    case Scalar::Null: return "null";
    case Scalar::Bool: return "boolean";
    case Scalar::Number: return "number";
    case Scalar::String: return "string";
  }
  return "null";
}

class ManifestHandler {
 public:
  explicit ManifestHandler(Manifest& m) : m_(m) {}

  std::optional<Error> firstError;

  bool Null() { return scalar({Scalar::Null, {}, {}}); }
  bool Bool(bool) { return scalar({Scalar::Bool, {}, {}}); }
  bool Int(int i) { return scalar({Scalar::Number, int64_t{i}, {}}); }
  bool Uint(unsigned u) { return scalar({Scalar::Number, int64_t{u}, {}}); }
  bool Int64(int64_t i) { return scalar({Scalar::Number, i, {}}); }
  bool Uint64(uint64_t u) {
    std::optional<int64_t> v;
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) v = static_cast<int64_t>(u);
    return scalar({Scalar::Number, v, {}});
  }
  bool Double(double) { return scalar({Scalar::Number, {}, {}}); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return scalar({Scalar::Number, {}, {}}); }
  bool String(const char* s, rapidjson::SizeType n, bool) { return scalar({Scalar::String, {}, {s, n}}); }
  bool StartObject() { return start(/*array=*/false); }
  bool StartArray() { return start(/*array=*/true); }
  bool EndObject(rapidjson::SizeType) { return end(); }
  bool EndArray(rapidjson::SizeType) { return end(); }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (skip_ > 0) return true;
    std::string_view key(s, n);
    const FieldName* f = frame_ == Frame::File ? matchField(kFileFields, key) : matchField(kManifestFields, key);
    pending_ = f;
    return true;
  }

 private:
  enum class Frame { Root, Manifest, Args, Files, File, Done };

  void typeError(const char* got, const char* field, const char* want) {
    if (firstError) return;
    if (field && *field) firstError = Error(strf("json: cannot decode %s into %s of type %s", got, field, want));
    else firstError = Error(strf("json: cannot decode %s into value of type %s", got, want));
  }

  static const char* want(Slot s) {
    switch (s) {
      case Slot::Schema: case Slot::S: case Slot::ZS: return "integer";
      case Slot::Args: case Slot::Files: return "array";
      default: return "string";
    }
  }

  // Stores a scalar member value of the manifest or of a file entry.
  void member(const Scalar& v) {
    const FieldName* f = pending_;
    pending_ = nullptr;
    if (!f || v.kind == Scalar::Null) return;
    const char* w = want(f->slot);
    if (w[0] == 'i') {
      if (v.kind != Scalar::Number || !v.integer) return typeError(scalarTypeName(v.kind), f->name, w);
      int64_t n = *v.integer;
      if (f->slot == Slot::Schema) m_.Schema = n;
      else if (f->slot == Slot::S) files_.back().S = n;
      else files_.back().ZS = n;
      return;
    }
    if (w[0] == 'a' || v.kind != Scalar::String) return typeError(scalarTypeName(v.kind), f->name, w);
    std::string text(v.text);
    switch (f->slot) {
      case Slot::Product: m_.Product = std::move(text); break;
      case Slot::Version: m_.Version = std::move(text); break;
      case Slot::Build: m_.Build = std::move(text); break;
      case Slot::Exe: m_.Exe = std::move(text); break;
      case Slot::P: files_.back().P = std::move(text); break;
      case Slot::H: files_.back().H = std::move(text); break;
      case Slot::O: files_.back().O = std::move(text); break;
      case Slot::Z: files_.back().Z = std::move(text); break;
      default: break;
    }
  }

  bool scalar(const Scalar& v) {
    if (skip_ > 0) return true;
    switch (frame_) {
      case Frame::Root:
        if (v.kind != Scalar::Null) typeError(scalarTypeName(v.kind), "manifest", "object");
        frame_ = Frame::Done;
        break;
      case Frame::Manifest:
      case Frame::File:
        member(v);
        break;
      case Frame::Args:
        args_.emplace_back();
        if (v.kind == Scalar::String) args_.back().assign(v.text);
        else if (v.kind != Scalar::Null) typeError(scalarTypeName(v.kind), "args", "string");
        break;
      case Frame::Files:
        files_.emplace_back();
        if (v.kind != Scalar::Null) typeError(scalarTypeName(v.kind), "files", "object");
        break;
      case Frame::Done:
        break;
    }
    return true;
  }

  // Starts skipping a compound value whose content is not decoded.
  void skipValue() { skip_ = 1; }

  bool start(bool array) {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    const char* got = array ? "array" : "object";
    switch (frame_) {
      case Frame::Root:
        if (array) {
          typeError(got, "manifest", "object");
          frame_ = Frame::Done;
          skipValue();
        } else {
          frame_ = Frame::Manifest;
        }
        break;
      case Frame::Manifest:
      case Frame::File: {
        const FieldName* f = pending_;
        pending_ = nullptr;
        if (!f) {
          skipValue();
        } else if (array && f->slot == Slot::Args) {
          args_.clear();
          frame_ = Frame::Args;
        } else if (array && f->slot == Slot::Files) {
          files_.clear();
          frame_ = Frame::Files;
        } else {
          typeError(got, f->name, want(f->slot));
          skipValue();
        }
        break;
      }
      case Frame::Args:
        args_.emplace_back();
        typeError(got, "args", "string");
        skipValue();
        break;
      case Frame::Files:
        files_.emplace_back();
        if (array) {
          typeError(got, "files", "object");
          skipValue();
        } else {
          frame_ = Frame::File;
        }
        break;
      case Frame::Done:
        skipValue();
        break;
    }
    return true;
  }

  bool end() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    switch (frame_) {
      case Frame::Manifest: frame_ = Frame::Done; break;
      case Frame::File: frame_ = Frame::Files; break;
      // A later "args" or "files" member replaces an earlier one whole.
      case Frame::Args:
        m_.Args = std::move(args_);
        args_ = {};
        frame_ = Frame::Manifest;
        break;
      case Frame::Files:
        m_.Files = std::move(files_);
        files_ = {};
        frame_ = Frame::Manifest;
        break;
      default: break;
    }
    return true;
  }

  Manifest& m_;
  Frame frame_ = Frame::Root;
  const FieldName* pending_ = nullptr;
  int skip_ = 0;  // depth of the compound value being skipped; 0 when decoding
  std::vector<std::string> args_;
  std::vector<ManifestFile> files_;
};

}  // namespace

Status decodeManifestJson(std::string_view bytes, Manifest& m) {
  ManifestHandler handler(m);
  auto fixed = json::replaceLoneSurrogates(bytes);
  if (fixed) bytes = *fixed;
  rapidjson::MemoryStream ms(bytes.data(), bytes.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
  rapidjson::Reader reader;
  rapidjson::ParseResult r = reader.Parse<rapidjson::kParseValidateEncodingFlag>(is, handler);
  if (r.IsError())
    return fail(std::string("invalid json: ") + rapidjson::GetParseError_En(r.Code()) + " at offset " +
                std::to_string(r.Offset()));
  if (handler.firstError) return fail(*handler.firstError);
  return ok();
}

Result<Manifest> decodeManifest(std::string_view bytes) {
  Manifest m;
  OSTREL_TRY(decodeManifestJson(bytes, m));
  if (m.Schema != 1 || m.Exe.empty() || m.Files.empty()) return fail("unknown manifest format");
  for (auto& f : m.Files)
    if (!safeRelPath(f.P)) return fail("unsafe path in manifest: " + quote(f.P));
  return m;
}

Result<Manifest> fetchManifest(const Context& ctx, const Channel& ch) {
  OSTREL_ASSIGN_OR_RETURN(std::string body, fetchBytes(ctx, CDNBase() + ch.Game.Manifest, kManifestLimit));
  if (!equalFoldAscii(sha256Hex(body), ch.Game.SHA256)) return fail("manifest checksum does not match the channel");
  return decodeManifest(body);
}

}  // namespace ostrel
