// Test fixture: a fake xdg-open first on PATH for the fixture's lifetime.
//
// The fake writes its arguments, NUL-separated, to a record file that is renamed into
// place, so a reader never sees half of it. Build it after the TempDrives fixture,
// before the test starts threads (it changes PATH); PATH comes back on destruction.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace txtest {

class FakeOpener {
 public:
  explicit FakeOpener(const std::string& hostTempRoot);
  ~FakeOpener();
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // The arguments of the next run, waiting up to `seconds` for it (the opener is
  // started, not waited for); nullopt when it did not run.
  std::optional<std::vector<std::string>> Next(double seconds = 10);
  // True when nothing was opened within a short grace period.
  bool NothingOpened() { return !Next(0.3); }

  const std::string& bin() const { return bin_; }  // Windows-form folder holding the fake
  std::string PathValue() const;                   // the PATH the fixture set

 private:
  std::string bin_, record_;
  std::optional<std::string> saved_;
};

}  // namespace txtest
