// The DeveloperDiskImage folders the user chose (in a dialog or by name) while the
// program runs, in the order chosen, each once; kept in memory only. The installer
// extracts into them first, and they may lie outside the install root.
//
// Any thread; the list has its own lock, held only to copy or change it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace service {

class ChosenDirs {
 public:
  // Adds the cleaned `path` unless an entry equals it after cleaning.
  void add(std::string_view path);
  std::vector<std::string> list() const;
  // Whether `dir` is one of the entries, byte for byte.
  bool contains(std::string_view dir) const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> dirs_;  // guarded by mu_
};

}  // namespace service
