#include "platform/rozizuzu/worker_pool.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace rozizuzu {
namespace {

// Set on the pool's own threads, so that a Shutdown called from a job does not wait for itself.
thread_local bool t_inWorker = false;

}  // namespace

WorkerPool::WorkerPool(int limit) : state_(std::make_shared<State>()) { state_->limit = limit < 1 ? 1 : limit; }

WorkerPool::~WorkerPool() { Shutdown(0); }

void WorkerPool::SetLimit(int limit) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->limit = limit < 1 ? 1 : limit;
}

bool WorkerPool::Submit(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (state_->stopping) return false;
  state_->queue.push_back(std::move(job));
  if (state_->threads < state_->limit) {
    try {
      std::thread(ThreadMain, state_).detach();
      ++state_->threads;
    } catch (const std::system_error&) {
      if (state_->threads == 0) {
        state_->queue.pop_back();
        return false;
      }
    }
  }
  return true;
}

void WorkerPool::Shutdown(DWORD wait_ms) {
  std::deque<std::function<void()>> dropped;
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->stopping = true;
  dropped.swap(state_->queue);
  const int own = t_inWorker ? 1 : 0;
  state_->done.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return state_->busy <= own; });
  lock.unlock();
  // The dropped jobs release what they hold here, outside the lock.
}

void WorkerPool::ThreadMain(std::shared_ptr<State> state) {
  t_inWorker = true;
  std::unique_lock<std::mutex> lock(state->mutex);
  // A thread ends as soon as no job waits: a run makes its requests in bursts, and an idle thread would keep its
  // stack (under Wine about a MiB besides) for the rest of the run.
  while (!state->stopping && state->threads <= state->limit && !state->queue.empty()) {
    std::function<void()> job = std::move(state->queue.front());
    state->queue.pop_front();
    ++state->busy;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job reports its own failures; nothing may end the thread early.
    }
    job = nullptr;  // let go of what the job holds before taking the lock again
    lock.lock();
    --state->busy;
    state->done.notify_all();
  }
  --state->threads;
}

}  // namespace rozizuzu
