// The job table's writers, shared by the download queue, the installer and tests.
//
// setJob is the only way a job changes once a run has started: it edits the record
// under `mu`, builds the mirrored record for the product card that a progress alias
// names, releases `mu`, and then sends "dl:progress" for the component and, when
// mirrored, for the product. Events always carry copies. Any thread may call these;
// none may be called with `mu` held (except the *Locked helper, which requires it).
#pragma once

#include <functional>
#include <string>

#include "service/downloader_service.h"
#include "service/job_state.h"

namespace service {

using JobChange = std::function<void(JobState&)>;

// Applies `change` (which must not block) to the job of `id`; no job, no event.
void setJob(DownloaderService& s, const std::string& id, const JobChange& change);

// Sends "dl:progress" with `job` when a runtime is attached.
void emitJob(DownloaderService& s, const JobState& job);

// With `mu` held: whether another component aliased to `alias` has no job or a job
// that has not ended in "error", "skipped" or "installed".
bool hasIncompleteAliasSiblingsLocked(const DownloaderService& s, const std::string& alias, const std::string& id);

// End of a run: each product job that a progress alias named and that is still "done"
// becomes "installed"; the aliases are dropped; the products' jobs are sent.
void finishProgressAliases(DownloaderService& s);

}  // namespace service
