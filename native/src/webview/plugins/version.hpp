#pragma once
#include <optional>
#include <string_view>

namespace bx::plugins {

// Orders semantic versions ("1.2.3", "v1.2.3-rc.1+build"): negative, zero or positive
// like strcmp. Build metadata is ignored; nullopt when either text is not a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace bx::plugins
