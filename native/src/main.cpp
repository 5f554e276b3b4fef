/*
 * Hands control to run() and reports success once it returns.
 */
#include "shell/run.hpp"

int main() {
  run();
  return 0;
}
