/*
 * Checks the embedded table against what the page needs. The index is reachable at "/", and the
 * table holds one script and one style sheet with their MIME types, unique paths and non-empty
 * data. Every src and href in the index must resolve through Find, and the icon's PNG header must
 * say 512 by 512. The tests also show that Find matches paths exactly, with no query stripping or
 * normalisation.
 */
#include "page_assets/page_assets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Values of every `attr="..."` in an HTML text.
std::vector<std::string> AttributeValues(std::string_view html, std::string_view attr) {
  std::vector<std::string> out;
  // The leading space keeps an attribute such as data-src= from matching "src"; an unterminated
  // value ends the scan.
  const std::string key = " " + std::string(attr) + "=\"";
  for (size_t at = html.find(key); at != std::string_view::npos; at = html.find(key, at + 1)) {
    const size_t start = at + key.size();
    const size_t end = html.find('"', start);
    if (end == std::string_view::npos) break;
    out.emplace_back(html.substr(start, end - start));
  }
  return out;
}

uint32_t BigEndian32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  // Reads four bytes, most significant first; the cast to unsigned char keeps bytes above 127 from
  // sign-extending.
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(PageAssets, IndexIsServedAtRootWithTheDocumentTitle) {
  const page_assets::Asset* root = page_assets::Find("/");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, page_assets::Find("/index.html"));
  EXPECT_EQ(root->path, "/index.html");
  EXPECT_EQ(root->mime, "text/html; charset=utf-8");
  EXPECT_NE(root->data.find("<title>Tarvex 产品下载器</title>"), std::string_view::npos);
}

TEST(PageAssets, OneScriptOneStyleSheetAndEveryReferenceResolves) {
  const page_assets::Asset* index = page_assets::Find("/");
  ASSERT_NE(index, nullptr);
  int scripts = 0, styles = 0;
  std::set<std::string_view> paths;
  for (const page_assets::Asset& a : page_assets::All()) {
    EXPECT_TRUE(a.path.starts_with("/")) << a.path;
    EXPECT_TRUE(paths.insert(a.path).second) << "duplicate " << a.path;
    EXPECT_FALSE(a.data.empty()) << a.path;
    if (a.path.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(a.mime, "text/javascript; charset=utf-8");
    }
    if (a.path.ends_with(".css")) {
      ++styles;
      EXPECT_EQ(a.mime, "text/css; charset=utf-8");
    }
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);

  std::vector<std::string> refs = AttributeValues(index->data, "src");
  for (const std::string& href : AttributeValues(index->data, "href")) refs.push_back(href);
  EXPECT_GE(refs.size(), 3u);  // script, style sheet, icon
  for (const std::string& ref : refs) {
    EXPECT_NE(page_assets::Find(ref), nullptr) << ref;
  }
}

TEST(PageAssets, AppIconIsA512PixelSquarePng) {
  const std::string_view png = page_assets::AppIconPng();
  ASSERT_GE(png.size(), 24u);
  // An 8-byte PNG signature comes first, then the IHDR chunk's length and type, so the width sits
  // at offset 16 and the height at offset 20.
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian32(png, 16), 512u);
  EXPECT_EQ(BigEndian32(png, 20), 512u);
  const page_assets::Asset* icon = page_assets::Find("/appicon.png");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->mime, "image/png");
  // Same pointer: AppIconPng hands out the table's own bytes.
  EXPECT_EQ(icon->data.data(), png.data());
}

TEST(PageAssets, UnknownPathsAreNotFound) {
  // Find compares exactly, so relative, query-bearing, dotted and double-slash forms all miss.
  for (std::string_view path : {"", "index.html", "/index.html?x=1", "/nope", "/assets/", "/../index.html", "//"}) {
    EXPECT_EQ(page_assets::Find(path), nullptr) << path;
  }
}

}  // namespace
