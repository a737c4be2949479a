/*
 * Checks the table's order and exact-id membership. It also checks that ios_center's bundle
 * follows kCompanions order and drops a companion once its URL is blank or it leaves the
 * catalogue.
 */
#include "productlist/product_list.h"

#include <gtest/gtest.h>

#include "manifest/manifest.h"

namespace productlist {
namespace {

TEST(ProductList, FiveProductsInPageOrder) {
  std::vector<std::string_view> ids;
  for (const auto& p : products) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string_view>{"ios_center", "corvyn_run", "harmony_center", "android_center",
                                                 "vc_lib_zip"}));
  EXPECT_TRUE(isListedProduct("vc_lib_zip"));
  EXPECT_FALSE(isListedProduct("idea_dev"));
  EXPECT_FALSE(isListedProduct("IOS_CENTER"));
  EXPECT_FALSE(isListedProduct(""));
}

manifest::Component withURL(std::string id, std::string url) {
  manifest::Component c;
  c.ID = std::move(id);
  c.URL = std::move(url);
  return c;
}

TEST(ProductBundle, CompanionsOnlyWhenOfferedWithAnAddress) {
  manifest::Manifest m;
  // Catalogue order does not decide the bundle order.
  m.Components = {withURL("tj-signed-ipa", "https://x/ipa.zip"), withURL("ios_dev_image", "https://x/img.zip"),
                  withURL("ios_center", "https://x/ios.zip")};
  using V = std::vector<std::string>;
  EXPECT_EQ(productBundle(m, "ios_center"), (V{"ios_center", "ios_dev_image", "tj-signed-ipa"}));
  EXPECT_EQ(productBundle(m, "ios_dev_image"), V{"ios_dev_image"});
  // The id itself is never looked up, so an unknown id bundles to just itself.
  EXPECT_EQ(productBundle(m, "not_in_catalogue"), V{"not_in_catalogue"});

  m.Components[1].URL = " \t ";
  EXPECT_EQ(productBundle(m, "ios_center"), (V{"ios_center", "tj-signed-ipa"}));
  // This erases tj-signed-ipa, and the image companion already has a blank URL, so no companion
  // remains.
  m.Components.erase(m.Components.begin());
  EXPECT_EQ(productBundle(m, "ios_center"), V{"ios_center"});
}

}  // namespace
}  // namespace productlist
