#pragma once
// Splits a step's independent units of work over threads. Pixels do not
// depend on one another, so the split changes no bit. The host's thread
// always takes a share; with OSMERIC_PARALLEL off it takes all of them.
//
// Each thread owns one contiguous slab of the units, balanced, and works
// through it from the front, so that what it loaded for one unit (a band of
// layers, say) serves the next. A thread whose slab is done takes the back
// half of what is left of the fullest slab: a thread that starts late or
// runs slow holds up little, and others may take from its new slab in turn.
#include <cstddef>
#include <functional>

class CancellationPoll;
class WorkerPool;

// work(worker, first, end) on a contiguous range of units.
using UnitWork = std::function<void(std::size_t, std::size_t, std::size_t)>;

// The threads of one step, held while this lives: the calling thread and up
// to wanted - 1 of the pool's workers (worker_pool.h), or the calling thread
// alone when another call holds them. What each thread's work writes is
// made for count() threads, on the calling thread, before run().
class StepThreads {
 public:
  explicit StepThreads(std::size_t wanted);
  ~StepThreads();
  StepThreads(const StepThreads&) = delete;
  StepThreads& operator=(const StepThreads&) = delete;

  std::size_t count() const { return 1 + workers_; }

  // Calls work(worker, first, end) on contiguous ranges covering 0 ..
  // units - 1, with worker < count(); worker 0 is the calling thread. A
  // worker's calls come one after another, never at once. An exception
  // thrown by work stops every worker at its next range and is rethrown here
  // once all have ended. Once its own share is done, the calling thread
  // keeps asking `cancel` for the host while it waits on the others.
  void run(std::size_t units, const UnitWork& work, CancellationPoll* cancel = nullptr) const;

 private:
  // Unused in a build without threads.
  [[maybe_unused]] WorkerPool* pool_ = nullptr;
  std::size_t workers_ = 0;
};

// A step whose work needs nothing made per thread.
inline void runUnits(std::size_t units, std::size_t threads, const UnitWork& work,
                     CancellationPoll* cancel = nullptr) {
  StepThreads(threads < units ? threads : units).run(units, work, cancel);
}
