/*
 * Checks that catalogue-derived ids and versions either land inside the cache folder or are
 * refused with the quoted-name text.
 */
#include "installpath/package_path.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace installpath {
namespace {

TEST(PackagePath, KeptInsideTheCacheOrRefused) {
  const std::string cache = "D:\\Tarvex\\Downloader\\cache";
  struct Case {
    std::string id, version, ext;
    std::string want;  // "" when refused
  } cases[] = {
      {"ios_center", "2.1.0", ".zip", "D:\\Tarvex\\Downloader\\cache\\ios_center-2.1.0.zip"},
      {"vendor/tool", "1.0", ".tar.xz", "D:\\Tarvex\\Downloader\\cache\\vendor\\tool-1.0.tar.xz"},
      {"a", "1/../2", ".zip", "D:\\Tarvex\\Downloader\\cache\\2.zip"},
      {"..\\..\\Windows\\evil", "1", ".exe", ""},
      {"../x", "1", ".zip", ""},  // "..\x-1.zip" is beside the cache, not in it
      {"x", "1\\..\\..\\..", ".zip", ""},
      {"C:\\Windows\\evil", "1", ".zip", ""},
      {"app", "1.0:stream", ".zip", ""},
  };
  // For "a" with version "1/../2", the name "a-1/../2.zip" resolves to "cache\2.zip". It is still
  // inside the cache, so it is accepted as it is.
  for (const auto& c : cases) {
    const std::string name = packageFileName(c.id, c.version, c.ext);
    auto got = packagePathInCache(cache, name);
    if (c.want.empty()) {
      // On refusal the text quotes the whole generated name, not just the id or version.
      ASSERT_FALSE(got) << name << " -> " << *got;
      EXPECT_EQ(got.error().text(), "illegal package file name: " + tx::Quote(name));
    } else {
      EXPECT_EQ(got.value_or("refused"), c.want) << name;
    }
  }
}

}  // namespace
}  // namespace installpath
