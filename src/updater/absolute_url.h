// Checks that a text is an absolute URL, with curl's URL parser. Schemes that
// curl itself does not speak (e.g. "orvane") are accepted.
#pragma once

#include <string_view>

#include "common/result.h"

namespace orvane::updater {

Status check_absolute_url(std::string_view url);

}  // namespace orvane::updater
