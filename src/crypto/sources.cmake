# SHA-256 and Ed25519.
ostrel_sources(ostrel_crypto crypto/crypto.cpp)
