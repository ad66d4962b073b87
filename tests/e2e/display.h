// A private X server (Xvfb) for the windows under test; it picks a free
// display number itself and is stopped with its object.
#pragma once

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
  VirtualDisplay(ChildProcess server, std::string name)
      : server_(std::move(server)), name_(std::move(name)) {}

  ChildProcess server_;
  std::string name_;
};

}  // namespace orvane::e2e
