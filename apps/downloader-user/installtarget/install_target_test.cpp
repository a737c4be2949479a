#include "installtarget/install_target.h"

#include <gtest/gtest.h>

#include "manifest/manifest.h"
#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace installtarget {
namespace {

using Paths = std::vector<std::string>;
constexpr const char* kRoot = "D:\\Tarvex";

manifest::Component Entry(std::string id, std::string targetDir, std::string category = "") {
  manifest::Component c;
  c.ID = std::move(id);
  c.TargetDir = std::move(targetDir);
  c.Category = std::move(category);
  return c;
}

// Each kind's folders: what the installer writes into, the preview, and what a job shows.
TEST(InstallTarget, ByKind) {
  txtest::TempDrives d;
  const manifest::Component app = Entry("app", "Apps/app");
  const manifest::Component plugin = Entry("lint", "Plugins/lint", "plugin");
  const manifest::Component image = Entry("ios_dev_image", "DDI");

  EXPECT_EQ(*installDirs(kRoot, nullptr, app, {}), Paths{"D:\\Tarvex\\Apps\\app"});
  EXPECT_EQ(previewDirs(kRoot, nullptr, app), Paths{"D:\\Tarvex\\Apps\\app"});
  EXPECT_EQ(shownDir(kRoot, nullptr, app, {}), "D:\\Tarvex\\Apps\\app");

  // No IDEA yet: the installer cannot start, the job shows the preview.
  EXPECT_FALSE(installDirs(kRoot, nullptr, plugin, {}));
  const Paths pluginPreview{"C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IntelliJIdea*\\plugins"};
  EXPECT_EQ(previewDirs(kRoot, nullptr, plugin), pluginPreview);
  EXPECT_EQ(shownDir(kRoot, nullptr, plugin, {}), pluginPreview.front());
  // With an IDEA under the root its plugin folder serves (and is created).
  d.Write("D:\\Tarvex\\IDEA\\bin\\idea.sh", "");
  d.Write("D:\\Tarvex\\IDEA\\bin\\idea.properties", "idea.plugins.path=${idea.home.path}/p\n");
  EXPECT_EQ(*installDirs(kRoot, nullptr, plugin, {}), Paths{"D:\\Tarvex\\IDEA\\p"});
  EXPECT_EQ(shownDir(kRoot, nullptr, plugin, {}), "D:\\Tarvex\\IDEA\\p");
  EXPECT_TRUE(platform::IsDir("D:\\Tarvex\\IDEA\\p"));

  // The disk image: nothing found, then a chosen folder first.
  const Paths imagePreview{"D:\\Tarvex\\IosCenter\\bridgebin\\config\\DeveloperDiskImage",
                           "D:\\Tarvex\\IosCenter\\config\\DeveloperDiskImage"};
  EXPECT_EQ(previewDirs(kRoot, nullptr, image), imagePreview);
  EXPECT_EQ(shownDir(kRoot, nullptr, image, {}), imagePreview.front());
  d.Mkdir("D:\\Chosen\\DeveloperDiskImage");
  EXPECT_EQ(installDirs(kRoot, nullptr, image, {"D:\\Chosen\\DeveloperDiskImage"})->front(),
            "D:\\Chosen\\DeveloperDiskImage");
  EXPECT_EQ(shownDir(kRoot, nullptr, image, {"D:\\Chosen\\DeveloperDiskImage"}), "D:\\Chosen\\DeveloperDiskImage");
}

}  // namespace
}  // namespace installtarget
