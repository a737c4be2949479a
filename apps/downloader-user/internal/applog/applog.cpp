/*
 * Keeps one process-wide log file and its folder behind a mutex. Init makes root\Downloader\logs
 * and opens a file named by local second, then swaps it in. Write formats a timestamped line and
 * appends it only while a file is open. The formatting helpers turn local time into RFC 3339 and
 * file-stamp text.
 */
#include "internal/applog/applog.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/platform.h"
#include "winpath/winpath.h"

namespace applog {

namespace {

// The file stays empty until an Init succeeds, which makes Write drop every line.
struct State {
  std::mutex mu;
  std::optional<platform::File> file;  // guarded by mu
  std::string dir;                     // guarded by mu
};

State& S() {
  static State* s = new State;  // never destroyed: threads may log during exit
  return *s;
}

}  // namespace

std::string RFC3339(std::chrono::system_clock::time_point t) {
  const platform::LocalTime lt = platform::ToLocal(t);
  std::string zone = "Z";
  // A zero offset prints "Z". Otherwise the offset is turned into hours and minutes, e.g. -18000 s
  // → 300 min → "-05:00".
  if (lt.utcOffsetSeconds != 0) {
    const int off = std::abs(lt.utcOffsetSeconds) / 60;
    zone = fmt::format("{}{:02}:{:02}", lt.utcOffsetSeconds < 0 ? '-' : '+', off / 60, off % 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", lt.year, lt.month, lt.day, lt.hour,
                     lt.minute, lt.second, zone);
}

std::string FileStamp(std::chrono::system_clock::time_point t) {
  const platform::LocalTime lt = platform::ToLocal(t);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", lt.year, lt.month, lt.day, lt.hour, lt.minute,
                     lt.second);
}

tx::Status Init(std::string_view installRoot) {
  const std::string dir = winpath::Join({installRoot, "Downloader", "logs"});
  if (auto st = platform::MkdirAll(dir); !st) return st;
  // Two Inits in the same second get the same name; Append mode then adds to that file instead of
  // truncating it.
  const std::string path = winpath::Join({dir, FileStamp(std::chrono::system_clock::now()) + ".log"});
  auto f = platform::File::Open(path, platform::File::Mode::Append, 0644);
  if (!f) return tx::Fail(f.error());
  {
    State& s = S();
    std::lock_guard lock(s.mu);
    // The old file is closed before the new one is installed.
    s.file.reset();
    s.file.emplace(std::move(*f));
    s.dir = dir;
  }
  // Called only after the lock is released: Infof goes through Write, which takes the same
  // non-recursive mutex.
  Infof("log started: {}", path);
  return {};
}

std::string Dir() {
  State& s = S();
  std::lock_guard lock(s.mu);
  return s.dir;
}

void Write(std::string_view level, std::string_view message) {
  // Time and text are formatted before the lock, so lines written at nearly the same
  // moment may land out of time order, but never interleave.
  const std::string line =
      fmt::format("{} [{}] {}\n", RFC3339(std::chrono::system_clock::now()), level, message);
  State& s = S();
  std::lock_guard lock(s.mu);
  // The write's result is discarded, so a full disk never reaches the caller.
  if (s.file) (void)s.file->WriteAll(line);
}

void ResetForTest() {
  State& s = S();
  std::lock_guard lock(s.mu);
  s.file.reset();
  s.dir.clear();
}

}  // namespace applog
