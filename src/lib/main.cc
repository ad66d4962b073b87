/*
 * All start-up work happens in run; the exit code is 0 whenever run returns.
 */
#include "lib/startup.h"

int main() {
  orvane::lib::run();
  return 0;
}
