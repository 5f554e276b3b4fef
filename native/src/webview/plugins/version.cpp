/*
 * Orders two version texts by semantic-version precedence. Each is parsed into three numbers and a
 * list of pre-release identifiers; the numbers decide first, then the presence of a pre-release,
 * then its identifiers from left to right. If either text fails to parse, there is no ordering.
 */
#include "version.hpp"

#include <array>
#include <charconv>
#include <vector>

namespace bx::plugins {
namespace {

struct Parsed {
  // The identifiers in pre are views into the caller's text and must not outlive it.
  std::array<unsigned long long, 3> core{};
  std::vector<std::string_view> pre;  // empty: a release
};

bool numeric(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<Parsed> parse(std::string_view v) {
  if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
  // Build metadata is cut before looking for a dash, so 1.2.3+a-b is a release, not a pre-release.
  if (auto plus = v.find('+'); plus != std::string_view::npos) v = v.substr(0, plus);
  Parsed p;
  std::string_view core = v;
  if (auto dash = v.find('-'); dash != std::string_view::npos) {
    core = v.substr(0, dash);
    std::string_view rest = v.substr(dash + 1);
    if (rest.empty()) return std::nullopt;
    while (true) {
      auto dot = rest.find('.');
      std::string_view id = rest.substr(0, dot);
      // Empty identifiers, as in 1.0.0-a..b, make the whole text invalid.
      if (id.empty()) return std::nullopt;
      p.pre.push_back(id);
      if (dot == std::string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
  }
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    std::string_view part = core.substr(0, dot);
    if (!numeric(part)) return std::nullopt;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), p.core[static_cast<size_t>(i)]);
    if (ec != std::errc()) return std::nullopt;
    if (i < 2) {
      if (dot == std::string_view::npos) return std::nullopt;
      core.remove_prefix(dot + 1);
    } else if (dot != std::string_view::npos) {
      return std::nullopt;
    }
  }
  return p;
}

int cmp_id(std::string_view a, std::string_view b) {
  const bool na = numeric(a), nb = numeric(b);
  if (na && nb) {
    // The longer number is the larger, so 9 sorts before 10 without conversion and no length can
    // overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (na != nb) return na ? -1 : 1;  // numeric identifiers sort first
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto pa = parse(a), pb = parse(b);
  if (!pa || !pb) return std::nullopt;
  for (size_t i = 0; i < 3; ++i)
    if (pa->core[i] != pb->core[i]) return pa->core[i] < pb->core[i] ? -1 : 1;
  if (pa->pre.empty() || pb->pre.empty()) {
    if (pa->pre.empty() && pb->pre.empty()) return 0;
    return pa->pre.empty() ? 1 : -1;  // a release follows its pre-releases
  }
  for (size_t i = 0; i < std::min(pa->pre.size(), pb->pre.size()); ++i)
    if (int c = cmp_id(pa->pre[i], pb->pre[i])) return c;
  // With all shared identifiers equal, the shorter list comes first: 1.0.0-rc before 1.0.0-rc.1.
  if (pa->pre.size() == pb->pre.size()) return 0;
  return pa->pre.size() < pb->pre.size() ? -1 : 1;
}

}  // namespace bx::plugins
