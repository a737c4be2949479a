// The tray made after the window's first map, and the window's small icons.
// Needs a display (the test runs under testing/with_xvfb.sh).
#include "shell/gtk/late_tray.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/gtk/app_icon.h"
#include "shell/gtk/test_loop.h"

namespace shell {
namespace {

// Records what the real tray was given.
struct Seen {
  // These tests check that the late tray builds the real tray only after the window first appears,
  // passes on the stored menu and click action, and never builds it twice, whether it is shown
  // early or the window is mapped again. They also check that WindowIcons returns square copies
  // with alpha at six sizes, and null for no picture.
  int made = 0;
  std::vector<std::string> menu;
  int clicks = 0;
  int shown = 0;
};

class RecordingTray : public Tray {
 public:
  explicit RecordingTray(Seen* seen) : seen_(seen) {}
  void SetMenu(std::vector<TrayItem> items) override {
    for (auto& i : items) seen_->menu.push_back(i.label);
  }
  void SetClickAction(std::function<void()> action) override {
    // The action runs as soon as it is received, so clicks==1 later proves the stored action
    // reached the real tray.
    if (action) action();
  }
  void EnsureShown() override { seen_->shown++; }
  const char* Kind() const override { return "recording"; }

 private:
  Seen* seen_;
};

LateTray::Maker Recording(Seen* seen) {
  return [seen] {
    seen->made++;
    return std::make_unique<RecordingTray>(seen);
  };
}

TEST(LateTray, MadeOnceAfterTheWindowFirstAppearsWithWhatItWasGiven) {
  Seen seen;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  LateTray tray(window, Recording(&seen));
  tray.SetMenu({{"显示主窗口", [] {}}, {"退出", [] {}}});
  tray.SetClickAction([&seen] { seen.clicks++; });
  // Turning the loop without any map shows that nothing but the first map triggers the build.
  RunLoopFor(std::chrono::milliseconds(300));  // in case something made it early
  EXPECT_EQ(seen.made, 0) << "made before the window appeared";
  EXPECT_STREQ(tray.Kind(), "");

  gtk_widget_show_all(window);
  ASSERT_TRUE(RunLoopUntil([&] { return seen.made > 0; })) << "not made after the window's first map";
  EXPECT_EQ(seen.menu, (std::vector<std::string>{"显示主窗口", "退出"}));
  EXPECT_EQ(seen.clicks, 1) << "the click action reached the real tray";
  EXPECT_STREQ(tray.Kind(), "recording");

  // Hiding and showing maps the window again, but the map handler is already gone, so made must
  // stay at 1.
  gtk_widget_hide(window);
  gtk_widget_show(window);
  RunLoopFor(std::chrono::milliseconds(300));
  // Once the tray is built, SetMenu and EnsureShown go straight to it with no second build.
  tray.SetMenu({{"again", [] {}}});
  tray.EnsureShown();
  EXPECT_EQ(seen.made, 1);
  EXPECT_EQ(seen.menu.back(), "again");
  EXPECT_EQ(seen.shown, 1);
  gtk_widget_destroy(window);
}

TEST(LateTray, ShowingItBeforeTheWindowAppearsMakesItAtOnce) {
  Seen seen;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  LateTray tray(window, Recording(&seen));
  tray.SetMenu({{"显示主窗口", [] {}}});
  // The tray is shown before any map, so Make runs at once and the stored menu goes with it.
  tray.EnsureShown();
  EXPECT_EQ(seen.made, 1);
  EXPECT_EQ(seen.shown, 1);
  EXPECT_EQ(seen.menu, (std::vector<std::string>{"显示主窗口"}));

  gtk_widget_show_all(window);
  RunLoopFor(std::chrono::milliseconds(300));
  // The idle callback from the later map still runs Make, which returns early because real_ is
  // already set.
  EXPECT_EQ(seen.made, 1) << "made a second time after the map";
  gtk_widget_destroy(window);
}

TEST(AppIcon, WindowIconsAreSmallCopiesOfThePicture) {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 512, 512);
  // The picture is a large RGBA image, so the test can check that every small copy keeps its
  // alpha.
  gdk_pixbuf_fill(picture, 0x3366ccff);
  GList* icons = WindowIcons(picture);
  std::vector<int> sizes;
  for (GList* l = icons; l; l = l->next) {
    auto* p = GDK_PIXBUF(l->data);
    EXPECT_EQ(gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(p));
    sizes.push_back(gdk_pixbuf_get_width(p));
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128}));
  g_list_free_full(icons, g_object_unref);
  g_object_unref(picture);
  EXPECT_EQ(WindowIcons(nullptr), nullptr);
}

}  // namespace
}  // namespace shell
