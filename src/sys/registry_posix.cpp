// Linux has no registry. The few features that use one on Windows (the uninstall entry, the
// game's preference values, the display-adapter class key) have their own Linux paths, so
// here every operation just reports errUnsupported and callers carry on without it.
#include "sys/registry.h"

namespace ostrel::reg {

const ErrorTag errNotFound{"registry-not-found"};
const ErrorTag errUnsupported{"registry-unsupported"};

namespace {
unexpected<Error> unsupported() {
  return unexpected(Error(&errUnsupported, "registry: not supported on this platform"));
}
}  // namespace

// Nothing here ever opens a key.
bool KeyTraits::close(Handle) { return true; }

Result<Key> openKey(Root, std::string_view, uint32_t) { return unsupported(); }
Result<Key> openKey(const Key&, std::string_view, uint32_t) { return unsupported(); }
Result<Key> createKey(Root, std::string_view, uint32_t) { return unsupported(); }
Status deleteKeyTree(Root, std::string_view) { return unsupported(); }
Result<Value> readValue(const Key&, std::string_view) { return unsupported(); }
Result<std::string> readString(const Key&, std::string_view) { return unsupported(); }
Result<uint64_t> readInteger(const Key&, std::string_view) { return unsupported(); }
Status writeString(const Key&, std::string_view, std::string_view) { return unsupported(); }
Status writeDword(const Key&, std::string_view, uint32_t) { return unsupported(); }
Status writeQword(const Key&, std::string_view, uint64_t) { return unsupported(); }
Status writeBinary(const Key&, std::string_view, std::string_view) { return unsupported(); }
Status deleteValue(const Key&, std::string_view) { return unsupported(); }
Result<std::vector<std::string>> subKeyNames(const Key&) { return unsupported(); }
Result<std::vector<std::string>> valueNames(const Key&) { return unsupported(); }

}  // namespace ostrel::reg
