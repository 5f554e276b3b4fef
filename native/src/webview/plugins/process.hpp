#pragma once
// Process control for the page: exit with a code, or restart (after an update). Both
// go through the shell's own exit flow, so the exit clean-up always runs; a restart
// then starts the installed program again in place of this process.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plugin_result.hpp"

namespace bx::plugins {

class ProcessControl {
 public:
  // `begin_exit` asks the shell to leave its event loop; it runs on the main thread.
  ProcessControl(std::function<void()> begin_exit, std::filesystem::path executable, std::vector<std::string> argv);

  void exit(int code);
  void restart();

  // Called once the event loop has ended and the shell has cleaned up: starts the
  // program again when a restart was asked (and returns only if that fails),
  // otherwise answers the exit code to end with.
  int finish();

  // "exit" {code?} and "restart"; both answer null before the exit flow begins.
  void call(std::string_view command, const Json& args, Reply reply);

 private:
  std::function<void()> begin_exit_;
  std::filesystem::path executable_;
  std::vector<std::string> argv_;
  std::atomic<int> code_{0};
  std::atomic<bool> restart_{false};
};

}  // namespace bx::plugins
