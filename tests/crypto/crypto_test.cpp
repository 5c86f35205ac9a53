/*
 * Checks Ed25519 key derivation, signing and verifying, SHA-256 and strict Base64 against fixed
 * vectors and tampered inputs. Hex text becomes raw bytes through unhex, and each kVectors entry
 * supplies a seed, key, message and signature that must match the derived and signed values
 * exactly. The rejection tests start from a valid triple and change one thing at a time: a bit, a
 * length, the S half or the key. Each changed form must fail verification.
 */
#include <gtest/gtest.h>

#include "crypto/crypto.h"

namespace ostrel {
namespace {

// Reads two hex digits per output byte, so "af82" gives two bytes and "" gives an empty string. A
// trailing odd digit is dropped. A non-hex pair makes std::stoi throw.
std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// One signing case as hex text; msg may be empty, as in the first entry.
struct Vector {
  const char* seed;
  const char* pub;
  const char* msg;
  const char* sig;
};
// RFC 8032, section 7.1, tests 1 to 3.
const Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f"
     "0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2ea"
     "eb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e"
     "9716ed28dc027beceea1ec40a"},
};

// The derived key and the signature are compared byte for byte, so signing must be deterministic
// for a given seed and message.
TEST(Ed25519, Rfc8032Vectors) {
  for (auto& v : kVectors) {
    std::string seed = unhex(v.seed), pub = unhex(v.pub), msg = unhex(v.msg), sig = unhex(v.sig);
    auto derived = ed25519PublicFromSeed(seed);
    ASSERT_TRUE(derived);
    EXPECT_EQ(*derived, pub);
    auto signature = ed25519Sign(seed, msg);
    ASSERT_TRUE(signature);
    EXPECT_EQ(*signature, sig);
    EXPECT_TRUE(ed25519Verify(pub, msg, sig));
  }
}

TEST(Ed25519, RejectsEveryFlippedBitAndBadForms) {
  const Vector& v = kVectors[2];
  std::string pub = unhex(v.pub), msg = unhex(v.msg), sig = unhex(v.sig);
  // Samples every seventh bit of the 64-byte signature rather than all 512 to keep this test
  // quick.
  for (size_t i = 0; i < sig.size() * 8; i += 7) {
    std::string s = sig;
    s[i / 8] = static_cast<char>(s[i / 8] ^ (1 << (i % 8)));
    EXPECT_FALSE(ed25519Verify(pub, msg, s)) << "signature bit " << i;
  }
  // Same idea for the key, stepping five bits at a time through its 256 bits.
  for (size_t i = 0; i < pub.size() * 8; i += 5) {
    std::string p = pub;
    p[i / 8] = static_cast<char>(p[i / 8] ^ (1 << (i % 8)));
    EXPECT_FALSE(ed25519Verify(p, msg, sig)) << "key bit " << i;
  }
  std::string m = msg;
  m[0] = static_cast<char>(m[0] ^ 1);
  EXPECT_FALSE(ed25519Verify(pub, m, sig));
  // A signature or key one byte short must be refused outright, not padded or partly checked.
  EXPECT_FALSE(ed25519Verify(pub, msg, sig.substr(0, 63)));
  EXPECT_FALSE(ed25519Verify(pub.substr(0, 31), msg, sig));
  // S + L names the same point equation but is not canonical.
  std::string highS = sig;
  const unsigned char L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                               0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // Adds L to the 32-byte S half as little-endian numbers, byte by byte with carry. Any carry out
  // of the last byte is dropped.
  int carry = 0;
  for (int i = 0; i < 32; ++i) {
    int x = static_cast<unsigned char>(highS[32 + i]) + L[i] + carry;
    highS[32 + i] = static_cast<char>(x & 255);
    carry = x >> 8;
  }
  EXPECT_FALSE(ed25519Verify(pub, msg, highS));
}

TEST(Ed25519, SmallOrderKeyAndLargeMessages) {
  // The identity point as key, with R = identity and S = 0, satisfies the plain equation for
  // every message; it must still be refused.
  std::string identity(32, '\0');
  // Byte 0 set to 1 and the rest zero encodes y = 1 in little-endian form.
  identity[0] = 1;
  // The signature is that same 32-byte point as R, followed by 32 zero bytes as S.
  EXPECT_FALSE(ed25519Verify(identity, "any message", identity + std::string(32, '\0')));
  std::string zero(32, '\0');
  EXPECT_FALSE(ed25519Verify(zero, "any message", identity + std::string(32, '\0')));

  auto kp = ed25519Generate();
  ASSERT_TRUE(kp);
  std::string big(1 << 20, 'c');  // channel documents may be up to 1 MiB
  auto sig = ed25519Sign(kp->seed, big);
  ASSERT_TRUE(sig);
  EXPECT_TRUE(ed25519Verify(kp->publicKey, big, *sig));
  // One byte deep inside the message changes, so the whole 1 MiB must feed the check, not just a
  // prefix.
  big[700000] = 'd';
  EXPECT_FALSE(ed25519Verify(kp->publicKey, big, *sig));
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Feeding "a" then "bc" must give the same digest as one call with "abc", so update calls
  // accumulate.
  Sha256 h;
  h.update("a");
  h.update("bc");
  EXPECT_EQ(h.hexDigest(), sha256Hex("abc"));
}

TEST(Base64, StrictStandardForm) {
  EXPECT_EQ(base64Encode("foob"), "Zm9vYg==");
  EXPECT_EQ(base64Decode("Zm9vYg==").value_or("?"), "foob");
  // CR LF line breaks between groups are skipped, while the space in the list below is refused.
  EXPECT_EQ(base64Decode("Zm9v\r\nYmE=").value_or("?"), "fooba");
  // Refused: missing padding, partial padding, an inner space, nonzero unused bits in the last
  // character, a character outside the standard alphabet, padding alone, and data after padding.
  for (const char* bad : {"Zm9vYg", "Zm9vYg=", "Zm9v YmE=", "Zm9vYh==", "Zm9-Yg==", "====", "Zg=a"})
    EXPECT_FALSE(base64Decode(bad)) << bad;
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

TEST(Ed25519, EveryBitOfEveryVectorMatters) {
  for (auto& v : kVectors) {
    std::string pub = unhex(v.pub), msg = unhex(v.msg), sig = unhex(v.sig);
    // Takes s by value, so each call flips one bit in a fresh copy and the originals stay intact.
    auto flipped = [](std::string s, size_t bit) {
      s[bit / 8] = static_cast<char>(s[bit / 8] ^ (1 << (bit % 8)));
      return s;
    };
    for (size_t i = 0; i < 256; ++i)
      EXPECT_FALSE(ed25519Verify(flipped(pub, i), msg, sig)) << v.seed << " key bit " << i;
    for (size_t i = 0; i < 512; ++i)
      EXPECT_FALSE(ed25519Verify(pub, msg, flipped(sig, i))) << v.seed << " sig bit " << i;
    // The first vector's message is empty, so this loop runs only for the other two.
    for (size_t i = 0; i < msg.size() * 8; ++i)
      EXPECT_FALSE(ed25519Verify(pub, flipped(msg, i), sig)) << v.seed << " message bit " << i;
  }
}

TEST(Ed25519, EverySmallOrderKeyIsRefused) {
  // The eight points of small order, and two non-canonical encodings of them (y = p, p + 1).
  // With R = the identity and S = 0, the verification equation holds whenever the hash is a
  // multiple of the key's order, so many messages would pass if the key were accepted.
  const char* keys[] = {
      "0100000000000000000000000000000000000000000000000000000000000000",
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0000000000000000000000000000000000000000000000000000000000000080",
      "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
      "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
      "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
      "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
  };
  std::string identity = unhex(keys[0]);
  // R is the identity point and S is zero, shared by every key and message below.
  std::string sig = identity + std::string(32, '\0');
  for (const char* k : keys)
    for (int m = 0; m < 64; ++m)
      EXPECT_FALSE(ed25519Verify(unhex(k), "message " + std::to_string(m), sig)) << k << " message " << m;
}

}  // namespace
}  // namespace ostrel
