/*
 * Table tests for the app-origin helpers: which addresses count as the launcher's own pages, which
 * may go to the browser, how URI paths become asset keys, and how extensions map to content types.
 */
#include "shell/gtk/app_origin.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(AppOrigin, OnlyTheLaunchersOwnPages) {
  // Each case pairs an address with the expected answer. The false cases vary one part at a time
  // around the accepted prefix: missing path, longer host, port, user part, other host, other
  // scheme.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"tarvex://app/", true},
      {"tarvex://app/index.html?x=1#y", true},
      {"TARVEX://APP/assets/index.js", true},
      {"tarvex://app", false},  // no path: not a page WebKit would report
      {"tarvex://app.evil/", false},
      {"tarvex://app:80/", false},
      {"tarvex://user@app/", false},
      {"tarvex://other/", false},
      {"https://app/", false},
      {"data:text/html,tarvex://app/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, want] : cases) EXPECT_EQ(IsAppURI(uri), want) << uri;
}

TEST(AppOrigin, OnlyWebAddressesLeaveForTheBrowser) {
  EXPECT_TRUE(IsExternalAddress("https://www.tarvex.example/docs"));
  EXPECT_TRUE(IsExternalAddress("HTTP://example.com"));
  for (const char* uri : {"data:text/html,x", "file:///etc/passwd", "javascript:alert(1)", "tarvex://app/",
                          "mailto:a@b", "httpx://a", "http:/a", ""}) {
    EXPECT_FALSE(IsExternalAddress(uri)) << uri;
  }
}

TEST(AssetPath, DecodesAndDropsQuery) {
  EXPECT_EQ(AssetPath("/"), "/");
  EXPECT_EQ(AssetPath("/assets/index.js?v=2"), "/assets/index.js");
  EXPECT_EQ(AssetPath("/app%69con.png#frag"), "/appicon.png");
  EXPECT_EQ(AssetPath("/a%2Fb"), "/a/b");  // decoded text is only a lookup key
  EXPECT_EQ(AssetPath("index.html"), "");
  EXPECT_EQ(AssetPath("/bad%zz"), "");
  // A "%" with fewer than two characters after it makes the whole path invalid.
  EXPECT_EQ(AssetPath("/cut%4"), "");
  EXPECT_EQ(AssetPath("/nul%00.js"), "");
}

TEST(MimeForPath, ByExtension) {
  EXPECT_EQ(MimeForPath("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(MimeForPath("/assets/index.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(MimeForPath("/assets/index.css"), "text/css; charset=utf-8");
  // Extensions are lowercased before the lookup, so ".PNG" matches.
  EXPECT_EQ(MimeForPath("/appicon.PNG"), "image/png");
  EXPECT_EQ(MimeForPath("/font.woff2"), "font/woff2");
  EXPECT_EQ(MimeForPath("/x.svg"), "image/svg+xml");
  EXPECT_EQ(MimeForPath("/LICENSE"), "application/octet-stream");
  // The last dot sits before the last slash, so it is not an extension.
  EXPECT_EQ(MimeForPath("/dir.js/file"), "application/octet-stream");
}

}  // namespace
}  // namespace shell
