// The system's modal message box with no owner window (Windows only): `flags` are the
// Win32 button and icon flags (kYesNoQuestion, kOkError, kOkInformation); returns the
// pressed button's code (kIDYes, kIDNo, kIDOk), 0 when no box could be shown.
// Blocks the calling thread until the box is closed.
#pragma once

#include <string_view>

namespace webview2 {

int SystemMessageBox(std::string_view caption, std::string_view text, unsigned flags);

}  // namespace webview2
