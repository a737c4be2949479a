// The command line a Windows program receives, built from separate arguments so that
// the program's C runtime splits it back into exactly those arguments (quotes and the
// backslashes before them escaped). No shell ever reads it.
#pragma once

#include <string>
#include <vector>

namespace platform::win32 {

// `program` then each argument, joined by spaces; an argument is quoted when it is
// empty or holds a space, tab, newline or quote.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args);
// One argument in that form.
std::string QuoteArg(const std::string& arg);

}  // namespace platform::win32
