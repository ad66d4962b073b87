// libFuzzer target: any bytes as a minisign signature file, as the base64
// text a release feed carries, and as a trusted comment. A signature that is
// read comes back unchanged from its own file text; no signature the fuzzer
// makes verifies under a key it does not hold; the version named by a trusted
// comment is one of its fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/minisign_signer.h"
#include "updater/minisign_signature.h"
#include "updater/public_key.h"

namespace {

using namespace orvane::updater;

std::string file_text_of(const MinisignSignature& signature) {
  std::vector<std::uint8_t> line{'E', static_cast<std::uint8_t>(signature.prehashed ? 'D' : 'd')};
  line.insert(line.end(), signature.key_id.begin(), signature.key_id.end());
  line.insert(line.end(), signature.signature.begin(), signature.signature.end());
  return "untrusted comment: again\n" + orvane::testing::base64_of(line) +
         "\ntrusted comment: " + signature.trusted_comment + "\n" +
         orvane::testing::base64_of(signature.global_signature) + "\n";
}

bool same(const MinisignSignature& a, const MinisignSignature& b) {
  return a.prehashed == b.prehashed && a.key_id == b.key_id && a.signature == b.signature &&
         a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

// A key whose secret half the fuzzer never sees; its id is the one the
// signature names, so the verification itself is reached.
MinisignPublicKey key_for(const MinisignSignature& signature) {
  static const orvane::testing::MinisignTestKey made = orvane::testing::make_minisign_key();
  MinisignPublicKey key;
  key.key_id = signature.key_id;
  std::copy(made.public_key.begin(), made.public_key.end(), key.key.begin());
  return key;
}

void check(const orvane::Result<MinisignSignature>& read, std::span<const std::uint8_t> message) {
  if (!read) {
    if (read.error().rfind("invalid signature: ", 0) != 0) std::abort();
    return;
  }
  // A carriage return that ends the comment reads as part of its line break.
  if (!read->trusted_comment.ends_with('\r')) {
    auto again = parse_signature_file(file_text_of(*read));
    if (!again || !same(*again, *read)) std::abort();
  }
  if (verify_minisign(key_for(*read), *read, message).ok()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::span<const std::uint8_t> message(data, size);
  check(parse_signature_file(text), message);
  check(decode_signature(text), message);

  const std::string version = trusted_comment_version(text);
  if (!version.empty()) {
    if (version.front() == 'v' || version.find('\t') != std::string::npos) std::abort();
    if (text.find(version) == std::string_view::npos) std::abort();
  }
  return 0;
}
