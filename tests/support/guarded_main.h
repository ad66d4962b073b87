// For the main function of a test program: an exception ends the program with
// its reason and status 1 instead of an abort.
#pragma once

#include <exception>
#include <iostream>

namespace orvane::testing {

template <typename Body>
int run_reporting_exceptions(const char* program, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
  } catch (...) {
    std::cerr << program << ": an unknown exception\n";
  }
  return 1;
}

}  // namespace orvane::testing
