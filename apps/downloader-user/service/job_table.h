// The job table: one record per component of the current download run, the run order,
// the components marked for installation after their download, and the progress
// aliases that route a companion's progress onto its product's card.
//
// The table is the only writer of these. Records and order change together: every id of
// the order has a record and every record has its place in the order. Every change of a
// record goes through `set`, `skip` or `requeue`; the events they cause ("dl:progress",
// through the Emit given at construction) are sent after the table's lock is released,
// so an Emit may read the table. Events carry copies, never the records.
//
// Threads: any thread may call any operation. The lock is held only for the look-up
// and the change itself; a JobChange runs under it and must not block or call back
// into the table.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/job_state.h"

namespace service {

using JobChange = std::function<void(JobState&)>;

class JobTable {
 public:
  using Emit = std::function<void(const JobState&)>;

  explicit JobTable(Emit emit);
  JobTable(const JobTable&) = delete;
  JobTable& operator=(const JobTable&) = delete;

  // ---- records and order ----
  // Replaces all records and the order with `jobs`, in this order (a repeated id keeps
  // its first place and its last record). Marks and aliases stay. No event.
  void plan(const std::vector<JobState>& jobs);
  // Applies `change` to the job of `id` and sends it; when a progress alias names a
  // product for `id`, also sends the product card's mirrored job. No job, no event.
  void set(const std::string& id, const JobChange& change);
  // Marks the job of `id` "skipped" ("用户跳过") and sends it, not mirrored. False when
  // there is no job.
  bool skip(const std::string& id);
  // Failed jobs go back into the queue ("pending", "重试"), without events. True when a
  // job then waits to be fetched ("pending" or "paused").
  bool requeue();
  // Forgets `id`: its record, its place in the order and its installation mark.
  void remove(const std::string& id);

  // ---- reads (copies) ----
  std::optional<JobState> find(const std::string& id) const;
  std::vector<JobState> snapshot() const;  // in run order
  // False when there is no job; else whether every job ended "done", "installed" or "skipped".
  bool allFinishedOK() const;

  // ---- installation marks and progress aliases ----
  // Marks every id of `bundle` for installation after its download (earlier marks stay)
  // and routes each companion's progress to `productID`'s card, replacing all aliases.
  void markBundle(const std::string& productID, const std::vector<std::string>& bundle);
  void markAutoInstall(const std::vector<std::string>& ids);  // adds marks only
  void setAliases(std::map<std::string, std::string> aliases);  // component -> product
  // Whether `id` was marked; the mark is used up.
  bool takeAutoInstall(const std::string& id);
  std::map<std::string, bool> autoInstallMarks() const;
  std::optional<std::map<std::string, std::string>> aliases() const;
  // End of a run: each product job that an alias named and that is still "done"
  // becomes "installed"; the aliases are dropped; those products' jobs are sent.
  void finishAliases();

 private:
  bool hasIncompleteAliasSiblingsLocked(const std::string& alias, const std::string& id) const;

  const Emit emit_;
  mutable std::mutex mu_;
  std::map<std::string, JobState> jobs_;  // guarded by mu_
  std::vector<std::string> order_;        // guarded by mu_; exactly the keys of jobs_
  std::optional<std::map<std::string, bool>> autoInstall_;        // guarded by mu_
  std::optional<std::map<std::string, std::string>> aliases_;     // guarded by mu_
};

}  // namespace service
