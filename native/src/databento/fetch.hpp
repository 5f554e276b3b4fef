#pragma once
// Databento's historical HTTP API, passed through for the page: one authenticated request, the
// status and the body handed back whatever the status. The page interprets the answer. One HTTP
// client (its connections, TLS sessions and name lookups shared) serves every call.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace databento {

using Params = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string method;  // exactly "POST" sends a form body; anything else is a GET with a query
  std::string path;    // the API method after "/v0/", e.g. "timeseries.get_range"
  Params params;
  std::string key;
};

struct FetchResponse {
  std::uint16_t status = 0;
  std::string body;
};

/// Where requests go. The shipped origin is Databento's; tests move it to a loopback server and
/// trust that server's certificate authority on top of the system's roots.
struct FetchConfig {
  std::string base = "https://hist.databento.com";
  std::string extra_ca_file;
};

class DatabentoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The process's configuration: the shipped origin, unless the test-only settings
/// BX_TEST_DATABENTO_BASE (a loopback https origin only) and BX_TEST_DATABENTO_CA name others.
FetchConfig config_from_env();

/// Refuses a path that is not an API method name (letters, digits and "_" in parts joined by
/// "."): page text must not reshape the request that carries the key. The failure text, or none.
std::optional<std::string> path_problem(std::string_view path);

/// application/x-www-form-urlencoded text of the pairs, in order.
std::string form_encode(const Params& params);

/// "Basic " and the Base64 form of "key:".
std::string basic_credentials(std::string_view key);

/// Text of `bytes` with every invalid UTF-8 sequence replaced by U+FFFD (one per maximal invalid
/// subpart). Valid input comes back unchanged without a second copy.
std::string repair_utf8(std::string bytes);

/// One request on the calling thread, blocking until the whole body has arrived. Throws
/// DatabentoError "Databento request failed: …" or "Databento response read failed: …".
FetchResponse fetch_blocking(const FetchRequest& req, const FetchConfig& config);

/// The same on a thread of its own, so the task runtime's workers never block on the network.
boost::asio::awaitable<FetchResponse> fetch(FetchRequest req, FetchConfig config);

/// At exit, before the task runtime goes: aborts transfers under way (waiting for them at most
/// about a second) and keeps any later answer from reaching the runtime.
void stop_on_exit();

}  // namespace databento
