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

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The part of a name that Windows compares with its device names: up to the first dot,
// without trailing spaces ("con .txt" opens the console too).
std::string_view deviceBase(std::string_view seg) {
  std::string_view base = seg.substr(0, seg.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return base;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 (and the superscript-digit forms Windows also
// reserves), in any letter case and with any extension.
bool isDeviceName(std::string_view seg) {
  std::string_view base = deviceBase(seg);
  if (base.size() == 3) {
    for (const char* d : {"con", "prn", "aux", "nul"})
      if (equalFoldAscii(base, d)) return true;
    return false;
  }
  std::string_view head = base.substr(0, 3);
  if (!equalFoldAscii(head, "com") && !equalFoldAscii(head, "lpt")) return false;
  std::string_view num = base.substr(3);
  if (num.size() == 1) return num[0] >= '1' && num[0] <= '9';
  return num == "\xC2\xB9" || num == "\xC2\xB2" || num == "\xC2\xB3";
}

// A name in the 8.3 short form ("OSTREL~1", "PROGRA~12.TXT"): on Windows it can name a
// different file than its text says, such as the state folder.
bool looksShortName(std::string_view seg) {
  std::string_view base = seg.substr(0, seg.find('.'));
  size_t tilde = base.rfind('~');
  if (tilde == std::string_view::npos || tilde == 0 || tilde + 1 >= base.size()) return false;
  for (size_t i = tilde + 1; i < base.size(); ++i)
    if (!isDigit(base[i])) return false;
  return true;
}

}  // namespace

bool safeRelPath(std::string_view p) {
  if (p.empty()) return false;
  if (p.find_first_of("\\:*?\"<>|") != std::string_view::npos) return false;
  if (p[0] == '/') return false;
  // Control characters are no name on Windows and would break output lines and the log;
  // bytes that are not text cannot be a Windows name either.
  for (char c : p)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  if (!validUtf8(p)) return false;
  size_t i = 0;
  while (true) {
    size_t j = p.find('/', i);
    std::string_view seg = p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (seg.empty() || seg == "." || seg == ".." || seg.back() == '.' || seg.back() == ' ') return false;
    if (isDeviceName(seg) || looksShortName(seg)) return false;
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
    case Scalar::Null:
      return "null";
    case Scalar::Bool:
      return "boolean";
    case Scalar::Number:
      return "number";
    case Scalar::String:
      return "string";
  }
  return "null";
}

class ManifestHandler {
 public:
  // `bounded`: entries after the first one with an unsafe path are decoded into one scratch
  // slot instead of being kept, since such a manifest is refused anyway; its memory then
  // stays with the real entries however many empty ones follow.
  ManifestHandler(Manifest& m, bool bounded) : m_(m), bounded_(bounded) {}

  std::optional<Error> firstError;
  bool tooMany = false;  // the reading stopped at kMaxManifestFiles entries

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
    const FieldName* f =
        frame_ == Frame::File ? matchField(kFileFields, key) : matchField(kManifestFields, key);
    pending_ = f;
    return true;
  }

 private:
  enum class Frame { Root, Manifest, Args, Files, File, Done };

  void typeError(const char* got, const char* field, const char* want) {
    if (firstError) return;
    if (field && *field)
      firstError = Error(strf("json: cannot decode %s into %s of type %s", got, field, want));
    else
      firstError = Error(strf("json: cannot decode %s into value of type %s", got, want));
  }

  static const char* want(Slot s) {
    switch (s) {
      case Slot::Schema:
      case Slot::S:
      case Slot::ZS:
        return "integer";
      case Slot::Args:
      case Slot::Files:
        return "array";
      default:
        return "string";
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
      if (f->slot == Slot::Schema)
        m_.schema = n;
      else if (f->slot == Slot::S)
        files_.back().size = n;
      else
        files_.back().packedSize = n;
      return;
    }
    if (w[0] == 'a' || v.kind != Scalar::String) return typeError(scalarTypeName(v.kind), f->name, w);
    std::string text(v.text);
    switch (f->slot) {
      case Slot::Product:
        m_.product = std::move(text);
        break;
      case Slot::Version:
        m_.version = std::move(text);
        break;
      case Slot::Build:
        m_.build = std::move(text);
        break;
      case Slot::Exe:
        m_.exe = std::move(text);
        break;
      case Slot::P:
        files_.back().path = std::move(text);
        break;
      case Slot::H:
        files_.back().sha256 = std::move(text);
        break;
      case Slot::O:
        files_.back().object = std::move(text);
        break;
      case Slot::Z:
        files_.back().packing = std::move(text);
        break;
      default:
        break;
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
        if (v.kind == Scalar::String)
          args_.back().assign(v.text);
        else if (v.kind != Scalar::Null)
          typeError(scalarTypeName(v.kind), "args", "string");
        break;
      case Frame::Files:
        if (!newEntry()) return false;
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
          unsafeAt_ = kNone;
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
        if (!newEntry()) return false;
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
      case Frame::Manifest:
        frame_ = Frame::Done;
        break;
      case Frame::File:
        frame_ = Frame::Files;
        break;
      // A later "args" or "files" member replaces an earlier one whole.
      case Frame::Args:
        m_.args = std::move(args_);
        args_ = {};
        frame_ = Frame::Manifest;
        break;
      case Frame::Files:
        if (bounded_) {
          noteUnsafe();
          if (unsafeAt_ != kNone) files_.resize(unsafeAt_ + 1);
        }
        m_.files = std::move(files_);
        files_ = {};
        frame_ = Frame::Manifest;
        break;
      default:
        break;
    }
    return true;
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Remembers the first kept entry whose path is unsafe, once the entry is complete.
  void noteUnsafe() {
    if (unsafeAt_ == kNone && !files_.empty() && !safeRelPath(files_.back().path))
      unsafeAt_ = files_.size() - 1;
  }

  // Makes room for the next entry of "files"; false (which ends the reading) past the most
  // entries a manifest may list.
  bool newEntry() {
    if (bounded_) noteUnsafe();
    if (unsafeAt_ == kNone || files_.size() == unsafeAt_ + 1) {
      if (files_.size() >= kMaxManifestFiles) {
        tooMany = true;
        return false;
      }
      files_.emplace_back();
    } else {
      files_.back() = ManifestFile{};
    }
    return true;
  }

  Manifest& m_;
  bool bounded_;
  size_t unsafeAt_ = kNone;  // index of the first unsafe entry in files_ (bounded mode)
  Frame frame_ = Frame::Root;
  const FieldName* pending_ = nullptr;
  int skip_ = 0;  // depth of the compound value being skipped; 0 when decoding
  std::vector<std::string> args_;
  std::vector<ManifestFile> files_;
};

}  // namespace

namespace {
Status decodeStreaming(std::string_view bytes, Manifest& m, bool bounded) {
  ManifestHandler handler(m, bounded);
  auto fixed = json::repairText(bytes);
  if (fixed) bytes = *fixed;
  OSTREL_TRY(json::checkDepth(bytes));
  rapidjson::MemoryStream ms(bytes.data(), bytes.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
  rapidjson::Reader reader;
  rapidjson::ParseResult r = reader.Parse<rapidjson::kParseValidateEncodingFlag>(is, handler);
  if (handler.tooMany)
    return fail(ErrorKind::InvalidInput, strf("manifest lists more than %zu files", kMaxManifestFiles));
  if (r.IsError())
    return fail(std::string("invalid json: ") + rapidjson::GetParseError_En(r.Code()) + " at offset " +
                std::to_string(r.Offset()));
  if (handler.firstError) return fail(*handler.firstError);
  return ok();
}
}  // namespace

Status decodeManifestJson(std::string_view bytes, Manifest& m) { return decodeStreaming(bytes, m, false); }

Result<Manifest> decodeManifest(std::string_view bytes) {
  Manifest m;
  OSTREL_TRY(decodeStreaming(bytes, m, true));
  if (m.schema != 1 || m.exe.empty() || m.files.empty()) return fail("unknown manifest format");
  for (auto& f : m.files)
    if (!safeRelPath(f.path)) return fail("unsafe path in manifest: " + quote(f.path));
  // The game program is started from the folder, so it obeys the same rules as the files.
  if (!safeRelPath(m.exe)) return fail("unsafe path in manifest: " + quote(m.exe));
  return m;
}

Result<Manifest> fetchManifest(const Context& ctx, const Channel& ch) {
  OSTREL_ASSIGN_OR_RETURN(std::string body, fetchBytes(ctx, cdnBase() + ch.game.manifest, kManifestLimit));
  if (!equalFoldAscii(sha256Hex(body), ch.game.sha256))
    return fail("manifest checksum does not match the channel");
  return decodeManifest(body);
}

}  // namespace ostrel
