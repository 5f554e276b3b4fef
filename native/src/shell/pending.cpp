#include "shell/pending.hpp"

namespace databento_live {
boost::asio::awaitable<std::uint64_t> release_owner(DbLiveState&, std::string) {
  co_return 0;
}
}  // namespace databento_live

namespace rithmic_live {
boost::asio::awaitable<std::uint64_t> release_owner(RthLiveState&, std::string) {
  co_return 0;
}
boost::asio::awaitable<void> stop_on_exit(RthLiveState&) {
  co_return;
}
}  // namespace rithmic_live
