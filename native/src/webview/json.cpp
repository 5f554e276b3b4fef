#include "webview/json.hpp"

namespace webview {

std::string to_reply_text(const Json& value) {
  // Invalid UTF-8 in a text is replaced rather than failing the whole reply.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace webview
