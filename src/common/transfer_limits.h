// How long and how slowly one HTTP request of the program may run. Every
// request runs under the limits of its size: small ones (manifest, signature,
// release feed) and large ones (bundle, installer, document). Clients take a
// TransferPolicy in their options so that tests can shorten every limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.h"

namespace orvane {

struct TransferLimits {
  // From the start of a hop until its connection is up, TLS included.
  std::chrono::milliseconds connect{15'000};
  // The request fails when fewer than `stall_bytes` bytes, headers included,
  // arrive in any span of `stall_window`.
  std::uint64_t stall_bytes = 1'024;
  std::chrono::milliseconds stall_window{30'000};
  // The whole request, every redirect hop included.
  std::chrono::milliseconds total{60'000};
};

enum class TransferSize { small, large };

struct TransferPolicy {
  TransferLimits small{};
  TransferLimits large{.total = std::chrono::minutes(30)};

  const TransferLimits& operator[](TransferSize size) const { return size == TransferSize::small ? small : large; }
};

// Redirects followed for one request; one more fails it.
inline constexpr int MAX_REDIRECTS = 10;

// All header lines of one request together, every redirect hop, interim
// response and trailer included; one byte more fails it.
inline constexpr std::uint64_t MAX_HEADER_BYTES = 262'144;

// A client's own rule for a redirect hop to `to` (an absolute URL), checked
// after the common ones: the URL to request next, or the whole text of the
// refusal.
using HopCheck = std::function<Result<std::string>(const std::string& to)>;

}  // namespace orvane
