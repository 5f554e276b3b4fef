#pragma once
#include <filesystem>
#include <string_view>

namespace bx::plugins {

// The application's configuration folder: $XDG_CONFIG_HOME/<identifier>, or
// ~/.config/<identifier> when the variable is unset or not absolute. Not created here.
std::filesystem::path config_dir(std::string_view identifier);

// The path of the running executable, resolved while it is still the installed file
// (after an update replaces it, /proc/self/exe names a deleted inode).
std::filesystem::path current_executable();

}  // namespace bx::plugins
