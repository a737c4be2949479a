// The application log: one plain-text file per opening, under the install root's
// Downloader\logs folder. Process-wide state behind one lock; any thread may log.
// Until the first successful Init every line is dropped. Write errors are ignored.
//
// Messages use fmt's "{}" placeholders; callers quote a value with tx::Quote and write
// a list with tx::ListText, so each kind of line always has one fixed form.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"

namespace applog {

// Opens a new log file "<root>\Downloader\logs\YYYYMMDD-HHMMSS.log" (local time) and
// makes it current, then writes "log started: <path>". On failure the previous log
// stays current and the system error is returned unchanged.
tx::Status Init(std::string_view installRoot);

// The current log folder, or "" when no log was ever opened.
std::string Dir();

void Write(std::string_view level, std::string_view message);

template <class... Args>
void Infof(fmt::format_string<Args...> f, Args&&... args) {
  Write("INFO", fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void Errorf(fmt::format_string<Args...> f, Args&&... args) {
  Write("ERROR", fmt::format(f, std::forward<Args>(args)...));
}

// Formatting helpers, exposed for tests.
std::string RFC3339(std::chrono::system_clock::time_point t);   // 2026-08-15T09:30:05+08:00 or ...Z
std::string FileStamp(std::chrono::system_clock::time_point t);  // 20260815-093005

// Closes the current file and forgets the folder (tests only).
void ResetForTest();

}  // namespace applog
