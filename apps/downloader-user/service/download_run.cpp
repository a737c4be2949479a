#include "service/download_run.h"

#include <string>
#include <system_error>
#include <utility>

namespace service {

DownloadRun::~DownloadRun() { wait(); }

bool DownloadRun::claim() {
  bool idle = false;
  return running_.compare_exchange_strong(idle, true);
}

void DownloadRun::release() { running_.store(false); }

bool DownloadRun::active() const { return running_.load(); }

void DownloadRun::pause() { paused_.store(true); }

void DownloadRun::clearPause() { paused_.store(false); }

bool DownloadRun::pauseRequested() const { return paused_.load(); }

bool DownloadRun::resume() {
  // Together with finish: either the task sees the cleared request and goes on, or
  // this call sees the run ended and claims a new one.
  std::lock_guard lock(handoverMu_);
  paused_.store(false);
  return claim();
}

tx::Status DownloadRun::start(std::function<void()> task) {
  std::lock_guard lock(threadMu_);
  // A finished task has released the run as its last step; collect it before replacing.
  if (thread_.joinable()) thread_.join();
  try {
    thread_ = std::thread(std::move(task));
  } catch (const std::system_error& e) {
    release();
    return tx::Fail(std::string("start download task: ") + e.what());
  }
  return tx::Ok();
}

bool DownloadRun::finish(bool endedOnPause, const std::function<bool()>& jobsWait) {
  std::lock_guard lock(handoverMu_);
  // A resume that came after the pass saw the pause cleared the request and answered
  // success without starting anything: go over the same table again, as it would have.
  if (endedOnPause && !paused_.load() && jobsWait()) return true;
  running_.store(false);
  return false;
}

void DownloadRun::wait() {
  std::lock_guard lock(threadMu_);
  if (thread_.joinable()) thread_.join();
}

}  // namespace service
