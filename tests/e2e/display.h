// A private X server (Xvfb) for the windows under test; it picks a free
// display number itself and is stopped with its object.
//
// Under CTest one display serves every e2e test process: a keeper process
// (display_keeper.cc, a CTest fixture) holds it and names it in a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "e2e/process.h"

namespace orvane::e2e {

class VirtualDisplay {
 public:
  // Screen large enough for a 1440x900 window.
  static Result<VirtualDisplay> start(int width = 1920, int height = 1200);

  const std::string& name() const { return name_; }  // ":<number>"

 private:
  VirtualDisplay(ChildProcess server, std::string name) : server_(std::move(server)), name_(std::move(name)) {}

  ChildProcess server_;
  std::string name_;
};

// The variable through which CTest names the keeper's file to the tests.
inline constexpr const char* SHARED_DISPLAY_VARIABLE = "ORVANE_E2E_DISPLAY_FILE";

// The keeper's file holds one line: the display name and the keeper's pid.
std::string shared_display_line(const std::string& name, int keeper_pid);
// The display the file names, when its keeper and its X socket are alive.
std::optional<std::string> shared_display_from_file(const std::filesystem::path& file);

}  // namespace orvane::e2e
