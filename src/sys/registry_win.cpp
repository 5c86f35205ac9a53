/*
 * Implements the registry operations on the Win32 registry API. Names and paths are widened from
 * UTF-8 before each call, and returned text is narrowed back. Every failing API call goes through
 * regError, which tags not-found codes with errNotFound so callers can tell a missing key or value
 * from other failures. readValue is the single read path: readString and readInteger call it and
 * then check the kind. All writes funnel through setValue with a registry type code and a raw byte
 * buffer.
 */
#include <windows.h>

#include <cstring>

#include "base/text.h"
#include "sys/registry.h"
#include "sys/wide.h"

namespace ostrel::reg {

const ErrorTag errNotFound{"registry-not-found"};
const ErrorTag errUnsupported{"registry-unsupported"};

namespace {

// Any Root other than LocalMachine maps to HKEY_CURRENT_USER; rootName follows the same rule for
// messages.
HKEY rootKey(Root r) { return r == Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
const char* rootName(Root r) { return r == Root::LocalMachine ? "HKLM" : "HKCU"; }
HKEY hkey(const Key& k) { return static_cast<HKEY>(k.native()); }

// Builds "registry: <what>: <system text>". Only ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND get
// the errNotFound tag; every other code gives an untagged Error.
unexpected<Error> regError(const std::string& what, LSTATUS code) {
  std::string msg = "registry: " + what + ": " + win32ErrorText(static_cast<DWORD>(code));
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
    return unexpected(Error(&errNotFound, msg));
  return unexpected(Error(msg));
}

// Used only in messages, e.g. LocalMachine with "Software\\Ostrel" gives "HKLM\\Software\\Ostrel".
std::string joinKeyPath(Root r, std::string_view path) {
  return std::string(rootName(r)) + "\\" + std::string(path);
}

Status setValue(const Key& key, std::string_view name, DWORD type, const void* data, size_t size) {
  LSTATUS rc = RegSetValueExW(hkey(key), widen(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                              static_cast<DWORD>(size));
  if (rc != ERROR_SUCCESS) return regError("write " + quote(name), rc);
  return ok();
}

// UTF-16 data of a string value up to its first NUL (values need not be NUL-terminated).
std::string textOf(const std::string& bytes) {
  // Whole wchar_t units only: 7 bytes give 3 two-byte units, and the odd byte is dropped.
  std::wstring w(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(w.data(), bytes.data(), w.size() * sizeof(wchar_t));
  size_t end = w.find(L'\0');
  if (end != std::wstring::npos) w.resize(end);
  return narrow(w);
}

// Splits REG_MULTI_SZ data at each NUL. For example, "a\0bc\0\0" gives {"a","bc"}. A last string
// without a terminator is still taken, since end falls back to w.size().
std::vector<std::string> textsOf(const std::string& bytes) {
  std::wstring w(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(w.data(), bytes.data(), w.size() * sizeof(wchar_t));
  std::vector<std::string> out;
  size_t i = 0;
  while (i < w.size()) {
    size_t end = w.find(L'\0', i);
    if (end == std::wstring::npos) end = w.size();
    if (end == i) break;  // the empty string ends the list
    out.push_back(narrow(std::wstring_view(w).substr(i, end - i)));
    i = end + 1;
  }
  return out;
}

}  // namespace

// True only when RegCloseKey reports ERROR_SUCCESS.
bool KeyTraits::close(Handle h) { return RegCloseKey(static_cast<HKEY>(h)) == ERROR_SUCCESS; }

Result<Key> openKey(Root root, std::string_view path, uint32_t access) {
  HKEY h = nullptr;
  LSTATUS rc = RegOpenKeyExW(rootKey(root), widen(path).c_str(), 0, access, &h);
  if (rc != ERROR_SUCCESS) return regError("open " + joinKeyPath(root, path), rc);
  return Key(h);
}

Result<Key> openKey(const Key& parent, std::string_view subPath, uint32_t access) {
  HKEY h = nullptr;
  LSTATUS rc = RegOpenKeyExW(hkey(parent), widen(subPath).c_str(), 0, access, &h);
  // Only subPath appears in the message because the parent's path is not known here.
  if (rc != ERROR_SUCCESS) return regError("open " + std::string(subPath), rc);
  return Key(h);
}

// RegCreateKeyExW opens the key when it already exists. Non-volatile keys persist across restarts.
Result<Key> createKey(Root root, std::string_view path, uint32_t access) {
  HKEY h = nullptr;
  LSTATUS rc = RegCreateKeyExW(rootKey(root), widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               access, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) return regError("create " + joinKeyPath(root, path), rc);
  return Key(h);
}

Status deleteKeyTree(Root root, std::string_view path) {
  // An empty path would empty the root key itself.
  if (path.empty()) return fail("registry: refusing to delete a root key");
  // RegDeleteTreeW removes the key with all its subkeys and values.
  LSTATUS rc = RegDeleteTreeW(rootKey(root), widen(path).c_str());
  if (rc != ERROR_SUCCESS) return regError("delete " + joinKeyPath(root, path), rc);
  return ok();
}

Result<Value> readValue(const Key& key, std::string_view name) {
  std::wstring wname = widen(name);
  DWORD type = 0, size = 0;
  std::string data;
  // The value can grow between the size query and the read; a few rounds settle it.
  for (int attempt = 0;; ++attempt) {
    // Trace: the first round passes a null buffer and gets back the needed size, then resizes and
    // reads. If the value grew meanwhile, ERROR_MORE_DATA updates size and the read is retried, up
    // to attempt 4; after that it fails through regError. A zero-length value ends on the first
    // round with empty bytes.
    LSTATUS rc = RegQueryValueExW(hkey(key), wname.c_str(), nullptr, &type,
                                  data.empty() ? nullptr : reinterpret_cast<BYTE*>(data.data()), &size);
    if (rc == ERROR_MORE_DATA && attempt < 4) {
      data.resize(size);
      continue;
    }
    if (rc != ERROR_SUCCESS) return regError("read " + quote(name), rc);
    if (data.empty() && size > 0) {  // first round asked only for the size
      data.resize(size);
      continue;
    }
    // After a successful read, size holds the bytes actually written, so the buffer is trimmed to
    // them.
    data.resize(size);
    break;
  }
  Value v;
  v.bytes = std::move(data);
  // bytes always keeps the raw data; text, texts or number is filled only for its own kinds.
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      v.kind = type == REG_SZ ? ValueKind::String : ValueKind::ExpandString;
      v.text = textOf(v.bytes);
      break;
    case REG_MULTI_SZ:
      v.kind = ValueKind::MultiString;
      v.texts = textsOf(v.bytes);
      break;
    case REG_DWORD:
    case REG_QWORD: {
      size_t want = type == REG_DWORD ? 4 : 8;
      if (v.bytes.size() < want) return fail("registry: value " + quote(name) + " is shorter than its kind");
      v.kind = type == REG_DWORD ? ValueKind::Dword : ValueKind::Qword;
      uint64_t n = 0;
      // Little-endian assembly: bytes 01 02 00 00 give 513. Any bytes past the first 4 or 8 are
      // ignored.
      for (size_t i = 0; i < want; ++i) n |= uint64_t{static_cast<unsigned char>(v.bytes[i])} << (8 * i);
      v.number = n;
      break;
    }
    case REG_BINARY:
      v.kind = ValueKind::Binary;
      break;
    // Types such as REG_NONE end here, carrying only their raw bytes.
    default:
      v.kind = ValueKind::Other;
  }
  return v;
}

Result<std::string> readString(const Key& key, std::string_view name) {
  OSTREL_ASSIGN_OR_RETURN(Value v, readValue(key, name));
  if (v.kind != ValueKind::String && v.kind != ValueKind::ExpandString)
    return fail("registry: value " + quote(name) + " is not a string");
  // An ExpandString value is returned as stored, with %NAME% references left unexpanded.
  return v.text;
}

Result<uint64_t> readInteger(const Key& key, std::string_view name) {
  OSTREL_ASSIGN_OR_RETURN(Value v, readValue(key, name));
  if (v.kind != ValueKind::Dword && v.kind != ValueKind::Qword)
    return fail("registry: value " + quote(name) + " is not an integer");
  return v.number;
}

Status writeString(const Key& key, std::string_view name, std::string_view value) {
  std::wstring w = widen(value);
  // The size counts the terminating NUL: "ab" is 3 wide characters, so 6 bytes.
  return setValue(key, name, REG_SZ, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
}

Status writeDword(const Key& key, std::string_view name, uint32_t value) {
  return setValue(key, name, REG_DWORD, &value, sizeof value);
}

Status writeQword(const Key& key, std::string_view name, uint64_t value) {
  return setValue(key, name, REG_QWORD, &value, sizeof value);
}

Status writeBinary(const Key& key, std::string_view name, std::string_view bytes) {
  return setValue(key, name, REG_BINARY, bytes.data(), bytes.size());
}

Status deleteValue(const Key& key, std::string_view name) {
  LSTATUS rc = RegDeleteValueW(hkey(key), widen(name).c_str());
  if (rc != ERROR_SUCCESS) return regError("delete " + quote(name), rc);
  return ok();
}

Result<std::vector<std::string>> subKeyNames(const Key& key) {
  // 256 units hold the longest name plus its NUL. len is reset on each call because the API
  // overwrites it with the characters written.
  wchar_t name[256];  // key names are at most 255 characters
  return collectNames([&](uint32_t i) -> std::optional<std::string> {
    DWORD len = 256;
    // Any failure at index i, including ERROR_NO_MORE_ITEMS, yields an empty optional.
    if (RegEnumKeyExW(hkey(key), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return {};
    return narrow(std::wstring_view(name, len));
  });
}

Result<std::vector<std::string>> valueNames(const Key& key) {
  std::wstring name(16384, L'\0');  // value names are at most 16,383 characters
  return collectNames([&](uint32_t i) -> std::optional<std::string> {
    // Reset on each call, since RegEnumValueW writes back the name length without its NUL.
    DWORD len = static_cast<DWORD>(name.size());
    if (RegEnumValueW(hkey(key), i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return {};
    return narrow(std::wstring_view(name.data(), len));
  });
}

}  // namespace ostrel::reg
