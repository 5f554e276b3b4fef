#pragma once
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "plugin_result.hpp"

namespace bx::plugins::testing {

// A fresh folder under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bx-plugins-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a plugin call and waits for its answer.
template <class F>
Outcome await(F&& call) {
  std::promise<Outcome> p;
  auto f = p.get_future();
  call([&p](Outcome o) { p.set_value(std::move(o)); });
  Outcome o = f.get();
  if (o.ok && !o.json_text.empty()) o.value = Json::parse(o.json_text);
  return o;
}

}  // namespace bx::plugins::testing
