#include "worker_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The workers run the kernels' loops alone, whose frames are small; a
// smaller stack than the default 8 MiB keeps the address space that the
// pool reserves in proportion (hosts may run under a cap on it).
constexpr std::size_t kWorkerStackBytes = std::size_t{2} << 20;

// A thread that sleeps on a condition variable takes 0.05 to 0.2 ms to run
// again once woken on this shared VM (an idle virtual CPU is woken by its
// host), twice per step: the workers at its start, the calling thread at
// its end. A call's steps follow one another within a fraction of a
// millisecond, so a worker done with one watches for the next this long
// before it sleeps, and the calling thread watches its workers end this
// long before it sleeps (at most one step's wait: it polls the host).
constexpr std::chrono::microseconds kWorkerWatch{150};
constexpr std::chrono::microseconds kCallerWatch{2000};

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Whether `done` held within `limit`, asking it between short pauses.
template <class Done>
bool watchFor(std::chrono::microseconds limit, Done done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() > end) return done();
  }
}

}  // namespace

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
    for (const std::unique_ptr<Worker>& w : workers_) pthread_join(w->thread, nullptr);
  }

  // One step of one call at a time: false when another holds the pool.
  bool tryHold() { return callMutex_.try_lock(); }
  void release() { callMutex_.unlock(); }

  // At least `count` workers, or as many as could be started: how many the
  // step may use. Only for the holder.
  std::size_t grow(std::size_t count) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
      pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
      while (workers_.size() < count && start(attributes)) {
      }
      pthread_attr_destroy(&attributes);
    }
    return std::min(count, workers_.size());
  }

  // Only for the holder, with at most grow()'s count of workers.
  void run(std::size_t workers, const std::function<void(std::size_t)>& share,
           const std::function<void()>* whileWaiting) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job_ = &share;
      threads_ = workers + 1;
      open_ = true;
      ++generation_;
    }
    wake_.notify_all();
    share(0);
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;  // a worker that has not woken yet stays out
    lock.unlock();
    watchFor(kCallerWatch, [&] { return active_.load(std::memory_order_acquire) == 0; });
    lock.lock();
    while (!idle_.wait_for(lock, kHostPollInterval, [&] { return active_ == 0; }))
      if (whileWaiting) {
        lock.unlock();
        (*whileWaiting)();
        lock.lock();
      }
    job_ = nullptr;
  }

 private:
  // One more worker; false when none could be started.
  bool start(const pthread_attr_t& attributes) {
    try {
      workers_.reserve(workers_.size() + 1);  // so that keeping it cannot fail
      workers_.push_back(std::make_unique<Worker>());
    } catch (...) {
      return false;
    }
    // What the new thread starts from is its own, and the pool's to free: a
    // thread that frees makes glibc give it an arena too. It takes part from
    // the next job on.
    Worker& worker = *workers_.back();
    worker = Worker{this, workers_.size(), generation_, pthread_t()};
    if (pthread_create(&worker.thread, &attributes, &WorkerPool::begin, &worker) != 0) {
      workers_.pop_back();
      return false;
    }
    return true;
  }

  struct Worker {
    WorkerPool* pool;
    std::size_t index;
    std::uint64_t generation;  // the last job it does not take part in
    pthread_t thread;
  };

  static void* begin(void* start) {
    const Worker& w = *static_cast<const Worker*>(start);
    w.pool->serve(w.index, w.generation);
    return nullptr;
  }

  void serve(std::size_t index, std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!stop_ && generation_ == seen) {
        lock.unlock();
        watchFor(kWorkerWatch,
                 [&] { return generation_.load(std::memory_order_acquire) != seen; });
        lock.lock();
      }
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
  std::vector<std::unique_ptr<Worker>> workers_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t threads_ = 0;
  // Written under mutex_; also watched without it.
  std::atomic<std::uint64_t> generation_{0};
  bool open_ = false, stop_ = false;
  std::atomic<std::size_t> active_{0};
};

namespace {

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

WorkerPool* holdWorkers(std::size_t workers, std::size_t& held) {
  held = 0;
  if (workers == 0) return nullptr;
  // Made on first use, destroyed with the plug-in's static objects.
  static PoolOfProcess pools;
  static std::mutex poolsMutex;
  WorkerPool* pool;
  try {
    const std::lock_guard<std::mutex> lock(poolsMutex);
    pool = pools.forThisProcess();
  } catch (...) {
    return nullptr;  // no pool to be had: the calling thread alone
  }
  if (!pool->tryHold()) return nullptr;
  held = pool->grow(workers);
  if (held == 0) {
    pool->release();
    return nullptr;
  }
  return pool;
}

void releaseWorkers(WorkerPool* pool) {
  if (pool) pool->release();
}

void runOnWorkers(WorkerPool* pool, std::size_t workers,
                  const std::function<void(std::size_t)>& share,
                  const std::function<void()>* whileWaiting) {
  pool->run(workers, share, whileWaiting);
}
