// GTK stand-ins for the system's message box and file and folder dialogs.
//
// Main thread only; each call runs the dialog modally and returns when it is closed.
#pragma once

#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "base/error.h"
#include "service/app_runtime.h"

namespace shell {

// A message box with no owner: `flags` are the Win32 button and icon bits (0x24 Yes and
// No with a question mark, 0x10 OK with an error icon, 0x40 OK with an information
// icon). Returns the Win32 code of the button: 1 OK, 6 Yes, 7 No; closing the box
// without a button answers No when it asked, else OK.
int ShowMessageBox(std::string_view caption, std::string_view text, unsigned flags);

// The chosen folder or file in Windows form, or "" when the user cancelled. `parent`
// may be null. The start folder is used only when it exists.
tx::Result<std::string> ChooseFolder(GtkWindow* parent, const service::DialogOptions& opts);
tx::Result<std::string> ChooseFile(GtkWindow* parent, const service::DialogOptions& opts);

}  // namespace shell
