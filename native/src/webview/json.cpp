#include "webview/json.hpp"

#include <charconv>
#include <cstdint>
#include <string>

namespace webview {

std::string to_reply_text(const Json& value) {
  // Invalid UTF-8 in a text is replaced rather than failing the whole reply.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The arguments of most calls are plain: ASCII texts without escapes, numbers, arrays and
// objects. Those are read here with std::from_chars, several times faster than the library's
// own reader, whose number conversion dominates a call carrying hundreds of values. Anything
// else (an escape, a byte above ASCII, a number out of range, a malformed text) gives up, and
// the library reads the whole text instead, so every answer stays the library's.
class PlainReader {
 public:
  explicit PlainReader(std::string_view t) : p_(t.data()), end_(t.data() + t.size()) {}

  bool read(Json& out) {
    if (!value(out, 0)) return false;
    space();
    return p_ == end_;
  }

 private:
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r')) ++p_;
  }

  bool word(std::string_view w) {
    if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }

  bool text(std::string& out) {
    const char* start = ++p_;
    while (p_ < end_ && *p_ != '"') {
      const auto c = static_cast<unsigned char>(*p_);
      if (c < 0x20 || c >= 0x80 || c == '\\') return false;
      ++p_;
    }
    if (p_ == end_) return false;
    out.assign(start, p_++);
    return true;
  }

  bool number(Json& out) {
    const char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    bool real = false;
    if (p_ < end_ && *p_ == '.') {
      real = true;
      if (++p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      real = true;
      if (++p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (real) {
      double d;
      auto r = std::from_chars(start, p_, d);
      if (r.ec != std::errc() || r.ptr != p_) return false;
      out = d;
    } else if (*start == '-') {
      std::int64_t i;
      auto r = std::from_chars(start, p_, i);
      if (r.ec != std::errc() || r.ptr != p_) return false;
      out = i;
    } else {
      std::uint64_t u;
      auto r = std::from_chars(start, p_, u);
      if (r.ec != std::errc() || r.ptr != p_) return false;
      out = u;
    }
    return true;
  }

  bool value(Json& out, int depth) {
    space();
    if (p_ == end_ || depth > 200) return false;
    switch (*p_) {
      case '{': {
        ++p_;
        out = Json::object();
        space();
        if (p_ < end_ && *p_ == '}') return ++p_, true;
        for (;;) {
          space();
          std::string key;
          if (p_ == end_ || *p_ != '"' || !text(key)) return false;
          space();
          if (p_ == end_ || *p_++ != ':') return false;
          Json item;
          if (!value(item, depth + 1)) return false;
          out[key] = std::move(item);
          space();
          if (p_ == end_) return false;
          if (*p_ == '}') return ++p_, true;
          if (*p_++ != ',') return false;
        }
      }
      case '[': {
        ++p_;
        out = Json::array();
        space();
        if (p_ < end_ && *p_ == ']') return ++p_, true;
        for (;;) {
          Json item;
          if (!value(item, depth + 1)) return false;
          out.push_back(std::move(item));
          space();
          if (p_ == end_) return false;
          if (*p_ == ']') return ++p_, true;
          if (*p_++ != ',') return false;
        }
      }
      case '"': {
        std::string s;
        if (!text(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't': out = true; return word("true");
      case 'f': out = false; return word("false");
      case 'n': out = nullptr; return word("null");
      default: return number(out);
    }
  }

  const char* p_;
  const char* end_;
};

}  // namespace

Json parse_json(std::string_view text) {
  Json out;
  if (PlainReader(text).read(out)) return out;
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace webview
