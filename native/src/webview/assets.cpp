/*
 * Finds embedded page files by path, unpacks them and names their content type. find() yields the
 * table entry that decompress() expands, while mime_type() needs only the path. Nothing is cached,
 * so each decompress() call does the work again.
 */
#include "webview/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace webview {

const Asset* AssetTable::find(std::string_view path) const {
  // The binary search relies on the table's order by path. It yields the first entry not less than
  // `path`, hence the equality test below.
  auto it = std::lower_bound(assets_.begin(), assets_.end(), path,
                             [](const Asset& a, std::string_view p) { return a.path < p; });
  return it != assets_.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::string> decompress(const Asset& asset) {
  std::string out(asset.size, '\0');
  // Passed in as the buffer's capacity and overwritten with the number of bytes produced, so
  // output shorter than recorded is also rejected.
  size_t out_size = out.size();
  auto rc = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &out_size,
                                    reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.size) return std::nullopt;
  return out;
}

std::string_view mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".webp", "image/webp"},
  }};
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    // The extension keeps its dot and its case: "/assets/index-abc.js" gives ".js", while ".JS"
    // would match no row.
    auto ext = path.substr(dot);
    for (const auto& [e, t] : kTypes)
      if (e == ext) return t;
  }
  return "application/octet-stream";
}

}  // namespace webview
