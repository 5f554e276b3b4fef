/*
 * Sends HTTPS requests through libcurl and returns the status with the body as repaired UTF-8. The
 * coroutine fetch runs fetch_blocking on a detached thread and posts the outcome to the executor
 * of the waiting task. A transfer has its own easy handle but shares one process-wide share handle
 * with the others. The equally process-wide Flight counts running threads, and stop_on_exit uses
 * it to abort them and to block later resumptions.
 */
#include "databento/fetch.hpp"

#include <curl/curl.h>

#include <atomic>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "text/utf8.hpp"

namespace databento {
namespace {

// ---- The shared client -------------------------------------------------------------------------

// Locks for the share handle, one per kind of shared data.
std::mutex g_share_locks[CURL_LOCK_DATA_LAST];

void share_lock(CURL*, curl_lock_data data, curl_lock_access, void*) {
  g_share_locks[data].lock();
}
void share_unlock(CURL*, curl_lock_data data, void*) {
  g_share_locks[data].unlock();
}

// Made on first use and never freed: a transfer may still run on its thread while the process
// exits.
CURLSH* shared_client() {
  // A function-local static, so the block runs once even when the first calls overlap.
  static CURLSH* share = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLSH* s = curl_share_init();
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, share_lock);
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, share_unlock);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return s;
  }();
  return share;
}

// ---- Exit ----------------------------------------------------------------------------------------

struct Flight {
  // Guards running and stopping. The abort flag is atomic instead, because on_progress reads it in
  // the middle of a transfer without taking this lock.
  std::mutex mu;
  std::condition_variable idle;
  int running = 0;
  bool stopping = false;
  std::atomic<bool> abort{false};
};

Flight& flight() {
  static auto* f = new Flight;  // outlives every transfer thread
  return *f;
}

// A non-zero result makes libcurl end the transfer with an error. libcurl calls this about once a
// second even when no data moves, so a stalled transfer also notices the exit.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return flight().abort.load() ? 1 : 0;
}

// ---- One transfer --------------------------------------------------------------------------------

struct Transfer {
  std::string body;
  bool head_done = false;
};

// libcurl treats a returned count other than the one it passed in as a write error and ends the
// transfer, so the full size is returned.
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->body.append(data, size * n);
  return size * n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // The blank line that ends a final (non-1xx) head: the response head is in.
  std::string_view line(data, size * n);
  if (line == "\r\n" || line == "\n") {
    t->head_done = true;
  } else if (line.starts_with("HTTP/")) {
    t->head_done = false;  // a 100 Continue head was followed by another
  }
  return size * n;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// After the host there may be nothing, or a colon and one to five digits. A rest of ":8443"
// passes; "/", ":" alone and ".example" fail, so a longer host name that merely starts with
// "localhost" is not accepted.
bool loopback_https_origin(std::string_view s) {
  for (std::string_view host : {"https://127.0.0.1", "https://localhost"}) {
    if (!s.starts_with(host)) continue;
    std::string_view rest = s.substr(host.size());
    if (rest.empty()) return true;
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
    for (char c : rest.substr(1))
      if (c < '0' || c > '9') return false;
    return true;
  }
  return false;
}

bool method_part_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

FetchConfig config_from_env() {
  FetchConfig c;
  // A value that fails the loopback test is ignored without an error, and the default origin
  // stays.
  if (const char* base = std::getenv("BX_TEST_DATABENTO_BASE"); base && loopback_https_origin(base)) c.base = base;
  if (const char* ca = std::getenv("BX_TEST_DATABENTO_CA"); ca && *ca) c.extra_ca_file = ca;
  return c;
}

std::optional<std::string> path_problem(std::string_view path) {
  // Refusing a dot at either end also keeps the look-ahead below in bounds: a dot found in the
  // loop is never the last character, so path[i + 1] exists. In "a..b" the first dot sees the
  // second and ends the loop.
  bool ok = !path.empty() && path.front() != '.' && path.back() != '.';
  for (std::size_t i = 0; ok && i < path.size(); ++i) {
    char c = path[i];
    if (c == '.')
      ok = path[i + 1] != '.';
    else
      ok = method_part_char(c);
  }
  if (ok) return std::nullopt;
  // At most 80 bytes of the refused path are quoted, which keeps the message short for long input.
  return std::string("Databento request refused: \"") + std::string(path.substr(0, 80)) +
         "\" is not a Databento API method.";
}

// Names and values are escaped byte by byte, so an "&" or "=" inside them cannot be taken for a
// separator. A space becomes "%20", not "+".
std::string form_encode(const Params& params) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto put = [&](std::string_view s) {
    // The bytes must be unsigned: a negative char shifted right would index kHex below zero.
    for (unsigned char c : s) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '~') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        // The high half of the byte comes first: a comma, 0x2C, gives kHex[2] and kHex[12], so
        // "%2C".
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  };
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) out += '&';
    put(params[i].first);
    out += '=';
    put(params[i].second);
  }
  return out;
}

std::string basic_credentials(std::string_view key) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string plain(key);
  plain += ':';
  std::string out = "Basic ";
  std::size_t i = 0;
  // Three bytes become four letters of six bits each. The key "ab" gives the plain text "ab:", or
  // 0x61623A, which splits into 24, 22, 8 and 58 and so into "YWI6".
  for (; i + 3 <= plain.size(); i += 3) {
    std::uint32_t v = (std::uint32_t(std::uint8_t(plain[i])) << 16) | (std::uint32_t(std::uint8_t(plain[i + 1])) << 8) |
                      std::uint8_t(plain[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over, placed at the top of the 24 bits with zeros below. Two bytes
  // give three letters and "=", one gives two letters and "==". The key "a" makes "a:" and ends as
  // "YTo=".
  if (std::size_t rest = plain.size() - i) {
    std::uint32_t v = std::uint32_t(std::uint8_t(plain[i])) << 16;
    if (rest == 2) v |= std::uint32_t(std::uint8_t(plain[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Scans with p while copied marks how far the output has got. Nothing is copied before the first
// bad sequence, so valid input costs only the scan.
std::string repair_utf8(std::string bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const auto* p = begin;
  const unsigned char* copied = begin;  // start of the valid run not yet in `out`
  std::string out;
  bool repaired = false;
  while (p < end) {
    // Skips plain ASCII eight bytes at a time. The length test comes first so that the eight-byte
    // read stays inside the text.
    if (end - p >= 8 && text::ascii8(p)) {
      p += 8;
      continue;
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    int bad = 0;
    // A result above zero is the length of a valid sequence. On zero, bad holds the number of
    // bytes to replace, and it has to be at least 1 or the loop would not advance.
    if (int n = text::sequence_at(p, end, bad)) {
      p += n;
      continue;
    }
    if (!repaired) {
      // A single bad byte grows to three, so the 16 spare bytes cover eight such repairs before
      // the string has to reallocate.
      out.reserve(bytes.size() + 16);
      repaired = true;
    }
    // Flushes the valid run before the bad bytes. For "ab", 0xFF, "cd" this appends "ab", then the
    // replacement character, and copied moves to "c"; the append after the loop adds "cd".
    out.append(reinterpret_cast<const char*>(copied), static_cast<std::size_t>(p - copied));
    out += "\xEF\xBF\xBD";
    p += bad;
    copied = p;
  }
  if (!repaired) return bytes;
  out.append(reinterpret_cast<const char*>(copied), static_cast<std::size_t>(end - copied));
  return out;
}

FetchResponse fetch_blocking(const FetchRequest& req, const FetchConfig& config) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  CURLSH* share = shared_client();
  if (!easy) throw DatabentoError("Databento request failed: the HTTP client could not start");
  CURL* h = easy.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer t;
  // The path goes into the URL unescaped, so path_problem must have accepted it before this call.
  std::string url = config.base + "/v0/" + req.path;
  const bool post = req.method == "POST";
  const std::string form = form_encode(req.params);
  // An empty parameter list adds no bare "?" to the URL.
  if (!post && !form.empty()) url += "?" + form;

  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, ("Authorization: " + basic_credentials(req.key)).c_str()));
  curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // Keeps libcurl from using signals for its timeouts, which does not work when transfers run on
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  // Progress calls are off by default. Without this line on_progress would not run, and
  // stop_on_exit could not interrupt a transfer.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  // Plain HTTP is ruled out because the Authorization header carries the key.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  if (!config.extra_ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, config.extra_ca_file.c_str());
  if (post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The size must be set before the body: COPYPOSTFIELDS copies as many bytes as the size says
    // at that moment.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, form.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  CURLcode rc = curl_easy_perform(h);
  // Only transport failures end here. An HTTP error such as 404 counts as a completed transfer and
  // is returned with its body.
  if (rc != CURLE_OK) {
    // The buffer holds the more specific text but can be empty, and then the general text for the
    // code is used.
    std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    // Replaces libcurl's message about an aborted callback, which would tell the user nothing.
    if (flight().abort.load()) detail = "the application is closing";
    // With the response head already in, the failure happened while reading the body, and the
    // message says so.
    throw DatabentoError((t.head_done ? "Databento response read failed: " : "Databento request failed: ") + detail);
  }
  // Must be a long, because libcurl writes one through this pointer.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return FetchResponse{static_cast<std::uint16_t>(status), repair_utf8(std::move(t.body))};
}

namespace {

struct Job {
  FetchRequest req;
  FetchConfig config;
};

// Starts the transfer on a thread of its own and resumes the waiting task on its executor.
struct StartTransfer {
  // Shared because the initiation object may be copied. The thread takes its own reference, so the
  // request outlives the coroutine's local variables.
  std::shared_ptr<const Job> job;

  template <class Handler>
  void operator()(Handler handler) const {
    auto& f = flight();
    {
      std::lock_guard lock(f.mu);
      if (f.stopping) return;  // closing: the handler goes with the runtime
      // Counted under the same lock as the stopping test, so a transfer is either seen by
      // stop_on_exit or not started.
      ++f.running;
    }
    std::thread([handler = std::move(handler), job = job]() mutable {
      std::exception_ptr error;
      FetchResponse response;
      // An exception that left the thread function would terminate the process, so it is carried
      // to the waiting task instead.
      try {
        response = fetch_blocking(job->req, job->config);
      } catch (...) {
        error = std::current_exception();
      }
      auto& f = flight();
      // Held until the post below is done. stop_on_exit needs this lock to return, so the executor
      // cannot be torn down between the stopping test and the post.
      std::lock_guard lock(f.mu);
      --f.running;
      f.idle.notify_all();
      if (f.stopping) {
        // The runtime may be gone: the waiting task must not be resumed or destroyed here.
        (void)new Handler(std::move(handler));
        return;
      }
      // Read before the next statement moves the handler away.
      auto ex = boost::asio::get_associated_executor(handler);
      boost::asio::post(ex, [handler = std::move(handler), error, response = std::move(response)]() mutable {
        std::move(handler)(error, std::move(response));
      });
    }).detach();
  }
};

}  // namespace

boost::asio::awaitable<FetchResponse> fetch(FetchRequest req, FetchConfig config) {
  using Sig = void(std::exception_ptr, FetchResponse);
  auto job = std::make_shared<const Job>(Job{std::move(req), std::move(config)});
  StartTransfer start{job};
  // A non-null exception_ptr is rethrown at this co_await, so the caller of fetch sees the same
  // DatabentoError as with fetch_blocking.
  FetchResponse res = co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), Sig>(
      start, boost::asio::use_awaitable);
  co_return res;
}

void stop_on_exit() {
  auto& f = flight();
  // Set before waiting, so that running transfers end at their next progress call.
  f.abort = true;
  std::unique_lock lock(f.mu);
  // The limit leaves room for one progress interval of about a second. A thread that takes longer
  // finds stopping set and parks its handler.
  f.idle.wait_for(lock, std::chrono::milliseconds(1500), [&] { return f.running == 0; });
  // Still under the lock taken for the wait, so no transfer can start between the count reaching
  // zero and this line.
  f.stopping = true;
}

}  // namespace databento
