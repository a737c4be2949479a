/*
 * Tests Parse and the Manifest helpers. The Parse tests cover the version rule, which documents
 * fail in the decoder, the loose reading rules (case-insensitive keys, ignored unknown keys, null
 * as the zero value) and the replacement of invalid UTF-8. The lookup tests use a sample with
 * duplicate component and suite ids to show that ComponentByID, SuiteByID, UpsertComponent and
 * RemoveComponent act on the first match only. Further tests cover the exact matching and copying
 * of FilterWindows and how NormalizeProductIDs rewrites a legacy id.
 */
#include "manifest/manifest.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using manifest::Component;
using manifest::Manifest;

TEST(Parse, VersionRuleAndDecodeErrors) {
  // Zero, a missing key and a null document reach the version rule; strings, floats (even 1.0),
  // integers past int64, wrong container types and malformed JSON fail while decoding.
  struct {
    const char* doc;
    const char* wantPrefix;  // nullptr: parses
  } cases[] = {
      {R"({"manifest_version": 0})", "unsupported manifest_version: 0"},
      {R"({})", "unsupported manifest_version: 0"},
      {R"(null)", "unsupported manifest_version: 0"},
      {R"({"manifest_version": -2})", "unsupported manifest_version: -2"},
      {R"({"manifest_version": 3})", nullptr},
      {R"({"manifest_version": 1, "manifest_version": 2})", nullptr},
      {R"({"manifest_version": "1"})", "parse manifest: "},
      {R"({"manifest_version": 1.5})", "parse manifest: "},
      {R"({"manifest_version": 1.0})", "parse manifest: "},
      {R"({"manifest_version": 18446744073709551615})", "parse manifest: "},
      {R"({"manifest_version": 1, "components": {}})", "parse manifest: "},
      {R"({"manifest_version": 1, "components": [{"size": "12"}]})", "parse manifest: "},
      {R"({"manifest_version": 1, "components": [{"platforms": [1]}]})", "parse manifest: "},
      {R"({"manifest_version": 1, "suites": [{"recommended": 1}]})", "parse manifest: "},
      {R"({"manifest_version": 1, "components": [{"shortcut": "x.exe"}]})", "parse manifest: "},
      {R"([])", "parse manifest: "},
      {R"({"manifest_version": 1} trailing)", "parse manifest: "},
      {"", "parse manifest: "},
      {"{\"manifest_version\": 1", "parse manifest: "},
  };
  for (const auto& c : cases) {
    auto m = manifest::Parse(c.doc);
    if (!c.wantPrefix) {
      // The streamed message is built only on failure, so m.error() is not touched when parsing
      // succeeds.
      EXPECT_TRUE(m) << c.doc << ": " << m.error().text();
      continue;
    }
    ASSERT_FALSE(m) << c.doc;
    std::string want = c.wantPrefix;
    // A trailing space marks a prefix check; other expected texts are compared whole.
    if (want.back() == ' ') {
      EXPECT_TRUE(m.error().text().starts_with(want)) << c.doc << ": " << m.error().text();
      EXPECT_GT(m.error().text().size(), want.size()) << "the decoder's message follows";
    } else {
      EXPECT_EQ(m.error().text(), want) << c.doc;
    }
  }
}

TEST(Parse, OnlyVersionGivesEmptyLists) {
  auto m = manifest::Parse(R"({"manifest_version": 3})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ManifestVersion, 3);
  // Missing lists stay empty rather than failing.
  EXPECT_TRUE(m->Components.empty());
  EXPECT_TRUE(m->Suites.empty());
  EXPECT_TRUE(m->SystemDeps.empty());
}

TEST(Parse, KeysIgnoreCaseUnknownKeysIgnoredNullIsZero) {
  // Exercises folded keys such as "Manifest_Version" and "_SOURCE_FILE", an unknown nested key and
  // an unmodelled "sha256". It also covers nulls for a string, a list, a shortcut and list
  // elements, and a size just above 2^53.
  auto m = manifest::Parse(R"({
    "Manifest_Version": 1, "DOCS_BASE": "https://d/", "extra": {"deep": [1, 2]},
    "components": [{
      "ID": "a", "Name": null, "sha256": "ff", "Size": 9007199254740993, "MD5": "AB",
      "install": {"TYPE": "unzip"}, "Target_Dir": "Plugins/x", "depends_on": null,
      "platforms": ["windows-x64", null], "shortcut": {"EXE": "bin/a.exe"},
      "guide_steps": [{"Title": "t", "action": "open_folder"}, null], "_SOURCE_FILE": "a.json"
    }, {"id": "b", "shortcut": null}],
    "suites": [{"id": "s", "Recommended": true, "component_ids": ["a"], "business_lines": null}],
    "system_deps": [{"ID": "vc", "install_url": "https://x/"}]
  })");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->DocsBase, "https://d/");
  ASSERT_EQ(m->Components.size(), 2u);
  const Component& a = m->Components[0];
  EXPECT_EQ(a.ID, "a");
  EXPECT_EQ(a.Name, "");
  // 2^53 + 1 cannot be held by a double, so equality shows the value went through integer storage.
  EXPECT_EQ(a.Size, 9007199254740993);  // 64-bit exact
  EXPECT_EQ(a.MD5, "AB");
  EXPECT_EQ(a.Install.Type, "unzip");
  EXPECT_EQ(a.TargetDir, "Plugins/x");
  EXPECT_TRUE(a.DependsOn.empty());
  // A null list element becomes an empty string rather than being dropped.
  EXPECT_EQ(a.Platforms, (std::vector<std::string>{"windows-x64", ""}));
  ASSERT_TRUE(a.Shortcut.has_value());
  EXPECT_EQ(a.Shortcut->Exe, "bin/a.exe");
  ASSERT_EQ(a.GuideSteps.size(), 2u);
  EXPECT_EQ(a.GuideSteps[0].Action, "open_folder");
  // A null object in the list becomes a zero-valued step.
  EXPECT_EQ(a.GuideSteps[1], manifest::GuideStep{});
  EXPECT_EQ(a.SourceFile, "a.json");
  // A null shortcut leaves the optional empty.
  EXPECT_FALSE(m->Components[1].Shortcut.has_value());
  ASSERT_EQ(m->Suites.size(), 1u);
  EXPECT_TRUE(m->Suites[0].Recommended);
  EXPECT_EQ(m->SystemDeps.at(0).InstallURL, "https://x/");
}

TEST(Parse, InvalidUTF8BytesBecomeReplacementCharacters) {
  std::string doc = "{\"manifest_version\":1,\"components\":[{\"id\":\"a\",\"name\":\"x\xff y\"}]}";
  auto m = manifest::Parse(doc);
  ASSERT_TRUE(m) << m.error().text();
  // The lone invalid byte is replaced by the three-byte encoding of U+FFFD, and the rest of the
  // document still decodes.
  EXPECT_EQ(m->Components.at(0).Name, "x\xEF\xBF\xBD y");
}

// Builds four components with "a" twice and three suites with "s2" twice; each component name ends
// with its index, so the second "a" is "name-a2" and duplicates can be told apart.
Manifest Sample() {
  Manifest m;
  m.ManifestVersion = 1;
  for (const char* id : {"a", "b", "a", "c"}) {
    Component c;
    c.ID = id;
    c.Name = std::string("name-") + id + std::to_string(m.Components.size());
    m.Components.push_back(c);
  }
  m.Suites = {{.ID = "s1"}, {.ID = "s2", .Name = "first"}, {.ID = "s2", .Name = "second"}};
  return m;
}

TEST(Lookups, FirstMatchByExactBytes) {
  Manifest m = Sample();
  ASSERT_NE(m.ComponentByID("a"), nullptr);
  // The first match wins: index 0, not the later duplicate.
  EXPECT_EQ(m.ComponentByID("a")->Name, "name-a0");
  // Case matters here, unlike key matching during Parse.
  EXPECT_EQ(m.ComponentByID("A"), nullptr);
  EXPECT_EQ(m.ComponentByID(""), nullptr);
  EXPECT_EQ(m.SuiteByID("s2")->Name, "first");
  EXPECT_EQ(m.SuiteByID("S2"), nullptr);
}

TEST(Lookups, UpsertReplacesFirstInPlaceOrAppends) {
  Manifest m = Sample();
  m.UpsertComponent({.ID = "a", .Name = "new"});
  ASSERT_EQ(m.Components.size(), 4u);
  EXPECT_EQ(m.Components[0].Name, "new");
  // The later duplicate at index 2 is untouched.
  EXPECT_EQ(m.Components[2].Name, "name-a2");
  m.UpsertComponent({.ID = "d", .Name = "added"});
  ASSERT_EQ(m.Components.size(), 5u);
  EXPECT_EQ(m.Components[4].ID, "d");
}

TEST(Lookups, RemoveTakesFirstOccurrenceOnly) {
  Manifest m = Sample();
  EXPECT_TRUE(m.RemoveComponent("a"));
  ASSERT_EQ(m.Components.size(), 3u);
  EXPECT_EQ(m.Components[0].ID, "b");
  // After index 0 goes, the second "a" shifts to index 1, and the next call removes it.
  EXPECT_EQ(m.Components[1].Name, "name-a2");
  EXPECT_TRUE(m.RemoveComponent("a"));
  // With no "a" left the call returns false and the size stays at 2.
  EXPECT_FALSE(m.RemoveComponent("a"));
  ASSERT_EQ(m.Components.size(), 2u);
  EXPECT_EQ(m.Components[0].ID, "b");
  EXPECT_EQ(m.Components[1].ID, "c");
}

TEST(FilterWindows, ExactEntryOnceInOrder) {
  Manifest m;
  // "twice" lists the entry twice but is copied once; "Windows-x64" and a trailing blank do not
  // match.
  m.Components = {
      {.ID = "twice", .Platforms = {"linux-x64", "windows-x64", "windows-x64"}},
      {.ID = "none", .Platforms = {}},
      {.ID = "case", .Platforms = {"Windows-x64"}},
      {.ID = "blank", .Platforms = {"windows-x64 "}},
      {.ID = "plain", .Platforms = {"windows-x64"}},
  };
  auto got = m.FilterWindows();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ID, "twice");
  EXPECT_EQ(got[1].ID, "plain");
  got[0].Name = "changed";
  EXPECT_EQ(m.Components[0].Name, "") << "copies, not references";
}

TEST(NormalizeProductIDs, RewritesLegacyIdsEverywhereElseNothing) {
  EXPECT_EQ(productid::Canonical("idevice_farm"), "corvyn_run");
  // Canonical is exact on case, so an upper-case legacy id is left alone.
  EXPECT_EQ(productid::Canonical("IDEVICE_FARM"), "IDEVICE_FARM");
  EXPECT_EQ(productid::Canonical("ios_center"), "ios_center");

  Manifest m;
  m.Components = {{.ID = "idevice_farm", .Name = "old"},
                  {.ID = "corvyn_run", .Name = "new"},
                  {.ID = "IDEVICE_FARM", .DependsOn = {"idevice_farm", "x", "idevice_farm"}}};
  // The suite id stays; only the entries of component_ids are rewritten.
  m.Suites = {{.ID = "idevice_farm", .ComponentIDs = {"idevice_farm", "IDEVICE_FARM"}}};
  manifestdir::NormalizeProductIDs(&m);
  EXPECT_EQ(m.Components[0].ID, "corvyn_run");
  EXPECT_EQ(m.Components[0].Name, "old");
  // Rewriting can leave two components with the same id, and nothing merges them.
  EXPECT_EQ(m.Components[1].ID, "corvyn_run");
  EXPECT_EQ(m.Components[2].ID, "IDEVICE_FARM");
  EXPECT_EQ(m.Components[2].DependsOn, (std::vector<std::string>{"corvyn_run", "x", "corvyn_run"}));
  EXPECT_EQ(m.Suites[0].ID, "idevice_farm") << "suite ids are not component ids";
  EXPECT_EQ(m.Suites[0].ComponentIDs, (std::vector<std::string>{"corvyn_run", "IDEVICE_FARM"}));
  manifestdir::NormalizeProductIDs(nullptr);  // does nothing
}

}  // namespace
