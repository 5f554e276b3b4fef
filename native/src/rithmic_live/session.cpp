/*
 * Runs one live market-data session as a coroutine, from connecting through login and subscribing
 * to the final logout. run_live is a loop in which each round is one connection: temporary
 * failures start another round after a growing pause, while a stop, a bad configuration, a
 * permanent login refusal or a forced logout ends it. Commands and the session meet in Shared,
 * where subs_mu guards the subscriptions with their trade buffers and status_mu guards the status.
 * Trades normally go from the connection's tap through route_trade into a subscription's buffer,
 * and flush_all is called at intervals to emit them. The other functions turn protocol values into
 * settings, trades and log lines.
 */
#include "rithmic_live/session.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cmath>
#include <cstdio>

namespace rithmic_live {

namespace asio = boost::asio;
using rprotocol::Answer;
using rprotocol::Failure;
using steady = std::chrono::steady_clock;

// The environment follows from the system name, ignoring ASCII case, and "test" is looked for
// before "paper". "Rithmic Test" gives Test, "Rithmic Paper Trading" gives PaperTrading, and any
// name with neither word counts as Live. Settings refused with invalid_argument come back as text.
std::variant<rprotocol::Config, std::string> build_config(const Creds& creds, const std::string& extra_ca_file) {
  std::string lower = creds.system_name;
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  auto env = lower.find("test") != std::string::npos    ? rprotocol::Environment::Test
             : lower.find("paper") != std::string::npos ? rprotocol::Environment::PaperTrading
                                                        : rprotocol::Environment::Live;
  try {
    auto c = rprotocol::make_config(env, creds.url, creds.url, creds.user, creds.password, creds.system_name,
                                    "DevuverUziz", "0.2.9");
    c.extra_ca_file = extra_ca_file;
    return c;
  } catch (const std::invalid_argument& e) {
    return std::string("Rithmic config: ") + e.what();
  }
}

std::string login_rejected_text(const rprotocol::Error& e) {
  if (e.kind == rprotocol::ErrorKind::RequestRejected)
    return e.rejection.empty() ? "Rithmic rejected the login." : "Rithmic rejected the login: " + e.rejection;
  return "Rithmic rejected the login: " + e.text;
}

// The local time is made by adding the offset to the UTC seconds and formatting the sum as if it
// were UTC, so the text depends only on the arguments and not on the process's time zone.
std::string login_id_line(std::string_view plant, const std::optional<std::string>& uid, std::time_t at,
                          long utc_offset_s) {
  auto fmt = [](std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf);
  };
  long off = utc_offset_s;
  char zone[48];
  // The sign is written separately because the hours alone can lose it: -1800 has 0 whole hours
  // but must read -00:30. An offset of -12600 gives 3 hours and 1800 / 60 = 30 minutes, so -03:30.
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600,
                std::labs(off) % 3600 / 60);
  std::string moment = fmt(at + off) + " (UTC" + zone + "), " + fmt(at) + " UTC";
  if (uid && !uid->empty())
    return "Rithmic login (" + std::string(plant) + "): unique_user_id " + *uid + ", at " + moment + ".";
  return "Rithmic login (" + std::string(plant) + "): accepted, no unique_user_id in the answer, at " + moment + ".";
}

// Answers none when the price is missing, not finite or not positive, or when there is no time at
// all; such a trade is never buffered.
std::optional<RthTrade> convert_trade(const rprotocol::LastTrade& t) {
  if (!t.price || !std::isfinite(*t.price) || *t.price <= 0) return std::nullopt;
  std::int64_t ms;
  // The source time wins over the plain one, and the fraction is taken from the same clock as the
  // seconds, with nanoseconds before microseconds. Seconds 1700000000 with 250000000 ns give
  // 1700000000250 ms.
  if (t.source_ssboe) {
    ms = std::int64_t(*t.source_ssboe) * 1000;
    if (t.source_nsecs)
      ms += *t.source_nsecs / 1000000;
    else if (t.source_usecs)
      ms += *t.source_usecs / 1000;
  } else if (t.ssboe) {
    ms = std::int64_t(*t.ssboe) * 1000 + (t.usecs ? *t.usecs / 1000 : 0);
  } else {
    return std::nullopt;
  }
  RthTrade out;
  out.tMs = ms;
  out.price = *t.price;
  // A missing or negative size becomes 0 and the trade is still kept, as is one whose aggressor is
  // neither 1 nor 2.
  out.size = t.size && *t.size > 0 ? std::uint32_t(*t.size) : 0;
  out.s = t.aggressor == 1 ? 1 : t.aggressor == 2 ? -1 : 0;
  return out;
}

// An empty optional means the time limit passed, an Error means the request itself failed, and an
// Answer may still carry a refusal. run_live fills its result in just these three ways.
LogoutOutcome logout_outcome(const std::optional<std::variant<Answer, rprotocol::Error>>& r) {
  using K = LogoutOutcome::Kind;
  if (!r) return {K::TimedOut, {}};
  if (auto* e = std::get_if<rprotocol::Error>(&*r)) return {K::NoAnswer, e->text};
  const auto& a = std::get<Answer>(*r);
  if (a.error) return {K::RithmicSaid, a.code_text().value_or(a.error->text)};
  return {K::Accepted, {}};
}

std::string logout_line(std::string_view plant, const LogoutOutcome& o) {
  std::string head = "Rithmic logout (" + std::string(plant) + "): ";
  switch (o.kind) {
    case LogoutOutcome::Kind::Accepted: return head + "accepted.";
    case LogoutOutcome::Kind::RithmicSaid: return head + "Rithmic said: " + o.text;
    case LogoutOutcome::Kind::NoAnswer: return head + "no answer: " + o.text;
    case LogoutOutcome::Kind::TimedOut: break;
  }
  return head + "timed out.";
}

// Requests every subscription that is neither active nor refused, one after another. A returned
// text means the connection is no longer usable and the caller should reconnect; a refusal of one
// symbol is only noted on its entry, and the rest go on.
asio::awaitable<std::optional<std::string>> subscribe_pending(rprotocol::Handle h, std::shared_ptr<Shared> sh,
                                                              milliseconds limit) {
  struct Item {
    std::size_t pos;
    std::string symbol, exchange;
  };
  std::vector<Item> list;
  {
    // The open entries are copied so that the mutex is not held across the co_await below. Results
    // are written back by position, so entries must not be reordered while a pass is running.
    std::lock_guard lock(sh->subs_mu);
    for (std::size_t i = 0; i < sh->subs.size(); ++i)
      if (!sh->subs[i].subscribed && !sh->subs[i].rejected)
        list.push_back({i, sh->subs[i].symbol, sh->subs[i].exchange});
  }
  auto mark = [&](std::size_t pos, std::optional<std::string> rejected) {
    std::lock_guard lock(sh->subs_mu);
    if (pos >= sh->subs.size()) return;
    sh->subs[pos].subscribed = !rejected;
    sh->subs[pos].rejected = std::move(rejected);
  };
  for (auto& it : list) {
    std::optional<Answer> a;
    try {
      a = co_await runtime::with_timeout(h.subscribe(it.symbol, it.exchange), limit);
    } catch (const Failure& f) {
      // Transient failures leave the entry unmarked, so the next connection tries it again. A
      // permanent one is marked, which keeps later passes on this connection from asking again.
      if (f.error().transient()) co_return f.error().text;
      mark(it.pos, f.error().text);
      continue;
    }
    if (!a) co_return "Subscribing " + it.symbol + " timed out.";
    if (a->error)
      mark(it.pos, a->code_text().value_or(a->error->text));
    else
      mark(it.pos, std::nullopt);
  }
  co_return std::nullopt;
}

namespace {

// Converts before locking, then takes the two mutexes one after the other and never both at once.
// Any trade message refreshes lastMsgMs, but unrouted counts only usable trades that match no
// subscription.
void route_trade(Shared& sh, const rprotocol::LastTrade& u, std::int64_t now) {
  auto t = convert_trade(u);
  bool routed = false;
  if (t) {
    std::lock_guard lock(sh.subs_mu);
    std::optional<std::string_view> ex;
    if (u.exchange) ex = *u.exchange;
    if (auto i = route_index(sh.subs, u.symbol ? std::string_view(*u.symbol) : std::string_view(), ex)) {
      auto& s = sh.subs[*i];
      ++s.trades;
      s.lastTradeMs = t->tMs;
      s.buffer.push_back(*t);
      routed = true;
    }
  }
  std::lock_guard lock(sh.status_mu);
  sh.status.lastMsgMs = now;
  if (t && !routed) ++sh.status.unrouted;
}

// Emit intervals are measured on the steady clock, so a change of the system time neither delays
// nor hurries them.
std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch()).count();
}

// The offset is in seconds east of UTC, for example 7200 for UTC+2, as login_id_line expects.
std::pair<std::time_t, long> local_now() {
  std::time_t at = std::time(nullptr);
  std::tm tm{};
  localtime_r(&at, &tm);
  return {at, tm.tm_gmtoff};
}

}  // namespace

// app is kept as a plain pointer and used until the end, so it must outlive the session. The login
// in pending is handed to cfg.save only once Rithmic has accepted it.
asio::awaitable<void> run_live(webview::AppHandle* app, Creds creds, std::shared_ptr<Shared> sh,
                               std::optional<rithmic_creds::StoredLogin> pending, LiveSettings cfg) {
  const Timing& T = cfg.timing;
  auto backoff = T.backoff_first;
  bool first = true;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto status = [&](auto&& f) { sh->with_status(f); };

  for (;;) {
    // Every round that ended in a failure has already dropped its connection, so a stop seen here
    // needs no logout.
    if (sh->stop) {
      status([](SessionStatus& s) { s.running = false; });
      co_return;
    }
    if (!first) {
      // The pause doubles after each use up to the cap: starting at 1 s with a cap of 5 s, it runs
      // 1, 2, 4, 5, 5. The very first round skips it.
      timer.expires_after(backoff);
      co_await timer.async_wait(asio::use_awaitable);
      backoff = std::min(backoff * 2, T.backoff_cap);
      status([](SessionStatus& s) { ++s.reconnects; });
    }
    first = false;
    sh->set_ticker(std::nullopt);
    {
      // Subscriptions belong to a connection, so a new one starts with all marks cleared, and
      // refused symbols get another chance. The full pass after login covers whatever the pending
      // flag was announcing, so the flag is cleared too.
      std::lock_guard lock(sh->subs_mu);
      sh->pending.exchange(false);
      for (auto& s : sh->subs) {
        s.subscribed = false;
        s.rejected.reset();
      }
    }
    auto built = build_config(creds, cfg.extra_ca_file);
    // The inputs do not change between rounds, so trying again would fail in the same way and the
    // session ends.
    if (auto* err = std::get_if<std::string>(&built)) {
      status([&](SessionStatus& s) {
        s.running = s.connected = false;
        s.lastError = *err;
      });
      co_return;
    }
    auto config = std::get<rprotocol::Config>(std::move(built));
    config.connect_timeout = T.connect;

    // The limit covers the whole of opening: name lookup, TCP, TLS and the WebSocket upgrade.
    std::unique_ptr<rprotocol::Connection> conn;
    std::optional<std::string> connect_failed;
    try {
      auto opened =
          co_await runtime::with_timeout(rprotocol::Connection::connect(config, rprotocol::Plant::Ticker), T.connect);
      if (opened)
        conn = std::move(*opened);
      else
        connect_failed = "Connecting to " + creds.url + " timed out.";
    } catch (const Failure& f) {
      // The connection's own limit and the outer one are equal and either may run out first; both
      // are shown with the same text.
      connect_failed = f.error().kind == rprotocol::ErrorKind::RequestTimedOut
                           ? "Connecting to " + creds.url + " timed out."
                           : f.error().text;
    }
    if (connect_failed) {
      status([&](SessionStatus& s) {
        s.lastError = *connect_failed;
        s.connected = false;
      });
      continue;
    }
    auto h = conn->handle();
    status([](SessionStatus& s) {
      s.connected = true;
      s.loggedIn = false;
    });
    // Trades are converted, routed and, when the time has come, emitted where they are read,
    // without a hop to this task; everything else comes through the update channel.
    auto last_emit = std::make_shared<std::atomic<std::int64_t>>(steady_ns());
    auto emit_every_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(T.emit_every).count();
    // Answering true takes the update out of the normal path; answering false leaves it to the
    // receive loop, which is how trades carrying an error reach the handling there. The tap holds
    // its own reference to the shared state.
    conn->set_tap([sh, app, wall = cfg.wall_ms, last_emit, emit_every_ns](const rprotocol::Update& u) {
      if (u.kind != rprotocol::UpdateKind::LastTrade || u.error) return false;
      route_trade(*sh, u.trade, wall());
      auto now = steady_ns();
      if (now - last_emit->load() >= emit_every_ns) {
        last_emit->store(now);
        flush_all(*app, *sh);
      }
      return true;
    });

    // Login.
    std::optional<Answer> ans;
    std::optional<rprotocol::Error> failed;
    try {
      ans = co_await runtime::with_timeout(h.login(), T.login);
    } catch (const Failure& f) {
      failed = f.error();
    }
    // Login can fail in three ways: a thrown failure, no answer in time, or an answer with an
    // error. Only a permanent failure or error ends the session; a timeout and transient trouble
    // lead to another round.
    if (failed || !ans || ans->error) {
      h.abort();
      bool ends = false;
      std::string text;
      if (failed) {
        ends = !failed->transient();
        text = ends ? login_rejected_text(*failed) : failed->text;
      } else if (!ans) {
        text = "Rithmic login timed out.";
      } else {
        std::string said = ans->code_text().value_or(ans->error->text);
        ends = !ans->error->transient();
        text = ends ? "Rithmic rejected the login: " + said : said;
      }
      status([&](SessionStatus& s) {
        s.connected = false;
        s.lastError = text;
        if (ends) s.running = false;
      });
      if (ends) co_return;
      continue;
    }
    status([&](SessionStatus& s) {
      s.loggedIn = true;
      s.lastError.reset();
      s.lastMsgMs = cfg.wall_ms();
      if (ans->is_login_response) {
        s.fcmId = ans->fcm_id;
        s.ibId = ans->ib_id;
      }
    });
    {
      auto [at, off] = local_now();
      std::fprintf(stderr, "%s\n", login_id_line("ticker", ans->unique_user_id, at, off).c_str());
      std::fflush(stderr);
    }
    // From here on the commands can use the connection. Each way out of the receive loop, and a
    // failed first subscription pass, withdraws the handle again.
    sh->set_ticker(h);
    if (pending) {
      // Taken out and reset so that later reconnects do not save again. loginSaved is true only
      // when a save function exists and reports no failure.
      auto login = std::move(*pending);
      pending.reset();
      bool saved = cfg.save && !cfg.save(login);
      status([&](SessionStatus& s) { s.loginSaved = saved; });
    }
    // The reset comes right after the accepted login, so even a failure while subscribing starts
    // again with the shortest pause.
    backoff = T.backoff_first;

    if (auto err = co_await subscribe_pending(h, sh, T.subscribe)) {
      sh->set_ticker(std::nullopt);
      h.abort();
      status([&](SessionStatus& s) {
        s.lastError = *err;
        s.connected = s.loggedIn = false;
      });
      continue;
    }

    // Receive loop.
    enum class Exit { None, Failure, Forced, Stop } exit = Exit::None;
    std::string why;
    last_emit->store(steady_ns());
    while (exit == Exit::None) {
      if (sh->stop) {
        exit = Exit::Stop;
        break;
      }
      // The flag is cleared before the pass, not after it, so a request arriving during the pass
      // sets it again and is picked up in the next turn.
      if (sh->pending.exchange(false))
        if (auto err = co_await subscribe_pending(h, sh, T.subscribe)) {
          exit = Exit::Failure;
          why = *err;
          break;
        }
      auto r = co_await conn->next(T.receive_wait);
      // No result means receive_wait passed quietly. The buffers are emitted, and the loop comes
      // round to look at stop and pending, which on a silent connection would otherwise go
      // unnoticed.
      if (!r) {
        flush_all(*app, *sh);
        last_emit->store(steady_ns());
        continue;
      }
      std::int64_t now = cfg.wall_ms();
      bool may_flush = false;
      if (r->kind == rprotocol::Received::Kind::Lagged) {
        // Skipped updates are only counted; the connection itself is still good.
        status([&](SessionStatus& s) { s.lagged += r->skipped; });
      } else if (r->kind == rprotocol::Received::Kind::Closed) {
        exit = Exit::Failure;
        why = "The Rithmic connection closed.";
      } else {
        auto& u = r->update;
        using UK = rprotocol::UpdateKind;
        // These two kinds are tested before u.error so that they always lead to a reconnect with
        // their own text, whatever error they carry.
        if (u.kind == UK::ConnectionError) {
          exit = Exit::Failure;
          why = "The Rithmic connection dropped.";
        } else if (u.kind == UK::HeartbeatTimeout) {
          exit = Exit::Failure;
          why = "Rithmic stopped answering heartbeats.";
        } else if (u.error) {
          if (u.error->transient()) {
            exit = Exit::Failure;
            why = u.error->text;
          } else {
            // A permanent error concerns one request and not the connection, so it is shown in the
            // status while the session goes on.
            status([&](SessionStatus& s) {
              s.lastMsgMs = now;
              s.lastError = u.error->text;
            });
          }
        } else if (u.kind == UK::ForcedLogout) {
          exit = Exit::Forced;
        } else if (u.kind == UK::LastTrade) {
          // The tap already takes trades without an error, so this handles one that came through
          // the channel instead.
          route_trade(*sh, u.trade, now);
          may_flush = true;
        } else if (u.kind == UK::Reject) {
          // The second entry is preferred when there is one: a list of "7" and "bad symbol" shows
          // "Rithmic: bad symbol", and a lone "7" shows "Rithmic: 7".
          std::string text = u.rp_code.size() >= 2 ? "Rithmic: " + u.rp_code[1]
                             : !u.rp_code.empty()  ? "Rithmic: " + u.rp_code[0]
                                                   : std::string("Rithmic rejected a request.");
          status([&](SessionStatus& s) {
            s.lastMsgMs = now;
            s.lastError = text;
          });
          may_flush = true;
        } else {
          status([&](SessionStatus& s) { s.lastMsgMs = now; });
          may_flush = true;
        }
      }
      if (may_flush && steady_ns() - last_emit->load() >= emit_every_ns) {
        flush_all(*app, *sh);
        last_emit->store(steady_ns());
      }
    }

    // The tap is removed before the last flush, so that this flush emits what is still buffered
    // before the connection is given up.
    conn->set_tap(nullptr);
    flush_all(*app, *sh);
    sh->set_ticker(std::nullopt);
    if (exit == Exit::Failure) {
      h.abort();
      status([&](SessionStatus& s) {
        s.connected = s.loggedIn = false;
        s.lastError = why;
      });
      continue;
    }
    // A forced logout is final: reconnecting could start a contest with whatever ended the
    // session, so the loop is left and forcedLogout is set.
    if (exit == Exit::Forced) {
      h.abort();
      status([](SessionStatus& s) {
        s.running = s.connected = s.loggedIn = false;
        s.forcedLogout = true;
        s.lastError = std::string(kForcedLogoutText);
      });
      co_return;
    }
    // Only a requested stop gets this far. The logout must be sent before abort drops the
    // connection, and result stays empty if no answer comes in time, which logout_outcome reports
    // as a timeout.
    std::optional<std::variant<Answer, rprotocol::Error>> result;
    try {
      if (auto a = co_await runtime::with_timeout(h.logout(), T.logout)) result = std::move(*a);
    } catch (const Failure& f) {
      result = f.error();
    }
    std::fprintf(stderr, "%s\n", logout_line("ticker", logout_outcome(result)).c_str());
    std::fflush(stderr);
    h.abort();
    status([](SessionStatus& s) { s.loggedIn = s.running = s.connected = false; });
    co_return;
  }
}

}  // namespace rithmic_live
