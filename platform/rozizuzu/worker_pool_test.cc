#include "platform/rozizuzu/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace rozizuzu {
namespace {

// Records the jobs that ran, in their order, and lets the test wait for a number of them (a generous bound turns
// a job that never runs into a failure instead of a hang).
class RunLog {
 public:
  std::function<void()> Job(int id) {
    return [this, id] {
      std::lock_guard<std::mutex> lock(mutex_);
      ran_.push_back(id);
      changed_.notify_all();
    };
  }
  std::vector<int> WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return ran_.size() >= count; });
    return ran_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> ran_;
};

TEST(WorkerPoolTest, RunsJobsInOrderAndAgainAfterItsThreadsEnded) {
  RunLog log;
  WorkerPool pool(1);
  for (int id = 1; id <= 3; ++id) ASSERT_TRUE(pool.Submit(log.Job(id)));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), log.WaitFor(3));
  // The queue ran dry, so its thread ends (or is ending): a later job still gets a thread.
  ASSERT_TRUE(pool.Submit(log.Job(4)));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), log.WaitFor(4));
  pool.Shutdown(1000);
  EXPECT_FALSE(pool.Submit(log.Job(5))) << "refused after Shutdown";
}

}  // namespace
}  // namespace rozizuzu
