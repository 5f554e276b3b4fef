/*
 * Records how the process should end and asks the shell to leave its loop; nothing ends until
 * finish() reads that record and either returns the code or replaces the process image.
 */
#include "process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bx::plugins {

ProcessControl::ProcessControl(std::function<void()> begin_exit, std::filesystem::path executable,
                               std::vector<std::string> argv)
    : begin_exit_(std::move(begin_exit)), executable_(std::move(executable)), argv_(std::move(argv)) {
  // The restarted program expects its own name in argv[0], so the list is never left empty.
  if (argv_.empty()) argv_.push_back(executable_.string());
}

void ProcessControl::exit(int code) {
  code_ = code;
  begin_exit_();
}

void ProcessControl::restart() {
  restart_ = true;
  begin_exit_();
}

int ProcessControl::finish() {
  // A restart outranks an exit code: after exit(3) and restart(), in either order, the 3 is
  // ignored.
  if (!restart_) return code_;
  std::vector<char*> args;
  // These pointers borrow from argv_, which must stay unchanged until execv.
  for (auto& a : argv_) args.push_back(a.data());
  args.push_back(nullptr);
  // The path was taken at start-up, so it names the file an update replaced.
  ::execv(executable_.c_str(), args.data());
  std::fprintf(stderr, "restart failed: %s: %s\n", executable_.c_str(), std::strerror(errno));
  return 1;
}

void ProcessControl::call(std::string_view command, const Json& args, Reply reply) {
  if (command == "exit") {
    int code = 0;
    // A missing code, or one like "3" or 2.5, leaves 0.
    if (args.is_object() && args.contains("code") && args["code"].is_number_integer()) code = args["code"].get<int>();
    reply(Outcome::success(nullptr));
    return exit(code);
  }
  if (command == "restart") {
    reply(Outcome::success(nullptr));
    return restart();
  }
  reply(Outcome::failure("unknown process command: " + std::string(command)));
}

}  // namespace bx::plugins
