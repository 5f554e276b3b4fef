// Trimming and upper-casing of the texts the page sends (symbols, exchanges, logins).
#include <cwctype>
#include <locale>

#include "rithmic_live/state.hpp"

namespace rithmic_live {

namespace {

bool is_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence at `i`; a broken one reads as its first byte.
char32_t decode(std::string_view s, std::size_t& i) {
  unsigned char b = s[i];
  // The number of continuation bytes, read from the lead byte: 0xC3 gives 1, 0xE2 gives 2, 0xF0
  // gives 3, and a stray continuation byte gives -1.
  int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (n <= 0 || i + n >= s.size()) {
    ++i;
    return b;
  }
  // Keeps the lead byte's payload bits. For E2 80 83, n is 2 and the mask 0x0f, so c goes 2, 0x80,
  // 0x2003.
  char32_t c = b & (0x3f >> n);
  for (int k = 1; k <= n; ++k) {
    unsigned char x = s[i + k];
    if ((x >> 6) != 2) {
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh next
      // time.
      ++i;
      return b;
    }
    c = (c << 6) | (x & 0x3f);
  }
  i += n + 1;
  return c;
}

void encode(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(char(0x80 | (c & 0x3f)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(char(0x80 | (c & 0x3f)));
  }
}

const std::ctype<wchar_t>* wide_ctype() {
  static const std::ctype<wchar_t>* f = []() -> const std::ctype<wchar_t>* {
    try {
      // Static, because the facet is valid only while a locale that holds it exists. Without this
      // locale the result is null and clean_text() leaves letters beyond ASCII as they are.
      static std::locale loc("C.UTF-8");
      return &std::use_facet<std::ctype<wchar_t>>(loc);
    } catch (const std::exception&) {
      return nullptr;
    }
  }();
  return f;
}

// The result is a view into `s`, empty when there is nothing but white space. White space between
// other characters is kept.
std::string_view trimmed_view(std::string_view s, std::vector<char32_t>* chars) {
  // Positions of the first and past-the-last characters that are not white space.
  std::size_t i = 0, first = std::string_view::npos, last = 0;
  while (i < s.size()) {
    std::size_t at = i;
    char32_t c = decode(s, i);
    if (!is_space(c)) {
      if (first == std::string_view::npos) first = at;
      // `i` already stands behind the character, so this is the past-the-end position even for a
      // multi-byte one.
      last = i;
    }
    if (chars) chars->push_back(c);
  }
  if (first == std::string_view::npos) return {};
  return s.substr(first, last - first);
}

}  // namespace

std::string trim(std::string_view s) {
  return std::string(trimmed_view(s, nullptr));
}

std::string clean_text(std::string_view s) {
  std::string_view t = trimmed_view(s, nullptr);
  std::string out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    unsigned char b = t[i];
    if (b < 0x80) {
      out.push_back(b >= 'a' && b <= 'z' ? char(b - 32) : char(b));
      ++i;
      continue;
    }
    char32_t c = decode(t, i);
    if (c == 0xDF) {  // sharp s has no one-letter capital
      out += "SS";
      continue;
    }
    // The facet maps one character to one character, which is why the sharp s is handled before
    // it.
    if (auto* f = wide_ctype()) c = char32_t(f->toupper(wchar_t(c)));
    encode(out, c);
  }
  return out;
}

}  // namespace rithmic_live
