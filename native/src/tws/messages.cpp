/*
 * Turns requests into TWS frames and received payloads into inbox items. The encoders append
 * fields to a Writer in the exact order the server reads them, sending an unset value as an empty
 * field so that later ones keep their places. decode() goes the other way: it reads the message
 * id, then walks that message's fields with one Reader, so a read too many or too few shifts
 * everything after it. Fields that come or go with the server version are gated by `sv`, and no
 * state is kept between calls.
 */
#include "tws/messages.hpp"

#include <algorithm>
#include <cstdio>

#include "tws/timezone.hpp"

namespace tws {
namespace {

// Writes the twelve contract fields that four requests share in this order. include_expired is
// left to the callers, because the market data request does not send it.
void add_contract(Writer& w, const Contract& c) {
  w.add(c.con_id)
      .add(c.symbol)
      .add(c.sec_type)
      .add(c.last_trade_date_or_contract_month)
      .add(c.strike)
      .add(c.right)
      .add(c.multiplier)
      .add(c.exchange)
      .add(c.primary_exchange)
      .add(c.currency)
      .add(c.local_symbol)
      .add(c.trading_class);
}

// False for an empty text, so a missing time is not taken for a number.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A bar is at least eight fields, each at least its terminating NUL.
constexpr std::size_t kMinBarBytes = 8;

// Reads one bar of a history batch. kHistoricalDataUpdate orders its fields differently (count
// first, close before high and low), so it cannot use this.
Bar read_bar(Reader& r, int sv) {
  Bar b;
  b.time = parse_bar_time(r.text());
  b.open = r.number();
  b.high = r.number();
  b.low = r.number();
  b.close = r.number();
  b.volume = r.number();
  b.wap = r.number();
  // Left unread on an older server, this field would end up in count and shift every bar after it.
  if (sv < kSvSyntRealtimeBars) r.skip();  // has-gaps
  b.count = r.integer();
  return b;
}

}  // namespace

// Codes that inform without ending the request: decode() turns 2104 into an OtherTick, while 200
// becomes a Failure.
bool is_notice(int code) {
  return (code >= 2100 && code <= 2199) || code == 10167 || code == 10090 || code == 399;
}

// The remainders hold the text to six digits, so 2025 and 3 give "202503". They do not check that
// the month exists.
FuturesBuilder& FuturesBuilder::contract_month(unsigned year, unsigned month) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u%02u", year % 10000, month % 100);
  c_.last_trade_date_or_contract_month = buf;
  return *this;
}

std::string encode_start_api(int client_id) {
  return Writer().add(out::kStartApi).add(2).add(client_id).add("").finish();
}

std::string encode_historical_data(int sv, int req_id, const HistoryRequest& r) {
  Writer w;
  w.add(out::kReqHistoricalData);
  // Older servers expect one more field ahead of the request id.
  if (sv < kSvSyntRealtimeBars) w.add(6);
  w.add(req_id);
  add_contract(w, r.contract);
  w.add(r.contract.include_expired);
  w.add(r.end ? end_date_text(*r.end) : std::string());
  w.add(r.bar_size).add(r.duration).add(r.regular_hours_only ? 1 : 0).add(r.what_to_show);
  w.add(2);  // dates as epoch seconds
  // Older servers have no such field and would take it for the chart options, so for them
  // keep_up_to_date is not sent.
  if (sv >= kSvSyntRealtimeBars) w.add(r.keep_up_to_date);
  w.add("");  // chart options
  return w.finish();
}

std::string encode_cancel_historical_data(int req_id) {
  return Writer().add(out::kCancelHistoricalData).add(1).add(req_id).finish();
}

std::string encode_mkt_data(int sv, int req_id, const Contract& c, std::string_view generic, bool snapshot,
                            bool regulatory) {
  Writer w;
  w.add(out::kReqMktData).add(11).add(req_id);
  add_contract(w, c);
  w.add(false);  // no delta-neutral contract
  w.add(generic).add(snapshot);
  if (sv >= kSvSmartComponents) w.add(regulatory);
  w.add("");  // market data options
  return w.finish();
}

std::string encode_cancel_mkt_data(int req_id) {
  return Writer().add(out::kCancelMktData).add(2).add(req_id).finish();
}

std::string encode_head_timestamp(int req_id, const Contract& c, std::string_view what, bool rth) {
  Writer w;
  w.add(out::kReqHeadTimestamp).add(req_id);
  add_contract(w, c);
  w.add(c.include_expired).add(rth ? 1 : 0).add(what).add(2);
  return w.finish();
}

std::string encode_cancel_head_timestamp(int req_id) {
  return Writer().add(out::kCancelHeadTimestamp).add(req_id).finish();
}

std::string encode_contract_details(int req_id, const Contract& c) {
  Writer w;
  w.add(out::kReqContractData).add(8).add(req_id);
  add_contract(w, c);
  w.add(c.include_expired).add("").add("");  // security id type and id
  return w.finish();
}

std::string end_date_text(std::int64_t seconds) {
  // Rounds down, not towards zero, so the second of day stays in 0 to 86399 before 1970 too: -1
  // gives day -1 and second 86399, which is 19691231 23:59:59.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t sod = seconds - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld%02u%02u %02lld:%02lld:%02lld UTC", static_cast<long long>(y), m, d,
                static_cast<long long>(sod / 3600), static_cast<long long>(sod / 60 % 60),
                static_cast<long long>(sod % 60));
  return buf;
}

BarTime parse_bar_time(std::string_view s) {
  BarTime t;
  // The date test must come before the epoch test, since a date is all digits too: "20240102"
  // would otherwise be an instant in August 1970.
  if (s.size() == 8 && all_digits(s)) {
    int y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
    unsigned m = unsigned((s[4] - '0') * 10 + (s[5] - '0')), d = unsigned((s[6] - '0') * 10 + (s[7] - '0'));
    t.date_only = true;
    t.days = static_cast<std::int32_t>(days_from_civil(y, m, d));
    return t;
  }
  if (all_digits(s)) {
    t.seconds = parse_int(s);
    return t;
  }
  if (auto z = parse_tws_time(s)) t.seconds = z->seconds;
  return t;
}

std::string error_text(int code, std::string_view message) {
  return "TWS error " + std::to_string(code) + ": " + std::string(message);
}

// Fills msg_id in every case and the rest as far as the message has it. A message with no request
// id leaves req_id at -1.
Decoded decode(std::string_view payload, int sv) {
  Reader r(payload);
  Decoded out;
  out.msg_id = r.integer();
  switch (out.msg_id) {
    case in::kTickPrice: {
      int version = r.integer();
      out.req_id = r.integer();
      int type = r.integer();
      double price = r.number();
      // Kept as text to tell a missing size from a size of zero: an empty one yields a PriceTick,
      // "0" a PriceSizeTick.
      std::string_view size = version >= 2 && r.more() ? r.text() : std::string_view();
      if (type == tick::kLast || type == tick::kDelayedLast) {
        if (size.empty())
          out.item = PriceTick{type, price};
        else
          out.item = PriceSizeTick{type, price, parse_number(size)};
      } else {
        out.item = OtherTick{};
      }
      break;
    }
    case in::kTickSize: {
      r.skip();
      out.req_id = r.integer();
      int type = r.integer();
      out.item = SizeTick{type, r.number()};
      break;
    }
    case in::kTickGeneric:
    case in::kTickString:
    case in::kTickSnapshotEnd:
    case in::kMarketDataType:
      r.skip();
      out.req_id = r.integer();
      out.item = OtherTick{};
      break;
    // Unlike the four messages above, this one has no field ahead of the request id.
    case in::kTickReqParams:
      out.req_id = r.integer();
      out.item = OtherTick{};
      break;
    case in::kError: {
      r.skip();
      out.req_id = r.integer();
      out.error_code = r.integer();
      out.error_text = std::string(r.text());
      // A negative id means the error belongs to no request: there is no item, and the caller has
      // only error_code and error_text to go by.
      if (out.req_id >= 0) {
        if (is_notice(out.error_code))
          out.item = OtherTick{};
        else
          out.item = Failure{out.error_code, error_text(out.error_code, out.error_text)};
      }
      break;
    }
    case in::kHistoricalData: {
      if (sv < kSvSyntRealtimeBars) r.skip();
      out.req_id = r.integer();
      r.skip(2);  // start and end of the span
      // A count of zero or less gives an empty batch, and HistoryEnd still follows it.
      int n = r.integer();
      HistoryBatch batch;
      // The count is the peer's word: room is taken only for the bars the frame can still hold.
      if (n > 0) batch.bars.reserve(std::min<std::size_t>(static_cast<std::size_t>(n), r.remaining() / kMinBarBytes));
      for (int i = 0; i < n; ++i) batch.bars.push_back(read_bar(r, sv));
      out.item = std::move(batch);
      // One payload carries both the bars and the end, so the end travels in `then` and must be
      // delivered after `item`.
      out.then = HistoryEnd{};
      break;
    }
    case in::kHistoricalDataUpdate: {
      out.req_id = r.integer();
      Bar b;
      b.count = r.integer();
      b.time = parse_bar_time(r.text());
      b.open = r.number();
      b.close = r.number();
      b.high = r.number();
      b.low = r.number();
      b.wap = r.number();
      b.volume = r.number();
      out.item = BarUpdate{b};
      break;
    }
    case in::kHeadTimestamp: {
      out.req_id = r.integer();
      auto t = parse_bar_time(r.text());
      // A date alone becomes midnight UTC: day 19724 gives 1704153600. The widening comes before
      // the product, which would overflow 32 bits from 2038 on.
      out.item = HeadTimestamp{t.date_only ? std::int64_t(t.days) * 86400 : t.seconds};
      break;
    }
    case in::kContractData: {
      int version = r.integer();
      // Earlier message versions carry no request id, so req_id stays -1.
      if (version >= 3) out.req_id = r.integer();
      ContractDetails d;
      auto& c = d.contract;
      c.symbol = r.text();
      c.sec_type = r.text();
      std::string_view last = r.text();
      // Keeps the date and drops a time or zone behind it: "20250321 08:30:00 US/Central" becomes
      // "20250321". With no separator the whole text stays.
      c.last_trade_date_or_contract_month = last.substr(0, last.find_first_of(" -"));
      c.strike = r.number();
      c.right = r.text();
      c.exchange = r.text();
      c.currency = r.text();
      c.local_symbol = r.text();
      d.market_name = r.text();
      c.trading_class = r.text();
      c.con_id = r.int64();
      r.skip();  // min tick
      // From here on two gates apply: `version` is the message's own number, `sv` the server's.
      // Even unused fields must be skipped to reach the later ones.
      if (sv >= kSvMdSizeMultiplier) r.skip();
      c.multiplier = r.text();
      r.skip(3);  // order types, valid exchanges, price magnifier
      if (version >= 4) r.skip();
      if (version >= 5) {
        r.skip();  // long name
        c.primary_exchange = r.text();
      }
      if (version >= 6) {
        d.contract_month = r.text();
        r.skip(3);
        d.time_zone_id = r.text();
        r.skip(2);
      }
      // These fields stand ahead of the version 7 pairs in the payload, so the checks follow field
      // order, not version order.
      if (version >= 8) r.skip(2);
      if (version >= 7) {
        int n = r.integer();
        // Pairs the peer counts; more fields than the payload holds fail as a short message.
        if (n > 0) r.skip(static_cast<int>(std::min<std::size_t>(2 * std::size_t(n), r.remaining() + 1)));
      }
      if (sv >= kSvAggGroup) r.skip();
      if (sv >= kSvUnderlyingInfo) r.skip(2);
      if (sv >= kSvMarketRules) r.skip();
      if (sv >= kSvRealExpirationDate) r.skip();
      out.item = DetailsItem{std::move(d)};
      break;
    }
    case in::kContractDataEnd:
      r.skip();
      out.req_id = r.integer();
      out.item = DetailsEnd{};
      break;
    // kNextValidId and kManagedAccounts end here too: the caller gets msg_id and no item.
    default: break;
  }
  return out;
}

}  // namespace tws
