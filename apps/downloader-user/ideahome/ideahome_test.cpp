/*
 * Tests the installation search and the plugin folder resolution on simulated drives, with paths
 * in Windows form. WithIdeaTarget builds a one-component catalogue so each test can set
 * target_dir. The cases cover the start-program and bin-plus-lib checks, search depth and order,
 * and the blank-target difference between search and preview. They also cover properties parsing,
 * variable expansion, product-info decoding and guessing, the APPDATA fallback, and creating the
 * plugin folder. Expected paths under C:\Users rely on the APPDATA value the test environment
 * provides.
 */
#include "ideahome/ideahome.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/platform_facts.h"
#include "testing/temp_drives.h"

namespace ideahome {
namespace {

constexpr const char* kRoot = "D:\\Tarvex";

manifest::Manifest WithIdeaTarget(std::string target) {
  manifest::Manifest m;
  manifest::Component c;
  // This ID is what ideaDirName looks up as the IDE component, so its target_dir takes effect.
  c.ID = "idea_dev";
  c.TargetDir = std::move(target);
  m.Components.push_back(c);
  return m;
}

TEST(IdeaHome, IsIDEAHome) {
  txtest::TempDrives d;
  d.Write("D:\\a\\bin\\idea.sh", "#!");
  d.Mkdir("D:\\b\\bin");
  d.Mkdir("D:\\b\\lib");
  d.Mkdir("D:\\c\\bin");
  d.Mkdir("D:\\e\\bin\\idea64.exe");  // a folder is no start program
  EXPECT_TRUE(isIDEAHome("D:\\a"));
  EXPECT_TRUE(isIDEAHome("D:\\b"));
  // A bin folder alone is not enough without lib or a start program.
  EXPECT_FALSE(isIDEAHome("D:\\c"));
  EXPECT_FALSE(isIDEAHome("D:\\e"));
  EXPECT_FALSE(isIDEAHome("D:\\none"));
}

TEST(IdeaHome, FindIDEAHome) {
  txtest::TempDrives d;
  d.Write("D:\\X\\zz\\bin\\idea", "");
  d.Write("D:\\X\\aa\\bin\\idea.bat", "");
  d.Write("D:\\X\\file.txt", "");
  d.Mkdir("D:\\Empty\\sub");
  // aa wins over zz because subfolders are tried in byte order; file.txt is skipped because it is
  // not a folder.
  EXPECT_EQ(findIDEAHome("D:\\X").value(), "D:\\X\\aa");
  EXPECT_EQ(findIDEAHome("D:\\Missing").error().text(), "D:\\Missing 不存在");
  // A file is reported as missing because findIDEAHome tests IsDir first.
  EXPECT_EQ(findIDEAHome("D:\\X\\file.txt").error().text(), "D:\\X\\file.txt 不存在");
  EXPECT_EQ(findIDEAHome("D:\\Empty").error().text(), "在 D:\\Empty 下未找到 bin/idea 可执行文件");
}

TEST(IdeaHome, HomeUnderSearchesTwoLevelsBelowEachBase) {
  txtest::TempDrives d;
  const manifest::Manifest m = WithIdeaTarget("tools/ide");
  EXPECT_EQ(ideaHomeUnder("", &m).error().text(), "请先设置安装目录");

  // Nothing anywhere: the text wraps the last inner failure (the root's last subfolder).
  d.Mkdir("D:\\Tarvex\\other");
  auto none = ideaHomeUnder(kRoot, &m);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(),
            "未找到 IDEA 安装目录（请先安装 IDEA 开发环境，或确认安装目录下已有 IDEA）：在 D:\\Tarvex\\other 下未找到 "
            "bin/idea 可执行文件");
  // The wrapping error keeps the inner failure as its cause.
  ASSERT_NE(none.error().cause(), nullptr);

  // Two levels below the root itself.
  d.Write("D:\\Tarvex\\Products\\IntelliJ\\bin\\idea64.exe", "");
  // Found two levels below the root, since the catalogue's tools\ide folder does not exist yet.
  EXPECT_EQ(ideaHomeUnder(kRoot, &m).value(), "D:\\Tarvex\\Products\\IntelliJ");
  // The catalogue's folder comes first, "/" read as "\".
  d.Write("D:\\Tarvex\\tools\\ide\\2024\\bin\\idea.exe", "");
  EXPECT_EQ(ideaHomeUnder(kRoot, &m).value(), "D:\\Tarvex\\tools\\ide\\2024");
  // Three levels below is too deep.
  d.Write("D:\\Deep\\a\\b\\c\\bin\\idea", "");
  EXPECT_FALSE(ideaHomeUnder("D:\\Deep", nullptr));
}

TEST(IdeaHome, BlankTargetDirMeansIDEAForSearchButNotForPreview) {
  txtest::TempDrives d;
  // Blank but not empty, so the trimmed test and the emptiness test give different answers.
  const manifest::Manifest m = WithIdeaTarget("  ");
  d.Write("D:\\Tarvex\\IDEA\\bin\\idea.sh", "");
  d.Write("D:\\Tarvex\\IDEA\\product-info.json", R"({"dataDirectoryName":"IntelliJIdea2024.1"})");
  EXPECT_EQ(ideaHomeUnder(kRoot, &m).value(), "D:\\Tarvex\\IDEA");
  // A null catalogue means the folder "IDEA", so the preview finds the home and uses its
  // dataDirectoryName.
  EXPECT_EQ(previewIDEAUserPluginsPath(kRoot, nullptr),
            "C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IntelliJIdea2024.1\\plugins");
  // The preview joins the blank name unchanged and finds nothing there.
  EXPECT_EQ(previewIDEAUserPluginsPath(kRoot, &m),
            "C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IntelliJIdea*\\plugins");
}

TEST(IdeaHome, PluginsPathFromProperties) {
  txtest::TempDrives d;
  const std::string home = "D:\\I";
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"plain", "idea.plugins.path=${idea.home.path}/custom-plugins\n", "D:\\I\\custom-plugins"},
      {"quoted, CRLF", "# c\r\n  idea.plugins.path = \"x\"\r\nidea.plugins.path=\"${idea.home.path}/q\"\r\n",
       "D:\\I\\q"},
      {"single quotes and blanks", "idea.plugins.path=  '\"E:/p/./x/../y'  \n", "E:\\p\\y"},
      {"blank around = ignored", "idea.plugins.path = E:\\p\n", ""},
      {"comment ignored", "#idea.plugins.path=E:\\p\n", ""},
      {"case-sensitive key", "IDEA.plugins.path=E:\\p\n", ""},
      {"later line wins, empty value keeps", "idea.plugins.path=E:\\a\nidea.plugins.path=E:\\b\nidea.plugins.path=\"\"\n",
       "E:\\b"},
      {"user home", "idea.plugins.path=${user.home}/.ideaplugins", "D:\\home\\.ideaplugins"},
      {"long line stops reading", "idea.plugins.path=E:\\a\n" + std::string(70000, 'x') + "\nidea.plugins.path=E:\\b\n",
       "E:\\a"},
  };
  // Each case overwrites the same properties file. In the CRLF case the first setting has spaces
  // around '=' and is skipped, so the quoted second one wins. Clean removes the ./ and .. in the
  // single-quote case. The 70000-byte line stops reading before the second setting.
  for (const auto& c : cases) {
    d.Write("D:\\I\\bin\\idea.properties", c.text);
    if (std::string(c.name) == "user home") {
      // Points the home variable at D:\home so ${user.home} expands there; the setting also stays
      // in place for later cases.
      platform::Setenv(txtest::kHomeVar, d.Host("D:\\home"));
    }
    EXPECT_EQ(pluginsPathFromIdeaProperties(home), c.want) << c.name;
  }
  // The macOS bundle's file is read when bin\idea.properties has no setting.
  d.Write("D:\\I\\bin\\idea.properties", "# nothing\n");
  d.Write("D:\\I\\Contents\\bin\\idea.properties", "idea.plugins.path=E:/mac\n");
  EXPECT_EQ(pluginsPathFromIdeaProperties(home), "E:\\mac");
}

TEST(IdeaHome, ExpandVarsOnePass) {
  txtest::TempDrives d;
  platform::Setenv(txtest::kHomeVar, d.Host("D:\\u"));
  // The home argument contains "${user.home}" literally; it is copied without being expanded
  // again, which shows the single pass.
  EXPECT_EQ(expandIdeaPropertyVars("${idea.home.path}/${user.home}/x", "D:\\I\\${user.home}"),
            "D:\\I\\${user.home}\\D:\\u\\x");
}

TEST(IdeaHome, ResolveUserPluginsDir) {
  txtest::TempDrives d;
  struct Case {
    const char* name;
    const char* info;  // nullptr: no product-info.json
    std::string want;  // a path, or the error text
    bool ok;
  } cases[] = {
      {"data dir", R"({"dataDirectoryName":" IntelliJIdea2024.1 ","version":"x"})",
       "C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IntelliJIdea2024.1\\plugins", true},
      {"guessed IC", R"({"version":"2023.3.6","productCode":"ic"})",
       "C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IdeaIC2023.3\\plugins", true},
      {"guessed IU", R"({"Version":"2023.3.6","PRODUCTCODE":"IU","other":[1]})",
       "C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IntelliJIdea2023.3\\plugins", true},
      {"major only", R"({"version":"2024"})", "C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IntelliJIdea2024\\plugins",
       true},
      {"no version", R"({"version":"  ","productCode":"IC"})", "product-info.json 缺少 dataDirectoryName", false},
  };
  // Each case rewrites D:\H\product-info.json. "data dir" checks that the name is trimmed, and
  // "guessed IU" checks case-insensitive keys with extra fields ignored. "no version" shows that a
  // blank version yields no guessed name.
  for (const auto& c : cases) {
    d.Write("D:\\H\\product-info.json", c.info);
    auto got = resolveIDEAUserPluginsDir("D:\\H");
    if (c.ok) {
      // value_or puts the error text into the failure message instead of throwing.
      EXPECT_EQ(got.value_or("ERR " + (got ? "" : got.error().text())), c.want) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().text(), c.want) << c.name;
    }
  }

  // Malformed JSON gives the prefixed decode error.
  d.Write("D:\\H\\product-info.json", "{broken");
  auto bad = resolveIDEAUserPluginsDir("D:\\H");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("无法读取 IDEA 产品信息（product-info.json）：")) << bad.error().text();

  auto missing = resolveIDEAUserPluginsDir("D:\\NoInfo");
  ASSERT_FALSE(missing);
  // With neither file present, the error is the read error of the last candidate, the bundle path.
  EXPECT_TRUE(missing.error().text().starts_with("无法读取 IDEA 产品信息（product-info.json）：open D:\\NoInfo\\Contents"))
      << missing.error().text();

  // The bundle's product information is the second choice.
  d.Write("D:\\Mac\\Contents\\Resources\\product-info.json", R"({"dataDirectoryName":"IdeaIC2022.2"})");
  EXPECT_EQ(resolveIDEAUserPluginsDir("D:\\Mac").value(),
            "C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IdeaIC2022.2\\plugins");
}

TEST(IdeaHome, DefaultUserPluginsDirWithoutAPPDATA) {
  txtest::TempDrives d;
  // An empty APPDATA falls back to the home folder for the real path and to the %APPDATA%
  // placeholder for the preview.
  platform::Setenv("APPDATA", "");
  platform::Setenv(txtest::kHomeVar, d.Host("D:\\home"));
  EXPECT_EQ(defaultUserPluginsDir("IdeaIC2023.3").value(), "D:\\home\\AppData\\Roaming\\JetBrains\\IdeaIC2023.3\\plugins");
  EXPECT_EQ(previewIDEAUserPluginsPath("D:\\none", nullptr), "%APPDATA%\\JetBrains\\IntelliJIdea*\\plugins");
}

TEST(IdeaHome, PluginsDirIsCreated) {
  txtest::TempDrives d;
  // With nothing installed, the search error passes through unprefixed.
  EXPECT_TRUE(ideaPluginsDir("D:\\Tarvex", nullptr).error().text().starts_with("未找到 IDEA 安装目录"));
  d.Write("D:\\Tarvex\\IDEA\\bin\\idea.sh", "");
  d.Write("D:\\Tarvex\\IDEA\\bin\\idea.properties", "idea.plugins.path=${idea.home.path}/plugins-here\n");
  auto dir = ideaPluginsDir("D:\\Tarvex", nullptr);
  ASSERT_TRUE(dir) << dir.error().text();
  EXPECT_EQ(*dir, "D:\\Tarvex\\IDEA\\plugins-here");
  // The folder exists after the call.
  EXPECT_TRUE(platform::IsDir(*dir));

  // A file in the way of the plugin folder.
  d.Write("D:\\Tarvex\\IDEA\\bin\\idea.properties", "idea.plugins.path=${idea.home.path}/bin/idea.sh/p\n");
  // MkdirAll fails because a file sits on the path.
  auto blocked = ideaPluginsDir("D:\\Tarvex", nullptr);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().text().starts_with("无法创建 IDEA 用户插件目录：")) << blocked.error().text();
}

}  // namespace
}  // namespace ideahome
