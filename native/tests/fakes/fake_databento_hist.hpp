#pragma once
// Databento's historical HTTP API on loopback HTTPS, with a certificate made at start-up: it
// checks Basic authentication against its key, answers the three methods the page calls with a
// canned ES market (dataset range, cost, trades and one-minute bars as CSV) and can stall, drop
// mid-body or answer a chosen body. It records what it was sent.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

enum class HistMode { Answer, Stall, DropMidBody };

struct HistRequest {
  std::string method;         // "GET", "POST"
  std::string target;         // path and query as sent
  std::string body;           // the form body of a POST
  std::string authorization;  // the Authorization header as sent
  std::string content_type;
};

class FakeDatabentoHist {
 public:
  /// Listens on 127.0.0.1:`port` (0 picks a free one) and accepts `key` only.
  explicit FakeDatabentoHist(std::string key, std::uint16_t port = 0);
  ~FakeDatabentoHist();
  FakeDatabentoHist(const FakeDatabentoHist&) = delete;
  FakeDatabentoHist& operator=(const FakeDatabentoHist&) = delete;

  std::uint16_t port() const;
  /// "https://127.0.0.1:<port>", the origin for the app's test-only base setting.
  std::string origin() const;
  /// The authority to trust (PEM).
  const std::string& ca_pem() const;

  void set_mode(HistMode mode);
  /// Every answer is this status and body (raw bytes), whatever was asked, once authenticated.
  void set_answer(int status, std::string body);
  /// Answers "timeseries.get_range" with a CSV body of about this many bytes (0: the canned one).
  void set_large_csv(std::size_t bytes);

  std::vector<HistRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fakes
