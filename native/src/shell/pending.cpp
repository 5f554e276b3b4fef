#include "shell/pending.hpp"

namespace rithmic_live {
boost::asio::awaitable<std::uint64_t> release_owner(RthLiveState&, std::string) {
  co_return 0;
}
boost::asio::awaitable<void> stop_on_exit(RthLiveState&) {
  co_return;
}
}  // namespace rithmic_live
