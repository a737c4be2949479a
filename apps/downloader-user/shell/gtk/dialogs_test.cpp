// The GTK message box and file dialogs, answered by a script that plays the user.
// Needs a display (the test runs under testing/with_xvfb.sh).
#include "shell/gtk/dialogs.h"

#include <functional>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace shell {
namespace {

// Plays the user on the first dialog that shows up while the calling code waits in
// it: `step` runs every 50 ms until it returns true (the file chooser loads folders in
// the background, so a step may have to wait for it).
void WhenDialogShows(std::function<bool(GtkDialog*)> step) {
  // The step lives on the heap because the timer outlives this call. It is deleted only once it
  // reports done, so a step that never succeeds keeps the timer running.
  auto* fn = new std::function<bool(GtkDialog*)>(std::move(step));
  g_timeout_add(50, +[](gpointer data) -> gboolean {
    auto* f = static_cast<std::function<bool(GtkDialog*)>*>(data);
    GList* all = gtk_window_list_toplevels();
    bool done = false;
    // Only the first mapped dialog among the toplevels is handed to the step. When none is mapped
    // yet, the tick does nothing and the timer fires again.
    for (GList* l = all; l; l = l->next) {
      if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
        done = (*f)(GTK_DIALOG(l->data));
        break;
      }
    }
    g_list_free(all);
    if (!done) return G_SOURCE_CONTINUE;
    delete f;
    return G_SOURCE_REMOVE;
  }, fn);
}

std::string CurrentFolder(GtkDialog* d) {
  // Returns "" while the chooser has no current folder, which the tests read as still loading.
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(d));
  std::string out = folder ? folder : "";
  g_free(folder);
  return out;
}

std::string MessageText(GtkDialog* d) {
  gchar* text = nullptr;
  // g_object_get hands back a copy of the primary text, freed below.
  g_object_get(d, "text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

TEST(MessageBox, ButtonsIconsCaptionAndAnswers) {
  struct Case {
    const char* name;
    unsigned flags;
    GtkMessageType type;
    int response;  // what the user does
    int want;
  };
  const Case cases[] = {
      {"question, yes", 0x24, GTK_MESSAGE_QUESTION, GTK_RESPONSE_YES, 6},
      {"question, no", 0x24, GTK_MESSAGE_QUESTION, GTK_RESPONSE_NO, 7},
      {"question, closed", 0x24, GTK_MESSAGE_QUESTION, GTK_RESPONSE_DELETE_EVENT, 7},
      {"error, ok", 0x10, GTK_MESSAGE_ERROR, GTK_RESPONSE_OK, 1},
      {"information, closed", 0x40, GTK_MESSAGE_INFO, GTK_RESPONSE_DELETE_EVENT, 1},
  };
  for (const auto& c : cases) {
    std::string title, text;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // The timer is armed before the box opens and fires inside its modal loop. The step therefore
    // sees the live dialog and answers as the user would, and the captured locals outlive the
    // blocking call.
    WhenDialogShows([&](GtkDialog* d) {
      title = gtk_window_get_title(GTK_WINDOW(d));
      text = MessageText(d);
      g_object_get(d, "message-type", &type, nullptr);
      gtk_dialog_response(d, c.response);
      return true;
    });
    // Checks the returned code, and also that the caption, the text with its blank line and the
    // icon type reached the dialog unchanged.
    EXPECT_EQ(ShowMessageBox("Tarvex 产品下载器", "第一行\n\n第二行", c.flags), c.want) << c.name;
    EXPECT_EQ(title, "Tarvex 产品下载器") << c.name;
    EXPECT_EQ(text, "第一行\n\n第二行") << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
}

TEST(FileDialogs, FolderStartsWhereAskedAndAnswersInWindowsForm) {
  txtest::TempDrives t;
  t.Mkdir("D:\\Tarvex\\apps");
  service::DialogOptions opts;
  opts.title = "选择安装目录";
  opts.defaultDirectory = "D:\\Tarvex";
  opts.canCreateDirectories = true;

  std::string title, start;
  bool createFolders = false;
  // The host form of the Windows path, so it can be compared with what the chooser reports.
  const std::string apps = t.Host("D:\\Tarvex\\apps");
  WhenDialogShows([&](GtkDialog* d) {
    // The step runs in phases across ticks: first record the start folder and settings, then steer
    // into "apps", then accept once the chooser has actually moved there.
    if (start.empty()) {
      start = CurrentFolder(d);
      if (start.empty()) return false;  // still loading
      title = gtk_window_get_title(GTK_WINDOW(d));
      createFolders = gtk_file_chooser_get_create_folders(GTK_FILE_CHOOSER(d));
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), apps.c_str());  // the user opens "apps"
      return false;
    }
    // Changing the folder is not immediate, so later ticks wait until the chooser reports "apps"
    // before accepting.
    if (CurrentFolder(d) != apps) return false;
    gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);  // and takes it
    return true;
  });
  auto chosen = ChooseFolder(nullptr, opts);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "D:\\Tarvex\\apps");
  EXPECT_EQ(title, "选择安装目录");
  EXPECT_EQ(start, t.Host("D:\\Tarvex"));
  EXPECT_TRUE(createFolders);

  // Armed before the second call, so the cancel is answered inside that call's modal loop.
  WhenDialogShows([](GtkDialog* d) {
    gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
    return true;
  });
  opts.defaultDirectory = "D:\\missing";  // not there: the dialog starts where GTK likes
  EXPECT_EQ(*ChooseFolder(nullptr, opts), "");
}

TEST(FileDialogs, FileWithFilters) {
  txtest::TempDrives t;
  t.Write("C:\\m\\catalogue.json", "{}");
  service::DialogOptions opts;
  opts.title = "选择 Manifest";
  opts.filters = {{"清单文件 (*.json)", "*.json;*.JSON"}, {"所有文件", "*"}};

  std::vector<std::string> filters;
  // acceptsText starts true, so the later EXPECT_FALSE passes only if the filter really ran and
  // rejected the text file.
  bool acceptsJSON = false, acceptsText = true;
  const std::string file = t.Host("C:\\m\\catalogue.json");
  bool looked = false;
  WhenDialogShows([&](GtkDialog* d) {
    // The first tick inspects the filters and selects the file; later ticks wait for the selection
    // to take.
    if (!looked) {
      looked = true;
      GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
      for (GSList* l = list; l; l = l->next) filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(l->data)));
      if (list) {
        auto* first = GTK_FILE_FILTER(list->data);
        auto accepts = [first](const char* name) {
          GtkFileFilterInfo info{};
          // Only the display name is filled in, which is what a pattern filter matches against.
          info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
          info.display_name = name;
          return gtk_file_filter_filter(first, &info) == TRUE;
        };
        acceptsJSON = accepts("A.JSON");
        acceptsText = accepts("a.txt");
      }
      g_slist_free(list);
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(d), file.c_str());  // the user picks the file
      return false;
    }
    gchar* picked = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
    const bool ready = picked && file == picked;  // the chooser selects once the folder has loaded
    g_free(picked);
    if (ready) gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
    return ready;
  });
  auto chosen = ChooseFile(nullptr, opts);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "C:\\m\\catalogue.json");
  // Filter names come back in the order they were added.
  EXPECT_EQ(filters, (std::vector<std::string>{"清单文件 (*.json)", "所有文件"}));
  EXPECT_TRUE(acceptsJSON);
  EXPECT_FALSE(acceptsText);
}

}  // namespace
}  // namespace shell
