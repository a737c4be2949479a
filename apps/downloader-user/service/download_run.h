// The download queue's run: whether one is active, whether the page asked it to pause,
// and its one background task. A run is claimed by the call that starts it (or resumes
// it) and ends as the task's very last step.
//
// Threads: any thread may call any operation. The hand-over lock pairs the task's end
// (finish) with resume, so that a resume is never lost between a pass that ended on a
// pause and the end of the run; it is held only for that decision. The thread lock
// guards the thread object (replacing and joining it); it is never held while waiting
// for the hand-over lock, and the task never takes it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "base/error.h"

namespace service {

class DownloadRun {
 public:
  DownloadRun() = default;
  DownloadRun(const DownloadRun&) = delete;
  DownloadRun& operator=(const DownloadRun&) = delete;
  ~DownloadRun();  // waits for the task

  // Claims the run for a caller that is about to start one; false while one is active.
  // The caller then either starts the task or gives the claim up with release().
  bool claim();
  void release();
  bool active() const;

  void pause();
  void clearPause();
  bool pauseRequested() const;

  // Clears a pause request; then claims the run when none is active. True when claimed
  // (start or release follows); false when the active run goes on and sees the cleared
  // request at its end.
  bool resume();

  // Runs `task` in the background for a claimed run, after collecting the thread of a
  // task that has ended. When no thread can be started the claim is released and the
  // error is "start download task: <reason>".
  tx::Status start(std::function<void()> task);

  // The task's last step. When its pass ended on a pause that a resume has cleared since
  // and `jobsWait` (called under the hand-over lock) says jobs still wait, true: go over
  // the table again. Otherwise the run ends (no longer active) and false.
  bool finish(bool endedOnPause, const std::function<bool()>& jobsWait);

  // Waits for the task of the last run, if any, to end.
  void wait();

 private:
  std::mutex handoverMu_;
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
  std::mutex threadMu_;
  std::thread thread_;  // guarded by threadMu_
};

}  // namespace service
