// Test helpers that fill a job table the way a run would have left it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "service/job_state.h"
#include "service/job_table.h"

namespace service::testing {

// Puts `job` into the table: it replaces the record of the same id in its place, or
// joins the end of the order.
inline void PutJob(JobTable& table, const JobState& job) {
  std::vector<JobState> all = table.snapshot();
  bool replaced = false;
  for (auto& j : all) {
    if (j.ComponentID == job.ComponentID) {
      j = job;
      replaced = true;
    }
  }
  if (!replaced) all.push_back(job);
  table.plan(all);
}

// The status of a word the test knows to be one; a typo fails loudly.
inline JobStatus StatusOf(const std::string& word) {
  auto s = jobStatusFromWord(word);
  if (!s) throw std::invalid_argument("not a job status: " + word);
  return *s;
}

}  // namespace service::testing
