// A bounded pool of worker threads that runs jobs in the order they were submitted; a thread lives only while
// jobs wait.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace rozizuzu {

class WorkerPool {
 public:
  explicit WorkerPool(int limit);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // At most limit threads run jobs at once; threads above a lowered limit end once their job is done.
  void SetLimit(int limit);
  // Queues the job, starting a thread when the limit allows. False after Shutdown, or when no thread exists and
  // none can be started.
  bool Submit(std::function<void()> job);
  // Refuses new jobs, drops the waiting ones and waits up to wait_ms for the running ones to return. Threads
  // that are still busy then end on their own; they keep only what their job holds.
  void Shutdown(DWORD wait_ms);

 private:
  // Shared with the threads, so that a thread that outlives the pool still has its queue and counters.
  struct State {
    std::mutex mutex;
    std::condition_variable done;  // a job has returned
    std::deque<std::function<void()>> queue;
    int limit = 1;
    int threads = 0;
    int busy = 0;
    bool stopping = false;
  };

  static void ThreadMain(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace rozizuzu
