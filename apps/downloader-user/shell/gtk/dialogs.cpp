/*
 * Builds the message box and the file choosers on GTK while keeping the Win32 calling convention.
 * Flags are split into a button nibble and an icon nibble, and the answer comes back as a Win32
 * button code. Both choosers share one routine that differs only in action and accept label, and
 * paths pass through platform conversions in both directions. Each dialog runs modally and is
 * destroyed before returning.
 */
#include "shell/gtk/dialogs.h"

#include <string>

#include "platform/platform.h"

namespace shell {

namespace {

constexpr unsigned kButtonsMask = 0x0F;
constexpr unsigned kIconMask = 0xF0;
constexpr unsigned kYesNo = 0x04;
constexpr int kIDOk = 1, kIDYes = 6, kIDNo = 7;

GtkMessageType TypeFor(unsigned flags) {
  // The high nibble picks the icon: 0x24 & 0xF0 is 0x20, a question. Any nibble not listed gets no
  // icon.
  switch (flags & kIconMask) {
    case 0x10: return GTK_MESSAGE_ERROR;
    case 0x20: return GTK_MESSAGE_QUESTION;
    case 0x30: return GTK_MESSAGE_WARNING;
    case 0x40: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

// Runs a file chooser; `action` picks folders or files.
tx::Result<std::string> Choose(GtkWindow* parent, const service::DialogOptions& opts, GtkFileChooserAction action) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(opts.title.c_str(), parent, action, "取消", GTK_RESPONSE_CANCEL,
                                                  action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "选择" : "打开",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, opts.canCreateDirectories ? TRUE : FALSE);
  // The start folder is set only when it exists and converts to a host path; otherwise GTK picks
  // its own.
  if (!opts.defaultDirectory.empty() && platform::IsDir(opts.defaultDirectory)) {
    if (auto host = platform::HostPath(opts.defaultDirectory)) gtk_file_chooser_set_current_folder(chooser, host->c_str());
  }
  for (const auto& f : opts.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.displayName.c_str());
    // Several patterns are separated by ";" ("*.json;*.txt").
    size_t start = 0;
    // Walks the ';'-separated list: "*.json;*.JSON" yields "*.json" then "*.JSON". An empty or
    // trailing piece adds nothing, and an empty pattern leaves the filter with no pattern.
    while (start <= f.pattern.size()) {
      size_t end = f.pattern.find(';', start);
      if (end == std::string::npos) end = f.pattern.size();
      const std::string one = f.pattern.substr(start, end - start);
      if (!one.empty()) gtk_file_filter_add_pattern(filter, one.c_str());
      start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the reference
  }

  std::string chosen;
  // Cancel, closing the window, or an accept with no file name all leave `chosen` empty, which is
  // the cancelled answer.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = platform::WinPath(name);
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

int ShowMessageBox(std::string_view caption, std::string_view text, unsigned flags) {
  // A low nibble of 4 asks Yes/No; any other button value shows a single OK.
  const bool yesNo = (flags & kButtonsMask) == kYesNo;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, TypeFor(flags),
                                             yesNo ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
                                             std::string(text).c_str());
  if (yesNo) gtk_dialog_add_buttons(GTK_DIALOG(dialog), "是(_Y)", GTK_RESPONSE_YES, "否(_N)", GTK_RESPONSE_NO, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the box leave the screen now: the caller may block next (running an installer).
  while (gtk_events_pending()) gtk_main_iteration();
  // Anything but Yes, including closing the box, counts as No.
  if (yesNo) return response == GTK_RESPONSE_YES ? kIDYes : kIDNo;
  return kIDOk;
}

tx::Result<std::string> ChooseFolder(GtkWindow* parent, const service::DialogOptions& opts) {
  return Choose(parent, opts, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
}

tx::Result<std::string> ChooseFile(GtkWindow* parent, const service::DialogOptions& opts) {
  return Choose(parent, opts, GTK_FILE_CHOOSER_ACTION_OPEN);
}

}  // namespace shell
