#include "parallel_units.h"

#include "cancellation.h"
#include "timeline.h"

#if OSMERIC_PARALLEL
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "worker_pool.h"
#endif

#if OSMERIC_PARALLEL
namespace {

// Pieces an owner cuts its slab into, at most: consecutive units in one
// piece share what the work loaded for the first. Near the slab's end a
// piece is at most a quarter of what is left, down to one unit, so that
// the last pieces anyone is still busy with when the others run dry are
// small (at 32 whole pieces, threads waited on the kernel's last pieces
// for 4 % of a 192 x 192 x 160 call on 15 threads).
constexpr std::size_t kPiecesPerSlab = 32;
constexpr std::uint32_t kTailShare = 4;

// Units front .. back - 1 of one slab, in one word: the owner takes from the
// front and thieves from the back, and no unit is taken twice.
class alignas(64) Slab {
 public:
  void reset(std::uint32_t front, std::uint32_t back) { range_.store(pack(front, back)); }

  bool takeFront(std::uint32_t piece, std::size_t& first, std::size_t& end) {
    std::uint64_t r = range_.load();
    for (;;) {
      const std::uint32_t f = frontOf(r), b = backOf(r);
      if (f >= b) return false;
      const std::uint32_t take = std::max<std::uint32_t>(1, std::min(piece, (b - f) / kTailShare));
      const std::uint32_t e = f + take;
      if (range_.compare_exchange_weak(r, pack(e, b))) {
        first = f;
        end = e;
        return true;
      }
    }
  }

  // The back half of what is left, at least one unit.
  bool takeBack(std::size_t& first, std::size_t& end) {
    std::uint64_t r = range_.load();
    for (;;) {
      const std::uint32_t f = frontOf(r), b = backOf(r);
      if (f >= b) return false;
      const std::uint32_t s = b - (b - f + 1) / 2;
      if (range_.compare_exchange_weak(r, pack(f, s))) {
        first = s;
        end = b;
        return true;
      }
    }
  }

  std::uint32_t left() const {
    const std::uint64_t r = range_.load(std::memory_order_relaxed);
    return frontOf(r) < backOf(r) ? backOf(r) - frontOf(r) : 0;
  }

 private:
  static std::uint64_t pack(std::uint32_t front, std::uint32_t back) {
    return (static_cast<std::uint64_t>(back) << 32) | front;
  }
  static std::uint32_t frontOf(std::uint64_t r) { return static_cast<std::uint32_t>(r); }
  static std::uint32_t backOf(std::uint64_t r) { return static_cast<std::uint32_t>(r >> 32); }

  std::atomic<std::uint64_t> range_{0};
};

// The fullest slab other than `own`, or none.
Slab* fullestOther(std::vector<Slab>& slabs, std::size_t own) {
  Slab* best = nullptr;
  std::uint32_t most = 0;
  for (std::size_t s = 0; s < slabs.size(); ++s)
    if (s != own && slabs[s].left() > most) {
      most = slabs[s].left();
      best = &slabs[s];
    }
  return best;
}

}  // namespace
#endif

StepThreads::StepThreads(std::size_t wanted) {
#if OSMERIC_PARALLEL
  if (wanted > 1) pool_ = holdWorkers(wanted - 1, workers_);
#else
  (void)wanted;
#endif
}

StepThreads::~StepThreads() {
#if OSMERIC_PARALLEL
  releaseWorkers(pool_);
#endif
}

void StepThreads::run(std::size_t units, const UnitWork& work, CancellationPoll* cancel) const {
  if (units == 0) return;
#if OSMERIC_PARALLEL
  if (pool_ && units <= UINT32_MAX) {
    const std::size_t threads = count();
    std::vector<Slab> slabs(threads);
    for (std::size_t t = 0; t < threads; ++t)
      slabs[t].reset(static_cast<std::uint32_t>(units * t / threads),
                     static_cast<std::uint32_t>(units * (t + 1) / threads));
    const std::uint32_t piece =
        static_cast<std::uint32_t>(std::max<std::size_t>(1, units / (threads * kPiecesPerSlab)));
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> failures(threads);
    const std::function<void(std::size_t)> share = [&](std::size_t t) {
      OSMERIC_TIMELINE_SHARE(t);
      try {
        std::size_t first, end;
        for (;;) {
          while (!failed.load(std::memory_order_relaxed) && slabs[t].takeFront(piece, first, end)) {
            OSMERIC_TIMELINE_UNITS(t, first, end);
            work(t, first, end);
          }
          // Its own slab is done: half of what is left of the fullest one
          // becomes its slab, and others may take from it in turn.
          Slab* other = failed.load(std::memory_order_relaxed) ? nullptr : fullestOther(slabs, t);
          if (!other) break;
          if (other->takeBack(first, end))
            slabs[t].reset(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end));
        }
      } catch (...) {
        failures[t] = std::current_exception();
        failed = true;
      }
    };
    if (OSMERIC_TIMELINE_ONE_THREAD()) {
      // The benchmark's measure of the split's own work: every slab in turn
      // on the calling thread, in the same pieces, nothing stolen.
      for (std::size_t t = 0; t < threads; ++t) {
        OSMERIC_TIMELINE_SHARE(t);
        std::size_t first, end;
        while (slabs[t].takeFront(piece, first, end)) {
          OSMERIC_TIMELINE_UNITS(t, first, end);
          work(t, first, end);
        }
      }
      return;
    }
    // Only the calling thread may ask the host; the others read its answer.
    const std::function<void()> askHost = [cancel] { cancel->askHost(); };
    {
      OSMERIC_TIMELINE_RUN();
      runOnWorkers(pool_, workers_, share, cancel ? &askHost : nullptr);
    }
    for (const std::exception_ptr& f : failures)
      if (f) std::rethrow_exception(f);
    return;
  }
#else
  (void)cancel;
#endif
  OSMERIC_TIMELINE_UNITS(0, 0, units);
  work(0, 0, units);
}
