// Levelled logging: one spdlog logger per target, created on first use.
// The program installs no sink, so records reach no output unless a test
// attaches one to read them.
#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace orvane {

inline std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  if (auto existing = spdlog::get(target)) return existing;
  auto created = std::make_shared<spdlog::logger>(target);
  created->set_level(spdlog::level::trace);
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered it first.
    return spdlog::get(target);
  }
  return created;
}

}  // namespace orvane

// Records carry their target, source file and line.
#define ORVANE_LOG(target, level, ...) \
  ::orvane::logger(target)->log(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, level, __VA_ARGS__)
#define ORVANE_INFO(target, ...) ORVANE_LOG(target, spdlog::level::info, __VA_ARGS__)
#define ORVANE_WARN(target, ...) ORVANE_LOG(target, spdlog::level::warn, __VA_ARGS__)
