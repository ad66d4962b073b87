/*
 * Runs the tests with the display environment registered first.
 */
#include <gtest/gtest.h>

#include "e2e/harness.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(orvane::e2e::make_display_environment());
  return RUN_ALL_TESTS();
}
