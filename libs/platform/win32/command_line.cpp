#include "platform/win32/command_line.h"

namespace platform::win32 {

std::string QuoteArg(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are escaped, and the quote itself.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled so it stays a closing quote.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  // The program name is read by different rules: no escapes, only quotes.
  std::string out = program.find_first_of(" \t") == std::string::npos ? program : "\"" + program + "\"";
  for (const auto& a : args) {
    out.push_back(' ');
    out += QuoteArg(a);
  }
  return out;
}

}  // namespace platform::win32
