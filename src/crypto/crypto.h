// SHA-256, Ed25519 and standard Base64, on libgcrypt for both builds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "sys/unique_handle.h"

struct gcry_md_handle;  // the digest library's gcry_md_hd_t points to it

namespace ostrel {

// Initialises the crypto library once; called by every entry point below.
void cryptoInit();

// An open digest of the crypto library.
struct DigestTraits {
  using Handle = gcry_md_handle*;
  static Handle invalid() { return nullptr; }
  static bool isValid(Handle h) { return h != nullptr; }
  static bool close(Handle h);  // gcry_md_close
};
using UniqueDigest = UniqueHandle<DigestTraits>;

class Sha256 {
 public:
  Sha256();
  void update(const void* data, size_t n);
  void update(std::string_view s) { update(s.data(), s.size()); }
  std::array<unsigned char, 32> digest();
  std::string hexDigest();  // 64 lower-case hex digits

 private:
  UniqueDigest h_;
};

std::string sha256Hex(std::string_view data);

// Standard Base64 with "=" padding. Decoding rejects anything else (line breaks inside
// are skipped).
std::string base64Encode(std::string_view data);
std::optional<std::string> base64Decode(std::string_view text);

// Pure Ed25519 (no pre-hash, no context). Rejects wrong lengths, a non-canonical S and
// keys that are not valid points.
bool ed25519Verify(std::string_view publicKey32, std::string_view message, std::string_view signature64);

struct Ed25519KeyPair {
  std::string publicKey;  // 32 bytes
  std::string seed;       // 32-byte private seed
};
Result<Ed25519KeyPair> ed25519Generate();
Result<std::string> ed25519PublicFromSeed(std::string_view seed32);
Result<std::string> ed25519Sign(std::string_view seed32, std::string_view message);

}  // namespace ostrel
