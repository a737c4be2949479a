/*
 * Checks how records are written to JSON: which keys are left out when absent, empty or false. It
 * also checks that writing a parsed catalogue and reading it back gives an equal Manifest, both
 * through Parse on the dumped text and through get on the json value.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "manifest/manifest.h"

namespace {

using nlohmann::json;

TEST(ToJSON, OmissionRules) {
  // A component with only an id shows the defaults: no shortcut or source file key, every other
  // key present.
  manifest::Component c{.ID = "a"};
  json j = c;
  EXPECT_FALSE(j.contains("shortcut"));
  EXPECT_FALSE(j.contains("_source_file"));
  for (const char* k : {"id", "name", "description", "category", "platforms", "version", "url", "md5", "size",
                        "install", "target_dir", "depends_on", "guide_steps", "docs_url"}) {
    EXPECT_TRUE(j.contains(k)) << k;
  }
  EXPECT_TRUE(j["platforms"].is_array());
  // Install is written as an object even when its type is empty.
  EXPECT_EQ(j["install"], json({{"type", ""}}));

  c.Shortcut = manifest::Shortcut{.Exe = "bin/idea64.exe", .Name = "IDEA"};
  c.SourceFile = "x.json";
  j = c;
  EXPECT_EQ(j["shortcut"], json({{"exe", "bin/idea64.exe"}, {"name", "IDEA"}}));
  EXPECT_EQ(j["_source_file"], "x.json");

  manifest::Suite s{.ID = "s"};
  json js = s;
  EXPECT_FALSE(js.contains("recommended"));
  EXPECT_FALSE(js.contains("group"));
  EXPECT_FALSE(js.contains("docs_url"));
  EXPECT_TRUE(js["business_lines"].is_array());
  EXPECT_TRUE(js["component_ids"].is_array());
  s.Recommended = true;
  s.Group = "software";
  s.DocsURL = "/docs";
  js = s;
  EXPECT_EQ(js["recommended"], true);
  EXPECT_EQ(js["group"], "software");
  EXPECT_EQ(js["docs_url"], "/docs");
}

TEST(ToJSON, RoundTripThroughParse) {
  // The document mixes a negative size, a backslash and non-ASCII text, so the round trip
  // exercises escaping and signed integers.
  auto m = manifest::Parse(R"({"manifest_version": 2, "updated_at": "2025-01-01", "components": [
      {"id": "x", "size": -1, "platforms": ["windows-x64"], "shortcut": {"exe": "a\\b.exe", "name": "中文"},
       "guide_steps": [{"title": "t", "body": "b", "action": "none"}]}],
      "suites": [{"id": "s", "recommended": true, "group": "cloud"}],
      "system_deps": [{"id": "d", "name": "n", "check": "c", "install_url": "u", "guide": "g"}]})");
  ASSERT_TRUE(m) << m.error().text();
  json j = *m;
  // Dumping and parsing again runs the full text path, UTF-8 check included.
  auto again = manifest::Parse(j.dump());
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(*again, *m);
  // get goes through from_json on a plain json value; equality with the Parse result shows both
  // paths decode alike.
  manifest::Manifest viaFromJSON = j.get<manifest::Manifest>();
  EXPECT_EQ(viaFromJSON, *m);
}

}  // namespace
