/*
 * Wraps libgcrypt for SHA-256 digests, Base64 text and Ed25519 key derivation, signing and
 * verifying. Every public entry point calls cryptoInit before touching the library. Ed25519 is
 * built from curve arithmetic: verifying recomputes R = [S]B - [k]A and compares its encoding with
 * the signature's first half, while signing derives its nonce from the expanded seed. The helpers
 * convert between Ed25519's little-endian byte forms and libgcrypt integers, which are scanned and
 * printed big-endian.
 */
#include "crypto/crypto.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/text.h"

namespace ostrel {

// std::call_once runs the setup exactly once, even when several threads arrive first at the same
// time. libgcrypt expects the version check and the initialization-finished signal before other
// use.
void cryptoInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// gcry_md_close reports no result, so every close counts as successful.
bool DigestTraits::close(Handle h) {
  gcry_md_close(h);
  return true;
}

// h_ owns the handle; update feeds bytes into it and digest reads the 32-byte result.
Sha256::Sha256() {
  cryptoInit();
  gcry_md_hd_t h = nullptr;
  gcry_md_open(&h, GCRY_MD_SHA256, 0);
  h_.reset(h);
}

void Sha256::update(const void* data, size_t n) { gcry_md_write(h_.get(), data, n); }

std::array<unsigned char, 32> Sha256::digest() {
  std::array<unsigned char, 32> out{};
  // gcry_md_read finalizes the hash and returns a pointer into the handle's own buffer, so the
  // bytes are copied out.
  std::memcpy(out.data(), gcry_md_read(h_.get(), GCRY_MD_SHA256), 32);
  return out;
}

std::string Sha256::hexDigest() {
  auto d = digest();
  return hexLower(d.data(), d.size());
}

// One-shot form: hashes the whole buffer and returns 64 lowercase hex characters.
std::string sha256Hex(std::string_view data) {
  cryptoInit();
  unsigned char out[32];
  gcry_md_hash_buffer(GCRY_MD_SHA256, out, data.data(), data.size());
  return hexLower(out, 32);
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each 3 bytes become 4 symbols, and a short tail is padded with '='. Example: "Ma" is 0x4D 0x61,
// so v = 0x4D6100; the indices 19, 22 and 4 give "TWE=".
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

// Only CR and LF are stripped; any other character outside the alphabet fails. The length must be
// a multiple of 4, and '=' may appear only at the end of the last group. Empty text decodes to an
// empty string.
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
    // Two '=' signs leave one output byte and one leaves two. A '=' anywhere else reaches val and
    // fails.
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
    // With one '=', the low two bits of the third symbol fall past the last byte. "TWF=" is
    // refused because F is 5, while "TWE=" (E is 4) gives "Ma".
    if (pad == 1 && (v[2] & 3)) return std::nullopt;
  }
  return out;
}

namespace {

// Ed25519 runs on libgcrypt's curve arithmetic rather than its high-level signature calls,
// which cannot take messages above 64 KiB (a channel document may be up to 1 MiB).

// The group order L, little-endian, for the canonical-S check.
const unsigned char kOrderL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                   0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// Compares from the most significant byte (index 31) down. A value equal to L returns false, so S
// must be strictly below L; otherwise S + L would pass as a second signature.
bool scalarBelowOrder(const unsigned char* s) {
  for (int i = 31; i >= 0; --i) {
    if (s[i] < kOrderL[i]) return true;
    if (s[i] > kOrderL[i]) return false;
  }
  return false;
}

// Owns one libgcrypt integer. The default form allocates a fresh one, the explicit form adopts a
// returned value, and copying is deleted so nothing is released twice.
struct Mpi {
  gcry_mpi_t m = nullptr;
  Mpi() : m(gcry_mpi_new(0)) {}
  explicit Mpi(gcry_mpi_t v) : m(v) {}
  ~Mpi() {
    if (m) gcry_mpi_release(m);
  }
  Mpi(const Mpi&) = delete;
  Mpi& operator=(const Mpi&) = delete;
};

// Owns one curve point, with the same ownership rules as Mpi.
struct Point {
  gcry_mpi_point_t p = nullptr;
  Point() : p(gcry_mpi_point_new(0)) {}
  explicit Point(gcry_mpi_point_t v) : p(v) {}
  ~Point() {
    if (p) gcry_mpi_point_release(p);
  }
  Point(const Point&) = delete;
  Point& operator=(const Point&) = delete;
};

// ctx stays null if the Ed25519 context cannot be created, which ed25519Verify and
// ed25519PublicFromSeed check.
struct Curve {
  gcry_ctx_t ctx = nullptr;
  Curve() { gcry_mpi_ec_new(&ctx, nullptr, "Ed25519"); }
  ~Curve() {
    if (ctx) gcry_ctx_release(ctx);
  }
};

// Little-endian bytes as an integer.
gcry_mpi_t fromLittleEndian(const unsigned char* d, size_t n) {
  // GCRYMPI_FMT_USG reads unsigned big-endian bytes, hence the reversal.
  std::string be(reinterpret_cast<const char*>(d), n);
  std::reverse(be.begin(), be.end());
  gcry_mpi_t v = nullptr;
  gcry_mpi_scan(&v, GCRYMPI_FMT_USG, be.data(), be.size(), nullptr);
  return v;
}

// An integer below 2^256 as 32 little-endian bytes.
std::string toLittleEndian32(gcry_mpi_t v) {
  unsigned char buf[32] = {0};
  size_t n = 0;
  unsigned char tmp[64];
  // The integer is printed big-endian at its minimal length, right-aligned in buf, then reversed.
  // Example: the value 1 gives n = 1, buf[31] = 1 and out[0] = 1.
  gcry_mpi_print(GCRYMPI_FMT_USG, tmp, sizeof tmp, &n, v);
  if (n > 32) n = 32;
  std::memcpy(buf + (32 - n), tmp, n);
  std::string out(32, '\0');
  for (int i = 0; i < 32; ++i) out[i] = static_cast<char>(buf[31 - i]);
  return out;
}

gcry_mpi_t orderL() { return fromLittleEndian(kOrderL, 32); }

// SHA-512 of the concatenated parts, reduced modulo L.
gcry_mpi_t hashModL(std::initializer_list<std::string_view> parts) {
  gcry_md_hd_t raw = nullptr;
  gcry_md_open(&raw, GCRY_MD_SHA512, 0);
  UniqueDigest h(raw);
  for (auto p : parts) gcry_md_write(h.get(), p.data(), p.size());
  // The 64-byte SHA-512 result is read as a little-endian integer before it is reduced modulo L.
  Mpi k(fromLittleEndian(gcry_md_read(h.get(), GCRY_MD_SHA512), 64));
  Mpi l(orderL());
  gcry_mpi_t r = gcry_mpi_new(0);
  gcry_mpi_mod(r, k.m, l.m);
  return r;
}

// The 32-byte encoding of a point: y little-endian with the sign of x in the top bit.
std::string encodePoint(gcry_mpi_point_t p, gcry_ctx_t ctx) {
  Mpi x, y;
  // Fails for a point with no affine form, such as the neutral element. The empty result never
  // equals a 32-byte R in ed25519Verify.
  if (gcry_mpi_ec_get_affine(x.m, y.m, p, ctx) != 0) return {};
  std::string out = toLittleEndian32(y.m);
  // The sign of x is its lowest bit.
  if (gcry_mpi_test_bit(x.m, 0)) out[31] = static_cast<char>(static_cast<unsigned char>(out[31]) | 0x80);
  return out;
}

bool decodePoint(std::string_view enc, gcry_mpi_point_t out, gcry_ctx_t ctx) {
  // The 32 bytes are passed as an opaque 256-bit value in the compressed Ed25519 form, and the
  // decoded point must then lie on the curve.
  Mpi v(gcry_mpi_set_opaque_copy(nullptr, enc.data(), 256));
  if (gcry_mpi_ec_decode_point(out, v.m, ctx) != 0) return false;
  return gcry_mpi_ec_curve_point(out, ctx) != 0;
}

// Keys of small order verify signatures for many messages. These are the encodings of the
// eight small-order points (y = 0, 1, p-1, the two order-8 values) and the non-canonical
// y = p, p+1, compared without the sign bit of x.
bool hasSmallOrder(std::string_view key) {
  // Rows with fewer listed bytes are filled with zeros. The copy below reads 32 bytes, so the
  // caller must have checked the key length first.
  static const unsigned char kBlocked[7][32] = {
      {0x00},
      {0x01},
      {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
       0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
      {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
       0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
      {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
       0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
      {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
       0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
      {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
       0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
  };
  unsigned char k[32];
  std::memcpy(k, key.data(), 32);
  k[31] &= 0x7f;
  for (auto& b : kBlocked)
    if (std::memcmp(k, b, 32) == 0) return true;
  return false;
}

// Expands a seed into the clamped secret scalar and the nonce prefix.
void expandSeed(std::string_view seed, gcry_mpi_t* a, std::string* prefix) {
  unsigned char h[64];
  gcry_md_hash_buffer(GCRY_MD_SHA512, h, seed.data(), seed.size());
  // Clamping clears the low three bits and the top bit and sets bit 254. The lower half becomes
  // the scalar a, and the upper half becomes the nonce prefix.
  h[0] &= 248;
  h[31] &= 127;
  h[31] |= 64;
  *a = fromLittleEndian(h, 32);
  prefix->assign(reinterpret_cast<const char*>(h) + 32, 32);
}

}  // namespace

bool ed25519Verify(std::string_view pub, std::string_view msg, std::string_view sig) {
  cryptoInit();
  // The cheap checks run before any curve work: exact lengths, S below L, and a key that is not of
  // small order.
  if (pub.size() != 32 || sig.size() != 64) return false;
  auto s = reinterpret_cast<const unsigned char*>(sig.data()) + 32;
  if (!scalarBelowOrder(s)) return false;
  if (hasSmallOrder(pub)) return false;
  Curve c;
  if (!c.ctx) return false;
  Point a;
  if (!decodePoint(pub, a.p, c.ctx)) return false;
  // k = SHA-512(R || A || M) mod L, where R is the signature's first 32 bytes.
  Mpi k(hashModL({sig.substr(0, 32), pub, msg}));
  Mpi sv(fromLittleEndian(s, 32));
  Point g(gcry_mpi_ec_get_point("g", c.ctx, 1));
  Point sb, ka, r;
  gcry_mpi_ec_mul(sb.p, sv.m, g.p, c.ctx);
  gcry_mpi_ec_mul(ka.p, k.m, a.p, c.ctx);
  gcry_mpi_ec_sub(r.p, sb.p, ka.p, c.ctx);  // R = [S]B - [k]A
  std::string enc = encodePoint(r.p, c.ctx);
  // Comparing encodings rather than points means a non-canonical R in the signature never matches.
  return !enc.empty() && enc == sig.substr(0, 32);
}

// Derives A = [a]B from the clamped scalar; the prefix is not needed here.
Result<std::string> ed25519PublicFromSeed(std::string_view seed) {
  cryptoInit();
  if (seed.size() != 32) return fail("ed25519: private key must be 32 bytes");
  Curve c;
  if (!c.ctx) return fail("ed25519: curve unavailable");
  gcry_mpi_t araw;
  std::string prefix;
  expandSeed(seed, &araw, &prefix);
  Mpi a(araw);
  Point g(gcry_mpi_ec_get_point("g", c.ctx, 1)), q;
  gcry_mpi_ec_mul(q.p, a.m, g.p, c.ctx);
  std::string out = encodePoint(q.p, c.ctx);
  if (out.empty()) return fail("ed25519: cannot derive public key");
  return out;
}

Result<std::string> ed25519Sign(std::string_view seed, std::string_view msg) {
  cryptoInit();
  if (seed.size() != 32) return fail("ed25519: private key must be 32 bytes");
  // The public key is derived first because it is part of the hash that gives k.
  OSTREL_ASSIGN_OR_RETURN(std::string pub, ed25519PublicFromSeed(seed));
  Curve c;
  gcry_mpi_t araw;
  std::string prefix;
  expandSeed(seed, &araw, &prefix);
  Mpi a(araw);
  // The nonce r = SHA-512(prefix || M) mod L is deterministic, so signing the same message with
  // the same seed gives the same signature.
  Mpi r(hashModL({prefix, msg}));
  Point g(gcry_mpi_ec_get_point("g", c.ctx, 1)), rp;
  gcry_mpi_ec_mul(rp.p, r.m, g.p, c.ctx);
  std::string renc = encodePoint(rp.p, c.ctx);
  Mpi k(hashModL({renc, pub, msg}));
  Mpi l(orderL()), s;
  // S = (k·a + r) mod L, and the 64-byte signature is the encoding of R followed by S.
  gcry_mpi_mulm(s.m, k.m, a.m, l.m);
  gcry_mpi_addm(s.m, s.m, r.m, l.m);
  return renc + toLittleEndian32(s.m);
}

Result<Ed25519KeyPair> ed25519Generate() {
  cryptoInit();
  Ed25519KeyPair kp;
  kp.seed.resize(32);
  // The 32-byte seed comes from libgcrypt's strong random pool, and the public key is derived from
  // it.
  gcry_randomize(kp.seed.data(), 32, GCRY_STRONG_RANDOM);
  OSTREL_ASSIGN_OR_RETURN(kp.publicKey, ed25519PublicFromSeed(kp.seed));
  return kp;
}

}  // namespace ostrel
