/*
 * Tests for install ordering against a small in-memory catalogue built with Comp. The cases
 * exercise the companion rule, the plugin rule by category and by id, depends_on replacing the
 * plugin rule, dependencies outside the request, cycles, self-dependency and trivial inputs. The
 * ordering is also checked with no catalogue at all.
 */
#include "installorder/install_order.h"

#include <gtest/gtest.h>

namespace installorder {
namespace {

using Ids = std::vector<std::string>;

// Builds a component with the three fields the ordering reads: id, category and depends_on.
manifest::Component Comp(std::string id, std::string category = "", Ids deps = {}) {
  manifest::Component c;
  c.ID = std::move(id);
  c.Category = std::move(category);
  c.DependsOn = std::move(deps);
  return c;
}

// "elsewhere" is never requested, a pair of ids form a cycle, "waits_cyc" depends on that cycle,
// and "self" depends on itself.
manifest::Manifest Catalogue() {
  manifest::Manifest m;
  m.Components = {
      Comp("ios_center"),
      Comp("ios_dev_image"),
      Comp("tj-signed-ipa"),
      Comp("idea_dev"),
      Comp("lint_tool", "plugin"),
      Comp("android_dev_plugin"),
      Comp("fmt_plugin", "plugin", {"base_lib"}),  // depends_on wins over the plugin rule
      Comp("base_lib"),
      Comp("app", "", {"runtime", "elsewhere"}),
      Comp("runtime"),
      Comp("cyc_a", "", {"cyc_b"}),
      Comp("cyc_b", "", {"cyc_a"}),
      Comp("waits_cyc", "", {"cyc_a"}),
      Comp("self", "", {"self"}),
  };
  return m;
}

TEST(InstallOrder, Sorts) {
  const manifest::Manifest m = Catalogue();
  struct Case {
    const char* name;
    Ids in, want;
  } cases[] = {
      {"companions after the center, in input order", {"tj-signed-ipa", "ios_dev_image", "ios_center"},
       {"ios_center", "tj-signed-ipa", "ios_dev_image"}},
      {"launcher expansion keeps its order", {"ios_center", "ios_dev_image", "tj-signed-ipa"},
       {"ios_center", "ios_dev_image", "tj-signed-ipa"}},
      {"plugin after idea_dev", {"lint_tool", "x", "idea_dev"}, {"x", "idea_dev", "lint_tool"}},
      {"plugin by id suffix", {"android_dev_plugin", "idea_dev"}, {"idea_dev", "android_dev_plugin"}},
      {"plugin alone keeps its place", {"lint_tool", "runtime"}, {"lint_tool", "runtime"}},
      {"depends_on replaces the plugin rule", {"fmt_plugin", "idea_dev", "base_lib"},
       {"idea_dev", "base_lib", "fmt_plugin"}},
      {"deps outside the request ignored", {"app", "ios_center"}, {"app", "ios_center"}},
      {"declared dependency", {"app", "runtime"}, {"runtime", "app"}},
      {"cycle and its waiter go last", {"cyc_a", "waits_cyc", "runtime", "cyc_b", "app"},
       {"runtime", "app", "cyc_a", "waits_cyc", "cyc_b"}},
      {"self dependency goes last", {"self", "runtime"}, {"runtime", "self"}},
      {"single id", {"app"}, {"app"}},
      {"empty", {}, {}},
      {"unknown ids keep order", {"zz", "yy"}, {"zz", "yy"}},
  };
  // Trace of "cycle and its waiter go last": runtime starts at zero and is emitted first. That
  // frees app, whose "elsewhere" dependency is ignored. cyc_a, waits_cyc and cyc_b never reach
  // zero, so they follow in input order.
  for (const auto& c : cases) {
    EXPECT_EQ(sortComponentIDsByDepends(&m, c.in), c.want) << c.name;
  }
}

TEST(InstallOrder, WithoutCatalogueOnlyRulesByID) {
  // With no catalogue, idea_dev and ios_center start at zero in input order. Emitting them frees
  // a_dev_plugin and then tj-signed-ipa.
  EXPECT_EQ(sortComponentIDsByDepends(nullptr, {"a_dev_plugin", "tj-signed-ipa", "idea_dev", "ios_center"}),
            (Ids{"idea_dev", "ios_center", "a_dev_plugin", "tj-signed-ipa"}));
  // Category is unknown without a catalogue, so an ordinary id is no plugin.
  EXPECT_EQ(sortComponentIDsByDepends(nullptr, {"lint_tool", "idea_dev"}), (Ids{"lint_tool", "idea_dev"}));
}

TEST(InstallOrder, DependsOnForOrder) {
  const manifest::Manifest m = Catalogue();
  EXPECT_EQ(dependsOnForOrder(m.ComponentByID("ios_dev_image"), "ios_dev_image"), Ids{"ios_center"});
  manifest::Component img = Comp("ios_dev_image", "", {"ios_center", "x"});
  EXPECT_EQ(dependsOnForOrder(&img, "ios_dev_image"), (Ids{"ios_center", "x"}));
  manifest::Component ipa = Comp("tj-signed-ipa", "plugin");
  // A companion with category "plugin" gets the plugin rule first and then "ios_center" appended.
  EXPECT_EQ(dependsOnForOrder(&ipa, "tj-signed-ipa"), (Ids{"idea_dev", "ios_center"}));
  EXPECT_EQ(dependsOnForOrder(nullptr, "zz_dev_plugin"), Ids{"idea_dev"});
  // A null component with an ordinary id has no dependencies.
  EXPECT_EQ(dependsOnForOrder(nullptr, "plain"), Ids{});
}

}  // namespace
}  // namespace installorder
