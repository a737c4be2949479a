// A text replaced whole without a lock: readers see the old or the new value, never a
// torn one. Used for the catalogue source and the install root.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace service {

class AtomicText {
 public:
  AtomicText() : v_(std::make_shared<const std::string>()) {}
  explicit AtomicText(std::string s) : v_(std::make_shared<const std::string>(std::move(s))) {}
  std::string load() const { return *v_.load(); }
  void store(std::string s) { v_.store(std::make_shared<const std::string>(std::move(s))); }

 private:
  std::atomic<std::shared_ptr<const std::string>> v_;
};

}  // namespace service
