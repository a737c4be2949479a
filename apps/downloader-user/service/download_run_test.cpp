#include "service/download_run.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace service {
namespace {

TEST(QueueRun, ClaimReleaseAndPause) {
  DownloadRun run;
  EXPECT_FALSE(run.active());
  ASSERT_TRUE(run.claim());
  EXPECT_FALSE(run.claim());  // one run at a time
  EXPECT_TRUE(run.active());
  run.release();
  EXPECT_FALSE(run.active());

  run.pause();
  EXPECT_TRUE(run.pauseRequested());
  // A resume with no active run clears the request and claims a new run.
  EXPECT_TRUE(run.resume());
  EXPECT_FALSE(run.pauseRequested());
  EXPECT_TRUE(run.active());
  // With a run active it only clears the request.
  run.pause();
  EXPECT_FALSE(run.resume());
  EXPECT_FALSE(run.pauseRequested());
  EXPECT_TRUE(run.active());
}

// The task's end: it goes on only after a pause that a resume has cleared, and only
// while jobs wait; otherwise the run ends.
TEST(QueueRun, FinishGoesOnOnlyAfterAClearedPause) {
  DownloadRun run;
  ASSERT_TRUE(run.claim());
  run.pause();
  EXPECT_FALSE(run.finish(true, [] { return true; }));  // still paused: the run ends
  EXPECT_FALSE(run.active());

  ASSERT_TRUE(run.claim());
  run.clearPause();
  int asked = 0;
  EXPECT_TRUE(run.finish(true, [&] { return ++asked, true; }));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(run.active());
  EXPECT_FALSE(run.finish(true, [] { return false; }));   // nothing waits
  ASSERT_TRUE(run.claim());
  EXPECT_FALSE(run.finish(false, [&] { return ++asked, true; }));  // not ended on a pause
  EXPECT_EQ(asked, 1);
}

TEST(QueueRun, StartRunsTheTaskAndWaitCollectsIt) {
  DownloadRun run;
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(run.claim());
    ASSERT_TRUE(run.start([&] {
      ran++;
      run.finish(false, [] { return false; });
    }));
    run.wait();
    EXPECT_FALSE(run.active());
  }
  EXPECT_EQ(ran.load(), 3);
}

// A resume racing with the task's end is never lost: either the task goes on, or the
// resume claims a new run. Run under ThreadSanitizer, this also checks the flags and
// the thread object are shared safely.
TEST(QueueRun, ResumeRacingTheEndIsNeverLost) {
  for (int round = 0; round < 200; ++round) {
    DownloadRun run;
    ASSERT_TRUE(run.claim());
    run.pause();
    std::atomic<bool> wentOn{false};
    std::thread task([&] {
      if (run.finish(true, [] { return true; })) {
        wentOn = true;
        run.release();
      }
    });
    const bool claimed = run.resume();
    task.join();
    EXPECT_NE(claimed, wentOn.load()) << round;  // exactly one of them carries on
    if (claimed) run.release();
    EXPECT_FALSE(run.active());
  }
}

}  // namespace
}  // namespace service
