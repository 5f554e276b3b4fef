#pragma once
// Shared state objects registered by type, exactly once each, before the first command arrives.
// They live until the process ends; lookups after start-up are read-only and need no lock.
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace webview {

class StateRegistry {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    auto [it, fresh] = items_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(value));
    if (!fresh) throw std::logic_error(std::string("state registered twice: ") + typeid(T).name());
    order_.push_back(std::type_index(typeid(T)));
  }

  template <class T>
  T& get() const {
    auto it = items_.find(std::type_index(typeid(T)));
    if (it == items_.end()) throw std::logic_error(std::string("state not registered: ") + typeid(T).name());
    return *static_cast<T*>(it->second.get());
  }

  template <class T>
  bool has() const {
    return items_.count(std::type_index(typeid(T))) != 0;
  }

  /// Registration order, for start-up checks.
  const std::vector<std::type_index>& order() const { return order_; }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> items_;
  std::vector<std::type_index> order_;
};

}  // namespace webview
