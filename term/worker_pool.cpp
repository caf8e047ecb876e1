#include "worker_pool.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  ~WorkerPool() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& w : workers_) w.join();
  }

  bool run(std::size_t threads, const std::function<void(std::size_t)>& share,
           const std::function<void()>* whileWaiting) {
    const std::unique_lock<std::mutex> call(callMutex_, std::try_to_lock);
    if (!call.owns_lock()) return false;
    if (!grow(threads - 1)) return false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job_ = &share;
      threads_ = threads;
      open_ = true;
      ++generation_;
    }
    wake_.notify_all();
    share(0);
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;  // a worker that has not woken yet stays out
    while (!idle_.wait_for(lock, kHostPollInterval, [&] { return active_ == 0; }))
      if (whileWaiting) {
        lock.unlock();
        (*whileWaiting)();
        lock.lock();
      }
    job_ = nullptr;
    return true;
  }

 private:
  // At least `count` workers, or as many as could be started; false for none.
  bool grow(std::size_t count) {
    while (workers_.size() < count) {
      try {
        workers_.emplace_back(&WorkerPool::serve, this, workers_.size() + 1);
      } catch (...) {
        break;
      }
    }
    return !workers_.empty();
  }

  void serve(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::uint64_t seen = generation_;
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      if (!open_ || index >= threads_) continue;
      ++active_;
      const std::function<void(std::size_t)>* job = job_;
      lock.unlock();
      (*job)(index);
      lock.lock();
      if (--active_ == 0) idle_.notify_one();
    }
  }

  std::mutex callMutex_;  // one call at a time
  std::mutex mutex_;      // everything below
  std::condition_variable wake_, idle_;
  std::vector<std::thread> workers_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t threads_ = 0;
  std::uint64_t generation_ = 0;
  bool open_ = false, stop_ = false;
  std::size_t active_ = 0;
};

// The pool of this process. A child made by fork has none of its parent's
// threads: it leaves the copied pool alone and makes its own.
struct PoolOfProcess {
  ~PoolOfProcess() { delete pool; }
  WorkerPool* forThisProcess() {
    const pid_t pid = getpid();
    if (pool && owner != pid) pool = nullptr;  // the parent's: never touched again
    if (!pool) {
      pool = new WorkerPool;
      owner = pid;
    }
    return pool;
  }
  WorkerPool* pool = nullptr;
  pid_t owner = 0;
};

}  // namespace

bool runOnPool(std::size_t threads, const std::function<void(std::size_t)>& share,
               const std::function<void()>* whileWaiting) {
  if (threads < 2) return false;
  // Made on first use, destroyed with the plug-in's static objects.
  static PoolOfProcess pools;
  static std::mutex poolsMutex;
  WorkerPool* pool;
  try {
    const std::lock_guard<std::mutex> lock(poolsMutex);
    pool = pools.forThisProcess();
  } catch (...) {
    return false;  // no pool to be had: the caller starts threads of its own
  }
  return pool->run(threads, share, whileWaiting);
}
