// JSON form of the state-file records: compact objects with every key in
// declaration order ("previous" always present, null when absent). Reading
// also accepts any key order and the positional array form.
#pragma once

#include <string>
#include <string_view>

#include "assets/asset_records.h"
#include "common/result.h"

namespace orvane::assets {

Result<std::string> encode_active_asset(const ActiveAsset& record);
Result<std::string> encode_confirm_asset(const ConfirmAsset& record);

// Errors carry the reader's description with its line and column.
Result<ActiveAsset> decode_active_asset(std::string_view text);
Result<ConfirmAsset> decode_confirm_asset(std::string_view text);

}  // namespace orvane::assets
