#pragma once
// What the fake peers share: a listening socket on 127.0.0.1 and whole writes to a connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

/// Listens on 127.0.0.1:`port` (0 picks a free one); answers the socket and sets `bound` to the
/// port it got. `who` names the fake in the failure text.
inline int listen_loopback(std::uint16_t port, std::uint16_t& bound, const std::string& who) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error(who + ": socket failed");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    throw std::runtime_error(who + ": cannot listen on port " + std::to_string(port));
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  bound = ntohs(addr.sin_port);
  return fd;
}

/// The next connection on `listen_fd`, with Nagle off; -1 once the listener is shut.
inline int accept_connection(int listen_fd) {
  int fd = ::accept(listen_fd, nullptr, nullptr);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

/// Ends a fake's serving: sets `stopping` under `mu`, shuts the listener so the accept loop on
/// `acceptor` returns, calls `drop` (which ends the open connections) and joins the connection
/// threads, taken from `threads` under `mu`.
template <class Drop>
void stop_serving(std::mutex& mu, bool& stopping, int listen_fd, std::thread& acceptor,
                  std::vector<std::thread>& threads, Drop drop) {
  {
    std::lock_guard lock(mu);
    stopping = true;
  }
  ::shutdown(listen_fd, SHUT_RDWR);
  ::close(listen_fd);
  acceptor.join();
  drop();
  std::vector<std::thread> serving;
  {
    std::lock_guard lock(mu);
    serving.swap(threads);
  }
  for (auto& t : serving) t.join();
}

/// Sends all of `data`; false once the peer has gone.
inline bool send_all(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace fakes
