#pragma once
// Owners of live subscriptions, shared by the connectors that hold them: an owner is a window
// label, or a label, "/" and a chart instance's label. Releasing a name releases the owner that
// equals it and the owners of its charts, never another window whose label merely starts alike.
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

inline bool owned_by(const std::string& owner, std::string_view name) {
  if (name.empty()) return false;
  return owner == name ||
         (owner.size() >= name.size() + 2 && owner.compare(0, name.size(), name) == 0 && owner[name.size()] == '/');
}

/// Clears every owner of `subs` (entries with an optional text `owner`) that `name` releases;
/// answers how many it cleared.
template <class Subs>
std::uint64_t release_owned(Subs& subs, std::string_view name) {
  std::uint64_t n = 0;
  for (auto& s : subs)
    if (s.owner && owned_by(*s.owner, name)) {
      s.owner.reset();
      ++n;
    }
  return n;
}

}  // namespace runtime
