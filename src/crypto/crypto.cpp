#include "crypto/crypto.h"

#include <gcrypt.h>

#include <cstring>
#include <mutex>

#include "base/text.h"

namespace ostrel {

void cryptoInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

Sha256::Sha256() {
  cryptoInit();
  gcry_md_hd_t h;
  gcry_md_open(&h, GCRY_MD_SHA256, 0);
  h_ = h;
}

Sha256::~Sha256() {
  if (h_) gcry_md_close(static_cast<gcry_md_hd_t>(h_));
}

Sha256::Sha256(Sha256&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }

void Sha256::update(const void* data, size_t n) { gcry_md_write(static_cast<gcry_md_hd_t>(h_), data, n); }

std::array<unsigned char, 32> Sha256::digest() {
  std::array<unsigned char, 32> out{};
  auto h = static_cast<gcry_md_hd_t>(h_);
  std::memcpy(out.data(), gcry_md_read(h, GCRY_MD_SHA256), 32);
  return out;
}

std::string Sha256::hexDigest() {
  auto d = digest();
  return hexLower(d.data(), d.size());
}

std::string sha256Hex(std::string_view data) {
  cryptoInit();
  unsigned char out[32];
  gcry_md_hash_buffer(GCRY_MD_SHA256, out, data.data(), data.size());
  return hexLower(out, 32);
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  auto b = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  size_t rest = in.size() - i;
  if (rest == 1) {
    uint32_t v = b(i) << 16;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t v = (b(i) << 16) | (b(i + 1) << 8);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') clean += c;
  if (clean.size() % 4 != 0) return std::nullopt;
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    bool last = i + 4 == clean.size();
    int pad = 0;
    if (last && clean[i + 3] == '=') pad = (clean[i + 2] == '=') ? 2 : 1;
    int v[4];
    for (int k = 0; k < 4 - pad; ++k) {
      v[k] = val(clean[i + k]);
      if (v[k] < 0) return std::nullopt;
    }
    for (int k = 4 - pad; k < 4; ++k) v[k] = 0;
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>(n >> 16);
    if (pad < 2) out += static_cast<char>((n >> 8) & 255);
    if (pad < 1) out += static_cast<char>(n & 255);
    // Non-zero bits in the padding position mean the text is not canonical.
    if (pad == 2 && (v[1] & 15)) return std::nullopt;
    if (pad == 1 && (v[2] & 3)) return std::nullopt;
  }
  return out;
}

namespace {

// The group order L, little-endian, for the canonical-S check.
const unsigned char kOrderL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                   0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

bool scalarBelowOrder(const unsigned char* s) {
  for (int i = 31; i >= 0; --i) {
    if (s[i] < kOrderL[i]) return true;
    if (s[i] > kOrderL[i]) return false;
  }
  return false;
}

struct Sexp {
  gcry_sexp_t s = nullptr;
  ~Sexp() {
    if (s) gcry_sexp_release(s);
  }
};

std::string sexpBytes(gcry_sexp_t root, const char* token) {
  gcry_sexp_t sub = gcry_sexp_find_token(root, token, 0);
  if (!sub) return {};
  size_t n = 0;
  const char* d = gcry_sexp_nth_data(sub, 1, &n);
  std::string out = d ? std::string(d, n) : std::string();
  gcry_sexp_release(sub);
  return out;
}

Error gcryError(const char* what, gcry_error_t e) { return Error(strf("%s: %s", what, gcry_strerror(e))); }

}  // namespace

bool ed25519Verify(std::string_view pub, std::string_view msg, std::string_view sig) {
  cryptoInit();
  if (pub.size() != 32 || sig.size() != 64) return false;
  if (!scalarBelowOrder(reinterpret_cast<const unsigned char*>(sig.data()) + 32)) return false;
  Sexp key, data, sv;
  if (gcry_sexp_build(&key.s, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(pub.size()), pub.data()))
    return false;
  if (gcry_sexp_build(&data.s, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(msg.size()), msg.data()))
    return false;
  if (gcry_sexp_build(&sv.s, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, sig.data(), 32, sig.data() + 32))
    return false;
  return gcry_pk_verify(sv.s, data.s, key.s) == 0;
}

Result<std::string> ed25519Sign(std::string_view seed, std::string_view msg) {
  cryptoInit();
  if (seed.size() != 32) return fail("ed25519: private key must be 32 bytes");
  OSTREL_ASSIGN_OR_RETURN(std::string pub, ed25519PublicFromSeed(seed));
  Sexp key, data, sig;
  if (auto e = gcry_sexp_build(&key.s, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (q %b) (d %b)))",
                               32, pub.data(), 32, seed.data()))
    return fail(gcryError("ed25519 key", e));
  if (auto e = gcry_sexp_build(&data.s, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                               static_cast<int>(msg.size()), msg.data()))
    return fail(gcryError("ed25519 data", e));
  if (auto e = gcry_pk_sign(&sig.s, data.s, key.s)) return fail(gcryError("ed25519 sign", e));
  std::string r = sexpBytes(sig.s, "r"), s = sexpBytes(sig.s, "s");
  if (r.size() != 32 || s.size() != 32) return fail("ed25519: unexpected signature form");
  return r + s;
}

Result<std::string> ed25519PublicFromSeed(std::string_view seed) {
  cryptoInit();
  if (seed.size() != 32) return fail("ed25519: private key must be 32 bytes");
  // The public key is the base point times the clamped first half of SHA-512(seed),
  // encoded as a compressed point.
  unsigned char h[64];
  gcry_md_hash_buffer(GCRY_MD_SHA512, h, seed.data(), seed.size());
  h[0] &= 248;
  h[31] &= 127;
  h[31] |= 64;
  // Scalar multiply through the ECC context, which takes the scalar big-endian.
  gcry_ctx_t ctx = nullptr;
  if (auto e = gcry_mpi_ec_new(&ctx, nullptr, "Ed25519")) return fail(gcryError("ed25519 curve", e));
  unsigned char be[32];
  for (int i = 0; i < 32; ++i) be[i] = h[31 - i];
  gcry_mpi_t k = nullptr;
  gcry_mpi_scan(&k, GCRYMPI_FMT_USG, be, 32, nullptr);
  gcry_mpi_point_t g = gcry_mpi_ec_get_point("g", ctx, 1);
  gcry_mpi_point_t q = gcry_mpi_point_new(0);
  gcry_mpi_ec_mul(q, k, g, ctx);
  gcry_mpi_t x = gcry_mpi_new(0), y = gcry_mpi_new(0);
  int okAffine = gcry_mpi_ec_get_affine(x, y, q, ctx);
  std::string out;
  if (okAffine == 0) {
    unsigned char ybe[32] = {0};
    size_t n = 0;
    unsigned char tmp[32];
    gcry_mpi_print(GCRYMPI_FMT_USG, tmp, sizeof tmp, &n, y);
    std::memcpy(ybe + (32 - n), tmp, n);
    out.resize(32);
    for (int i = 0; i < 32; ++i) out[i] = static_cast<char>(ybe[31 - i]);
    if (gcry_mpi_test_bit(x, 0)) out[31] = static_cast<char>(static_cast<unsigned char>(out[31]) | 0x80);
  }
  gcry_mpi_release(x);
  gcry_mpi_release(y);
  gcry_mpi_point_release(q);
  gcry_mpi_point_release(g);
  gcry_mpi_release(k);
  gcry_ctx_release(ctx);
  if (out.empty()) return fail("ed25519: cannot derive public key");
  return out;
}

Result<Ed25519KeyPair> ed25519Generate() {
  cryptoInit();
  Ed25519KeyPair kp;
  kp.seed.resize(32);
  gcry_randomize(kp.seed.data(), 32, GCRY_STRONG_RANDOM);
  OSTREL_ASSIGN_OR_RETURN(kp.publicKey, ed25519PublicFromSeed(kp.seed));
  return kp;
}

}  // namespace ostrel
