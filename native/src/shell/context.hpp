#pragma once
#include <functional>
#include <string_view>

#include "webview/app.hpp"

namespace shell {

/// The generated context builder: the application configuration read from its embedded file, the
/// content security policy composed (with the injected scripts' hashes in script-src), the page's
/// file table and the bridge script. Throws when the configuration is unusable.
webview::Context build_context(std::string_view config_json, const webview::AssetTable& assets,
                               std::string_view bridge_script);

/// The context from what the build embedded.
webview::Context generated_context();

/// Runs `builder` on a start-up thread with an 8 MiB stack and waits for it. When the thread cannot
/// be created, or the builder throws, one line goes to standard error and the process exits 101.
webview::Context build_on_startup_thread(const std::function<webview::Context()>& builder);

inline constexpr std::size_t kStartupStack = 8u * 1024u * 1024u;

}  // namespace shell
