#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace webview {

// How this process was started, so that a restart runs the same command again.
struct LaunchCommand {
  std::string path;
  std::vector<std::string> args;

  static LaunchCommand of_this_process() {
    LaunchCommand c;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    c.path = ec ? std::string("/proc/self/exe") : exe.string();
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) c.args.push_back(arg);
    if (c.args.empty()) c.args.push_back(c.path);
    return c;
  }
};

}  // namespace webview
