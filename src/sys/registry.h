// The Windows registry: keys with an owner, values read and written by kind, enumeration.
// Linux has no registry; there every operation fails with errUnsupported (see
// registry_posix.cpp), so callers treat the registry as empty and carry on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sys/unique_handle.h"

namespace ostrel::reg {

enum class Root { CurrentUser, LocalMachine };

// Access rights, with the values Windows gives them.
inline constexpr uint32_t kQueryValue = 0x0001;
inline constexpr uint32_t kSetValue = 0x0002;
inline constexpr uint32_t kCreateSubKey = 0x0004;
inline constexpr uint32_t kEnumerateSubKeys = 0x0008;
inline constexpr uint32_t kRead = 0x20019;   // query, enumerate, notify, read control
inline constexpr uint32_t kWrite = 0x20006;  // set value, create sub-key, read control

// The key or value does not exist.
extern const ErrorTag errNotFound;
// The platform has no registry.
extern const ErrorTag errUnsupported;

// HKEY without <windows.h>, as the registry's owner traits. Predefined roots are never
// held: only keys this module opened or created.
struct KeyTraits {
  using Handle = void*;
  static Handle invalid() { return nullptr; }
  static bool isValid(Handle h) { return h != nullptr; }
  static bool close(Handle h);  // RegCloseKey
};

// An open key; closed when the owner goes away.
class Key {
 public:
  Key() = default;
  explicit Key(void* native) : h_(native) {}
  void* native() const { return h_.get(); }
  explicit operator bool() const { return h_.valid(); }

 private:
  UniqueHandle<KeyTraits> h_;
};

enum class ValueKind { String, ExpandString, MultiString, Dword, Qword, Binary, Other };

struct Value {
  ValueKind kind = ValueKind::Other;
  std::string text;                // String, ExpandString (UTF-8, without the final NUL)
  std::vector<std::string> texts;  // MultiString
  uint64_t number = 0;             // Dword, Qword
  std::string bytes;               // the raw data of every kind
};

Result<Key> openKey(Root root, std::string_view path, uint32_t access);
Result<Key> openKey(const Key& parent, std::string_view subPath, uint32_t access);
// Opens the key, creating it and its missing parents.
Result<Key> createKey(Root root, std::string_view path, uint32_t access);
// Deletes the key with all its sub-keys and values; errNotFound when it does not exist.
Status deleteKeyTree(Root root, std::string_view path);

Result<Value> readValue(const Key& key, std::string_view name);
// A String or ExpandString value; any other kind is an error.
Result<std::string> readString(const Key& key, std::string_view name);
// A Dword or Qword value; any other kind is an error.
Result<uint64_t> readInteger(const Key& key, std::string_view name);

Status writeString(const Key& key, std::string_view name, std::string_view value);
Status writeDword(const Key& key, std::string_view name, uint32_t value);
Status writeQword(const Key& key, std::string_view name, uint64_t value);
Status writeBinary(const Key& key, std::string_view name, std::string_view bytes);
// errNotFound when the value does not exist.
Status deleteValue(const Key& key, std::string_view name);

// Names in the order the registry lists them. A listing that fails part-way keeps the
// names read before the failure (possibly none); only a platform without a registry fails.
Result<std::vector<std::string>> subKeyNames(const Key& key);
Result<std::vector<std::string>> valueNames(const Key& key);

// Collects next(0), next(1), ... until next gives nothing (the end, or a failure): what was
// read before stays, since each name read is a real entry. Bounded by the count the
// registry can hold.
inline std::vector<std::string> collectNames(
    const std::function<std::optional<std::string>(uint32_t)>& next) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < UINT32_MAX; ++i) {
    auto name = next(i);
    if (!name) break;
    out.push_back(std::move(*name));
  }
  return out;
}

}  // namespace ostrel::reg
