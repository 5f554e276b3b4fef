#pragma once
// The page's files compiled into the program: Brotli-compressed bytes keyed by their path from the
// page root ("/index.html", "/assets/index-abc.js"). Served to every window from memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace webview {

struct Asset {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;  // uncompressed
};

class AssetTable {
 public:
  AssetTable() = default;
  /// `assets` sorted by path.
  explicit AssetTable(std::vector<Asset> assets, std::vector<std::string> csp_hashes = {})
      : assets_(std::move(assets)), csp_hashes_(std::move(csp_hashes)) {}

  const Asset* find(std::string_view path) const;
  std::size_t size() const { return assets_.size(); }
  const std::vector<Asset>& all() const { return assets_; }
  /// 'sha256-...' sources of the shell's own injected scripts, for script-src.
  const std::vector<std::string>& csp_hashes() const { return csp_hashes_; }

 private:
  std::vector<Asset> assets_;
  std::vector<std::string> csp_hashes_;
};

/// The file's bytes; nothing when the stored data is damaged.
std::optional<std::string> decompress(const Asset& asset);

/// The Content-Type for a path, by its extension ("application/octet-stream" when unknown).
std::string_view mime_type(std::string_view path);

}  // namespace webview
