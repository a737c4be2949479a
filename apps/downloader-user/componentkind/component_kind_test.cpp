/*
 * Checks componentKind against a table of catalogue entries, one rule per row, and checks the
 * install-type helpers, with every comparison exact in letter case.
 */
#include "componentkind/component_kind.h"

#include <gtest/gtest.h>

#include "manifest/manifest.h"

namespace componentkind {
namespace {

// Category and install type default to empty, which matches none of the rules.
manifest::Component Entry(std::string id, std::string category = "", std::string type = "") {
  manifest::Component c;
  c.ID = std::move(id);
  c.Category = std::move(category);
  c.Install.Type = std::move(type);
  return c;
}

TEST(ComponentKind, FirstMatchingRuleDecides) {
  using K = ComponentKind;
  struct Case {
    manifest::Component c;
    K want;
  };
  // Rows pair each rule with a case that shows its precedence: the plugin category beats the disk
  // image id, and manual_link never overrides an id-based kind.
  const Case cases[] = {
      {Entry("lint", "plugin"), K::IdeaPlugin},
      {Entry("x_dev_plugin"), K::IdeaPlugin},
      {Entry("x_dev_plugin", "", "manual_link"), K::IdeaPlugin},
      {Entry("x_DEV_PLUGIN"), K::Archive},  // ids compare byte for byte
      {Entry("lint", "Plugin"), K::Archive},
      {Entry("ios_dev_image"), K::DiskImage},
      {Entry("ios_dev_image", "plugin"), K::IdeaPlugin},
      {Entry("tj-signed-ipa"), K::SignedIpa},
      {Entry("tj-signed-ipa", "", "manual_link"), K::SignedIpa},
      {Entry("setup", "", "manual_link"), K::ManualLink},
      {Entry("app", "", "unzip"), K::Archive},
      {Entry("app", "", "msi"), K::Archive},
      {Entry("app"), K::Archive},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(componentKind(tc.c), tc.want) << tc.c.ID << " " << tc.c.Category << " " << tc.c.Install.Type;
  }
  EXPECT_EQ(componentKindOfID("a_dev_plugin"), K::IdeaPlugin);
  EXPECT_EQ(componentKindOfID("ios_dev_image"), K::DiskImage);
  EXPECT_EQ(componentKindOfID("tj-signed-ipa"), K::SignedIpa);
  // The center's own id has no kind of its own; only its companions do.
  EXPECT_EQ(componentKindOfID("ios_center"), K::Archive);
}

TEST(ComponentKind, InstallTypes) {
  EXPECT_TRUE(copiedAsFile(Entry("tj-signed-ipa", "", "manual_link")));
  // Install types are compared with exact letter case.
  EXPECT_FALSE(copiedAsFile(Entry("a", "", "Manual_Link")));
  EXPECT_TRUE(plainExtraction(Entry("a")));
  EXPECT_TRUE(plainExtraction(Entry("a", "", "unzip")));
  EXPECT_FALSE(plainExtraction(Entry("a", "", "msi")));
  EXPECT_TRUE(isIosCenterCompanion("ios_dev_image"));
  EXPECT_TRUE(isIosCenterCompanion("tj-signed-ipa"));
  EXPECT_FALSE(isIosCenterCompanion("ios_center"));
}

}  // namespace
}  // namespace componentkind
