// The proofs a downloaded manifest and bundle must pass: the manifest's
// detached Ed25519 signature and the bundle's SHA-256 digest. A bad key, a bad
// signature and a bad digest are told apart by their texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::assets {

inline constexpr std::size_t SIGNATURE_LENGTH = 64;

// Verifies `signature` over the manifest bytes exactly as received, with the
// key given as 64 hexadecimal characters, decoded anew at every call.
// Errors: "invalid embedded asset public key", "invalid embedded asset public
// key length", "invalid asset manifest signature" (not 64 bytes),
// "asset manifest signature verification failed". Strict Ed25519: canonical
// S, no small-order R or key, no cofactor.
Status verify_manifest_signature(std::string_view public_key_hex, std::span<const std::uint8_t> manifest,
                                 std::span<const std::uint8_t> signature);

// 64 lowercase hexadecimal characters.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// True when `expected` (white space around it ignored, any ASCII case) names
// the digest of `bytes`.
bool digest_matches(std::span<const std::uint8_t> bytes, std::string_view expected);

}  // namespace orvane::assets
