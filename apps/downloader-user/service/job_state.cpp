/*
 * Maps each JobStatus to its word and back through one table, groups statuses into the predicates
 * that the run and the page test, and writes a JobState as the page's JSON. Both lookups scan
 * kWords in order, so the table alone decides the words. An unknown word gives no status, and a
 * status missing from the table gives an empty word.
 */
#include "service/job_state.h"

#include <array>
#include <utility>

namespace service {

namespace {

// The one table of status words, in the order of the enum.
constexpr std::array<std::pair<JobStatus, std::string_view>, 9> kWords{{
    {JobStatus::Pending, "pending"},
    {JobStatus::Downloading, "downloading"},
    {JobStatus::Verifying, "verifying"},
    {JobStatus::Done, "done"},
    {JobStatus::Paused, "paused"},
    {JobStatus::Error, "error"},
    {JobStatus::Skipped, "skipped"},
    {JobStatus::Installing, "installing"},
    {JobStatus::Installed, "installed"},
}};

}  // namespace

std::string_view jobStatusWord(JobStatus s) {
  for (const auto& [status, word] : kWords) {
    if (status == s) return word;
  }
  // Reached only for a value that is not one of the nine listed in kWords.
  return "";
}

std::optional<JobStatus> jobStatusFromWord(std::string_view word) {
  for (const auto& [status, w] : kWords) {
    if (w == word) return status;
  }
  return std::nullopt;
}

// The groups overlap: Error both waits for fetch and is settled, and Pending both waits for fetch
// and is in progress. So a caller cannot treat these predicates as a partition.
bool finishedOK(JobStatus s) {
  return s == JobStatus::Done || s == JobStatus::Installed || s == JobStatus::Skipped;
}

bool waitsForFetch(JobStatus s) {
  return s == JobStatus::Pending || s == JobStatus::Paused || s == JobStatus::Error;
}

bool settled(JobStatus s) {
  return s == JobStatus::Error || s == JobStatus::Skipped || s == JobStatus::Installed;
}

bool inProgress(JobStatus s) {
  return s == JobStatus::Pending || s == JobStatus::Downloading || s == JobStatus::Verifying ||
         s == JobStatus::Installing;
}

// "status" is written as its word, never as the enum's number. The other nine fields are copied as
// they stand.
void to_json(nlohmann::json& j, const JobState& s) {
  j = nlohmann::json{
      {"component_id", s.ComponentID}, {"name", s.Name},         {"version", s.Version},
      {"status", jobStatusWord(s.Status)}, {"received", s.Received}, {"total", s.Total},
      {"percent", s.Percent},          {"message", s.Message},   {"zip_path", s.ZipPath},
      {"target_dir", s.TargetDir},
  };
}

}  // namespace service
