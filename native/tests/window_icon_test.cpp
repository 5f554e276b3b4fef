#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "fake_app.hpp"
#include "shell/embedded.hpp"
#include "webview/assets.hpp"
#include "webview/window_icon.hpp"

namespace {

bool is_png(const std::optional<std::string>& bytes) {
  return bytes && bytes->starts_with("\x89PNG\r\n\x1a\n");
}

// Every image the page names is in the table it is served from, so none shows as a broken image.
TEST(EmbeddedPage, ImageAssetsThePageNamesAreServed) {
  const auto& table = embedded::assets();
  for (const char* path : {"/favicon.png", "/bx-logo-mark-black.png", "/bx-logo-mark-white.png",
                           "/rithmic-pbo-dark.png", "/rithmic-pbo-white.png"}) {
    const auto* asset = table.find(path);
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_TRUE(is_png(webview::decompress(*asset))) << path;
    EXPECT_EQ(webview::mime_type(path), "image/png");
  }
  auto index = webview::decompress(*table.find("/index.html"));
  EXPECT_NE(index->find("<link rel=\"icon\" type=\"image/png\" href=\"./favicon.png\""), std::string::npos);
}

// The configuration's icons are all built in, and its PNGs become every window's icon.
TEST(WindowIcon, ConfiguredIconsDecodeAndBecomeTheDefault) {
  testing_support::FakeApp app;
  const auto& names = app.config().icons;
  ASSERT_EQ(names.size(), 5u);
  for (const auto& name : names) {
    const auto* asset = embedded::icons().find(name);
    ASSERT_NE(asset, nullptr) << name;
    EXPECT_TRUE(webview::decompress(*asset)) << name;
  }
  EXPECT_EQ(webview::set_default_window_icons(names, embedded::icons()), (std::vector<int>{32, 128, 256}));
  GList* set = gtk_window_get_default_icon_list();
  std::vector<int> heights;
  for (GList* i = set; i; i = i->next) heights.push_back(gdk_pixbuf_get_height(GDK_PIXBUF(i->data)));
  g_list_free(set);
  EXPECT_EQ(heights, (std::vector<int>{32, 128, 256}));

  // An icon that is missing or damaged is left out; with none, the default stays as it was.
  EXPECT_TRUE(webview::set_default_window_icons({"icons/none.png", "icons/icon.ico"}, embedded::icons()).empty());
  static const std::uint8_t junk[] = {1, 2, 3};
  webview::AssetTable damaged({{"icons/32x32.png", junk, 64}});
  EXPECT_TRUE(webview::set_default_window_icons({"icons/32x32.png"}, damaged).empty());
  set = gtk_window_get_default_icon_list();
  EXPECT_EQ(g_list_length(set), 3u);
  g_list_free(set);
}

}  // namespace
