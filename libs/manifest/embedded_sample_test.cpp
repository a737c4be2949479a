/*
 * Checks that the catalogue compiled into the program parses and keeps the shape the rest of the
 * program relies on. The first test cross-checks the whole catalogue. Component ids must be
 * unique, with one platform, one install type and a closed set of categories, each of them used.
 * Docs links must be relative, guide actions known, download links placeholders except for one
 * real version, and dependencies found only on plugins. Suite members must exist, with exactly one
 * recommended suite per business line. The second test pins, row by row, the components that
 * program rules name, with their category, target directory, dependencies and shortcut executable.
 * Both read the bytes through Parse, so a failure can come from the decoder as well as from the
 * sample.
 */
#include "manifest/embedded_sample.h"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "manifest/manifest.h"

namespace {

TEST(EmbeddedSample, IsACompleteCatalogueOfTheExpectedForm) {
  // Parse applies the same decode and version rules as for a downloaded catalogue; ASSERT stops
  // the test on failure because every later line dereferences m.
  auto m = manifest::Parse(manifest::EmbeddedSample());
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->ManifestVersion, 1);
  EXPECT_FALSE(m->UpdatedAt.empty());
  EXPECT_EQ(m->MinDownloaderVersion, "0.1.0");
  EXPECT_FALSE(m->DocsBase.empty());
  EXPECT_TRUE(m->SystemDeps.empty());
  // Exact counts: adding or removing an entry in the sample means updating these numbers and the
  // counts checked after the loops.
  ASSERT_EQ(m->Components.size(), 21u);
  ASSERT_EQ(m->Suites.size(), 15u);

  // The closed set of categories; the check after the loop also requires every one of them to be
  // used.
  const std::set<std::string> categories = {"center", "ai-workstation", "tool", "ide", "plugin", "docs", "firmware"};
  std::set<std::string> ids, usedCategories;
  int shortcuts = 0, realVersions = 0;
  for (const auto& c : m->Components) {
    // insert reports false in .second when the id is already in the set, which flags a duplicate.
    EXPECT_TRUE(ids.insert(c.ID).second) << "duplicate id " << c.ID;
    EXPECT_EQ(c.Platforms, std::vector<std::string>{"windows-x64"}) << c.ID;
    EXPECT_EQ(c.Install.Type, "unzip") << c.ID;
    EXPECT_TRUE(categories.count(c.Category)) << c.ID << " " << c.Category;
    usedCategories.insert(c.Category);
    EXPECT_FALSE(c.Name.empty());
    EXPECT_FALSE(c.Description.empty());
    EXPECT_TRUE(c.DocsURL.empty() || c.DocsURL[0] == '/') << c.ID;
    for (const auto& g : c.GuideSteps) EXPECT_TRUE(g.Action == "none" || g.Action == "open_folder") << c.ID;
    if (c.Shortcut) ++shortcuts;
    // A placeholder version must come with a download link on a reserved host name that never
    // resolves.
    if (c.Version == "placeholder") {
      EXPECT_NE(c.URL.find("://example.invalid/"), std::string::npos) << c.ID;
    } else {
      ++realVersions;
      // Exactly one component carries a real version, and this pins which one.
      EXPECT_EQ(c.ID, "idea_dev");
    }
    // Plugins and only plugins have dependencies: an empty DependsOn must coincide with a
    // non-plugin category.
    EXPECT_EQ(c.DependsOn.empty(), c.Category != "plugin") << c.ID;
  }
  EXPECT_EQ(usedCategories, categories);
  EXPECT_EQ(shortcuts, 5);
  EXPECT_EQ(realVersions, 1);

  // Counts recommended suites per business line; a recommended suite must name exactly one line,
  // so the count is unambiguous.
  std::map<std::string, int> recommendedPerLine;
  std::set<std::string> groups;
  for (const auto& s : m->Suites) {
    groups.insert(s.Group);
    for (const auto& id : s.ComponentIDs) EXPECT_TRUE(ids.count(id)) << s.ID << " names " << id;
    EXPECT_TRUE(s.DocsURL.empty() || s.DocsURL[0] == '/') << s.ID;
    if (s.Recommended) {
      ASSERT_EQ(s.BusinessLines.size(), 1u) << s.ID;
      ++recommendedPerLine[s.BusinessLines[0]];
    }
  }
  EXPECT_EQ(groups, (std::set<std::string>{"software", "hardware", "cloud", "devtools"}));
  std::set<std::string> lines;
  for (const auto& s : m->Suites) lines.insert(s.BusinessLines.begin(), s.BusinessLines.end());
  // Every business line named by any suite, recommended or not, needs exactly one recommended
  // suite; operator[] yields 0 for a line with none, which fails.
  for (const auto& l : lines) EXPECT_EQ(recommendedPerLine[l], 1) << l;

  // Every component carries a "sha256" key that the model ignores.
  auto raw = nlohmann::json::parse(manifest::EmbeddedSample());
  // Reads the raw JSON because the decoded model has no field for this key; c["id"] is streamed to
  // name the failing entry.
  for (const auto& c : raw["components"]) EXPECT_TRUE(c.contains("sha256")) << c["id"];
}

TEST(EmbeddedSample, ComponentsTheProgramRulesName) {
  auto m = manifest::Parse(manifest::EmbeddedSample());
  ASSERT_TRUE(m);
  struct Row {
    const char* id;
    const char* category;
    const char* targetDir;
    std::vector<std::string> dependsOn;
    const char* exe;  // nullptr: no shortcut
  } rows[] = {
      {"android_center", "center", "AndroidCenter", {}, "duvaroviz-new.exe"},
      {"ios_center", "center", "IosCenter", {}, "新中控.exe"},
      {"harmony_center", "center", "HarmonyCenter", {}, "新中控.exe"},
      {"corvyn_run", "ai-workstation", "CorvynRun", {}, "CorvynRun-AI-Agent.exe"},
      {"vc_lib_zip", "docs", "Resources/vc_lib", {}, nullptr},
      {"idea_dev", "ide", "IDEA", {}, "bin/idea64.exe"},
      {"android_dev_plugin", "plugin", "Plugins/android", {"idea_dev"}, nullptr},
      {"ios_dev_plugin", "plugin", "Plugins/ios", {"idea_dev"}, nullptr},
      {"harmony_dev_plugin", "plugin", "Plugins/harmony", {"idea_dev"}, nullptr},
      {"ios_dev_image", "docs", "DeveloperDiskImage", {}, nullptr},
      {"tj-signed-ipa", "docs", "Resources/tj_signed_ipa", {}, nullptr},
  };
  for (const auto& r : rows) {
    // ComponentByID compares bytes exactly, so these ids must already be in their current form in
    // the sample.
    const manifest::Component* c = m->ComponentByID(r.id);
    ASSERT_NE(c, nullptr) << r.id;
    EXPECT_EQ(c->Category, r.category) << r.id;
    EXPECT_EQ(c->TargetDir, r.targetDir) << r.id;
    EXPECT_EQ(c->DependsOn, r.dependsOn) << r.id;
    if (r.exe) {
      // ASSERT guards the dereference of Shortcut on the next line.
      ASSERT_TRUE(c->Shortcut.has_value()) << r.id;
      EXPECT_EQ(c->Shortcut->Exe, r.exe) << r.id;
    } else {
      EXPECT_FALSE(c->Shortcut.has_value()) << r.id;
    }
  }
}

}  // namespace
