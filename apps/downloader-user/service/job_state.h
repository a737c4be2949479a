// One component's place in the current download run, as the page sees it, and the
// status words of a job. A plain value; the job table owns its records and hands out
// copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace service {

// Where a job stands. Its word (jobStatusWord) is what the page and the log see.
enum class JobStatus {
  Pending,      // "pending"
  Downloading,  // "downloading"
  Verifying,    // "verifying"
  Done,         // "done": downloaded, not (yet) installed
  Paused,       // "paused"
  Error,        // "error"
  Skipped,      // "skipped"
  Installing,   // "installing"
  Installed,    // "installed"
};

std::string_view jobStatusWord(JobStatus s);
// The status of a word; none for a word that is not one of the nine.
std::optional<JobStatus> jobStatusFromWord(std::string_view word);

// Ended well for the run: "done", "installed" or "skipped".
bool finishedOK(JobStatus s);
// Still to be fetched by a run: "pending", "paused" or "error".
bool waitsForFetch(JobStatus s);
// Will change no further in this run: "error", "skipped" or "installed".
bool settled(JobStatus s);
// The run is working on it or is about to: "pending", "downloading", "verifying", "installing".
bool inProgress(JobStatus s);

struct JobState {
  std::string ComponentID;
  std::string Name;
  std::string Version;
  JobStatus Status = JobStatus::Pending;
  int64_t Received = 0;
  int64_t Total = 0;
  double Percent = 0;
  std::string Message;
  std::string ZipPath;
  std::string TargetDir;

  bool operator==(const JobState&) const = default;
};

// Exactly the ten keys, always present; "status" is the status word.
void to_json(nlohmann::json& j, const JobState& s);

}  // namespace service
