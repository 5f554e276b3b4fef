#pragma once
// The windows' icon, from the icons the build embedded. Toolkit-free header; GTK underneath.
#include <string>
#include <vector>

#include "webview/assets.hpp"

namespace webview {

/// Makes the PNG icons among `names` (as the configuration lists them, looked up in `icons`) the
/// icon of every window, existing and later. Answers the pixel widths set, in the order given; an
/// icon that is absent or does not decode is left out, and with none the toolkit's default stays.
std::vector<int> set_default_window_icons(const std::vector<std::string>& names, const AssetTable& icons);

}  // namespace webview
