// One component's place in the current download run, as the page sees it.
// A plain value; the job table owns its records and hands out copies.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace service {

struct JobState {
  std::string ComponentID;
  std::string Name;
  std::string Version;
  std::string Status;  // "pending", "downloading", "verifying", "done", "paused", "error",
                       // "skipped", "installing", "installed"
  int64_t Received = 0;
  int64_t Total = 0;
  double Percent = 0;
  std::string Message;
  std::string ZipPath;
  std::string TargetDir;

  bool operator==(const JobState&) const = default;
};

// Exactly the ten keys, always present.
void to_json(nlohmann::json& j, const JobState& s);

}  // namespace service
