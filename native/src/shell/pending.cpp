#include "shell/pending.hpp"

namespace databento_live {
boost::asio::awaitable<std::uint64_t> release_owner(DbLiveState&, std::string) {
  co_return 0;
}
}  // namespace databento_live
