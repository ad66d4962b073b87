// Detached minisign signatures: the file's text, its decoding and the check
// of a message against a public key, as minisign itself checks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "updater/public_key.h"

namespace orvane::updater {

struct MinisignSignature {
  bool prehashed = false;  // "ED": signs the BLAKE2b-512 digest of the message
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 64> signature;
  std::string trusted_comment;                    // after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature;  // over signature || trusted comment
};

// The four lines of a signature file: untrusted comment, signature,
// trusted comment, global signature; text after them is ignored.
Result<MinisignSignature> parse_signature_file(std::string_view file_text);

// `signature_base64`: base64 of the whole signature file.
Result<MinisignSignature> decode_signature(std::string_view signature_base64);

// Key ids must match, the signature must verify over the message (or its
// digest) and the global signature over the signature and trusted comment.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> message);

// Fills the buffer with the message's bytes from the offset on; fewer bytes
// only at its end.
using MessageReader = std::function<Result<std::size_t>(std::uint64_t offset, std::span<std::uint8_t> buffer)>;

// The same check with the message, `size` bytes long, read through `read`:
// the prehashed form streams it through BLAKE2b-512 in small pieces, the
// legacy form reads it whole.
Status verify_minisign_streamed(const MinisignPublicKey& key, const MinisignSignature& signature, std::uint64_t size,
                                const MessageReader& read);

// The version named by a "version:" field of the trusted comment (fields
// separated by tabs), leading "v" characters dropped; empty when none.
std::string trusted_comment_version(std::string_view trusted_comment);

}  // namespace orvane::updater
