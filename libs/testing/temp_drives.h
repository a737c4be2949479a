// Test fixture: a private drives folder for one test.
//
// Creates <tmp>/drives/{c,d}, <tmp>/home and <tmp>/tmp, and points TX_DRIVES_DIR, HOME,
// TMPDIR and APPDATA ("C:\Users\tester\AppData\Roaming") at them; the previous values
// come back and the folder is removed on destruction. Not thread-safe: build it before
// the test starts threads.
//
// On Windows the drives are the system's: D: must be a scratch drive (see
// temp_drives.cpp); USERPROFILE, TMP and TEMP point into the temporary folder, and what
// the test adds to C:\, C:\Users and D:\ is removed on destruction. drives() is empty.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace txtest {

class TempDrives {
 public:
  TempDrives();
  ~TempDrives();
  TempDrives(const TempDrives&) = delete;
  TempDrives& operator=(const TempDrives&) = delete;

  const std::string& root() const { return root_; }       // host path of the temp folder
  const std::string& drives() const { return drives_; }   // host path of the drives folder
  std::string Host(std::string_view winPath) const;       // host path of a Windows path

  // Shortcuts that fail the current test on error.
  void Write(std::string_view winPath, std::string_view data) const;  // makes parents
  std::string Read(std::string_view winPath) const;
  void Mkdir(std::string_view winPath) const;

 private:
  std::string root_, drives_;
  std::map<std::string, std::optional<std::string>> saved_;
  std::vector<std::string> cBefore_, usersBefore_;  // Windows: C:\ and C:\Users at the start
};

}  // namespace txtest
