// The parallel build: how much faster it makes a call than one thread, and
// how close that comes to what the machine itself gives, in one run:
//
//   osmeric_ceiling VOLUME_1 PLANE_1 VOLUME_P PLANE_P [PROCESSES [CALLS [ROUNDS [FILTER]]]]
//
// VOLUME_1 and PLANE_1 are the default build's plug-ins (one thread),
// VOLUME_P and PLANE_P the parallel build's. For each case it times, round
// after round: one call of the default build, one of the parallel build, and
// the ceiling, PROCESSES (default: the core count) separate processes each
// calling the default build at once, each warmed up by a call of its own.
// It prints the medians over the rounds and
//
//   speed-up  = one thread / parallel
//   ceiling   = PROCESSES x one thread / (a call's time among PROCESSES at once)
//   share     = speed-up / ceiling
//
// and checks that both builds give the same bits. FILTER, if given, keeps
// the cases whose name contains it.
//
// Beside each case it measures, in the same rounds, what a single call on
// PROCESSES threads can reach on this machine whatever its kernel:
//
//   copies    = the call's copies alone on PROCESSES threads, at their
//               fastest: the input into a new float image (memcpy), then the
//               host's new double array, made as the host makes it, filled
//               from a float image with streaming stores; both buffers
//               advised for huge pages, as the call advises its own
//   allow     = N at once / (PROCESSES x copies), the share a call could
//               reach if its kernel took no time at all
//   in step   = PROCESSES threads sharing PROCESSES x (one parallel call's
//               time) of pure arithmetic, each taking the next small piece
//               as it frees up: the time to the last piece done, over one
//               thread's time for its part alone (the least over a few
//               piece sizes).
//               A call waits for its slowest thread; separate processes do
//               not. 1 / (in step) is the share such a call can reach.
//   summed    = one thread x the calls per second of the PROCESSES together
//               (the sum of each one's 1 / its median): what a call whose
//               threads take the next piece as they free up can reach on
//               the same CPUs, the slower ones (shared with other work)
//               counted at their speed, where the ceiling's median counts
//               every process at a middle one; "of it" the speed-up's share
//               of that
//
// Its own copies and arithmetic run on the parallel build's pool, as a
// call's steps do; the benchmark is built only in the parallel build.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include "mex_plugin.h"
#include "bench_arrays.h"
#include "mx_test_host.h"
#include "plugin_timing.h"
#include "term/parallel_units.h"

namespace {

// What `processes` processes making the same calls at once give: a call's
// median time, and the calls per second of all of them together (the sum of
// each one's 1 / its median), which counts the processes the machine ran
// slower (vCPUs that other work shares) as a median does not.
struct SideBySide {
  double median, callsPerSecond;
};

// Each process loads the plug-in and warms up before all start together.
SideBySide timeSideBySide(const std::string& path, const mxArray* prhs[2], int processes, int calls) {
  int ready[2], go[2], report[2];
  if (pipe(ready) || pipe(go) || pipe(report)) std::exit(1);
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t pid = fork();
    if (pid < 0) std::exit(1);
    if (pid == 0) {
      close(go[1]);
      double seconds = 0;
      {
        const MexPlugin plugin(path);
        mxArray* last = nullptr;
        mxArray* plhs[1] = {nullptr};
        plugin.call(1, plhs, 2, prhs);  // its own warm-up
        last = plhs[0];
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        if (read(go[0], &byte, 1) != 0) _exit(1);  // all start when go closes
        seconds = timeCalls(plugin, prhs, calls, &last);
        mxTestDestroyArray(last);
      }
      if (write(report[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
      _exit(0);
    }
    children.push_back(pid);
  }
  close(ready[1]);
  close(report[1]);
  close(go[0]);
  for (int p = 0; p < processes; ++p) {
    char byte;
    if (read(ready[0], &byte, 1) != 1) std::exit(1);
  }
  close(go[1]);
  std::vector<double> medians;
  for (int p = 0; p < processes; ++p) {
    double seconds;
    if (read(report[0], &seconds, sizeof seconds) != sizeof seconds) std::exit(1);
    medians.push_back(seconds);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(report[0]);
  double rate = 0;
  for (double m : medians) rate += 1 / m;
  return {median(medians), rate};
}

// Part `i` of `parts` of the range [0, n).
std::pair<std::size_t, std::size_t> partOf(std::size_t n, int i, int parts) {
  return {n * i / parts, n * (i + 1) / parts};
}

// to[k] = from[k] for k < n, written past the caches as a large copy is:
// the least memory traffic a float-to-double copy can make.
void widenStreaming(const float* from, std::size_t n, double* to) {
  std::size_t k = 0;
  for (; k < n && reinterpret_cast<std::uintptr_t>(to + k) % 16 != 0; ++k) to[k] = from[k];
  for (; k + 2 <= n; k += 2)
    _mm_stream_pd(to + k, _mm_cvtps_pd(_mm_castsi128_ps(
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + k)))));
  for (; k < n; ++k) to[k] = from[k];
  _mm_sfence();
}

// Huge pages for a fresh buffer, as the call asks for its own, so that the
// copies fault as few pages as the call does.
void adviseHugePages(void* data, std::size_t bytes) {
  const std::uintptr_t page = std::uintptr_t{2} << 20, at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (at + page - 1) / page * page, end = (at + bytes) / page * page;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Median seconds of the call's copies with no kernel between them, in the
// call's order: the input image made and filled, released, then the host's
// array made and filled from the result, each in `threads` parts on the
// threads of one step, each fresh buffer advised as the call advises it.
double copiesAlone(const mxArray* image, const std::vector<int>& dims, const StepThreads& threads,
                   int calls) {
  const int parts = static_cast<int>(threads.count());
  const std::size_t n = mxTestElementCount(image);
  const float* input = static_cast<const float*>(mxTestRealData(image));
  const std::vector<float> result(n, 0.5f);  // the kernel's output, already made
  std::vector<double> seconds;
  for (int call = 0; call <= calls; ++call) {
    mxArray* out = nullptr;
    const double s = secondsOf([&] {
      float* copy = new float[n];
      adviseHugePages(copy, n * sizeof(float));
      threads.run(parts, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
          const auto [begin, end] = partOf(n, static_cast<int>(i), parts);
          std::memcpy(copy + begin, input + begin, (end - begin) * sizeof(float));
        }
      });
      delete[] copy;
      out = mxTestCreateArray(mxDOUBLE_CLASS, static_cast<int>(dims.size()), dims.data(), 0);
      double* host = mxGetPr(out);
      adviseHugePages(host, n * sizeof(double));
      threads.run(parts, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
          const auto [begin, end] = partOf(n, static_cast<int>(i), parts);
          widenStreaming(result.data() + begin, end - begin, host + begin);
        }
      });
    });
    mxTestDestroyArray(out);
    if (call > 0) seconds.push_back(s);
  }
  return median(seconds);
}

volatile double arithmeticSink;

// Register arithmetic only: a few independent chains, no memory.
void arithmetic(long rounds) {
  double a[4] = {1.0, 2.0, 3.0, 4.0};
  for (long r = 0; r < rounds; ++r)
    for (double& v : a) v = v * 0.9999999 + 1e-9;
  arithmeticSink = a[0] + a[1] + a[2] + a[3];
}

// The step's threads sharing count() x `seconds` of arithmetic, each taking
// the next piece from one counter as it frees up: the time to the last
// piece done, over one thread's time for its part alone. Pieces of 1/32,
// 1/128 and 1/512 of a thread's part, the finest dynamic splits that still
// pay; the least of them.
double inStep(const StepThreads& threads, double seconds, int calls) {
  const long probe = 1 << 20;
  const double perRound = secondsOf([&] { arithmetic(probe); }) / probe;
  const long part = std::max(1L, static_cast<long>(seconds / perRound));
  double least = 0;
  for (const long piecesPerThread : {32L, 128L, 512L}) {
    const long piece = std::max(1L, part / piecesPerThread);
    const long pieces = piecesPerThread * static_cast<long>(threads.count());
    std::vector<double> alone, together;
    for (int call = 0; call < calls; ++call) {
      alone.push_back(secondsOf([&] {
        for (long p = 0; p < piecesPerThread; ++p) arithmetic(piece);
      }));
      std::atomic<long> next{0};
      together.push_back(secondsOf([&] {
        threads.run(threads.count(), [&](std::size_t, std::size_t, std::size_t) {
          while (next.fetch_add(1, std::memory_order_relaxed) < pieces) arithmetic(piece);
        });
      }));
    }
    const double ratio = median(together) / median(alone);
    least = least == 0 ? ratio : std::min(least, ratio);
  }
  return least;
}

bool sameBits(const mxArray* a, const mxArray* b) {
  const std::size_t n = mxTestElementCount(a);
  return n == mxTestElementCount(b) &&
         std::memcmp(mxGetPr(a), mxGetPr(b), n * sizeof(double)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s VOLUME_1 PLANE_1 VOLUME_P PLANE_P [PROCESSES [CALLS [ROUNDS [FILTER]]]]\n",
                 argv[0]);
    return 2;
  }
  // No mallopt: large blocks are fresh mappings, as a host's allocator makes
  // them, so every call's result array is new memory (the huge-page advice's
  // case), in the parallel build and in the processes of the ceiling alike.
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const int processes = argc > 5 ? std::atoi(argv[5]) : static_cast<int>(std::max(1L, cores));
  const int calls = argc > 6 ? std::atoi(argv[6]) : 5;
  const int rounds = argc > 7 ? std::atoi(argv[7]) : 3;
  const std::string filter = argc > 8 ? argv[8] : "";
  std::vector<CallCase> cases = largeCallCases();
  cases.insert(cases.end(), {
      // Small calls: the parallel build must not lose to one thread.
      {"volume 128^3, D = 3 (small)", false, {128, 128, 128}, 3},
      {"volume 64^3, D = 9 (small)", false, {64, 64, 64}, 9},
      {"plane 1024^2, D = 9 (small)", true, {1024, 1024}, 9},
  });
  std::printf("%d processes for the ceiling (%ld cores online), median of %d calls, %d rounds\n",
              processes, cores, calls, rounds);
  std::printf("%-30s %10s %10s %10s %9s %9s %7s %10s %7s %8s %9s %7s %s\n", "case", "1 thread",
              "parallel", "N at once", "speed-up", "ceiling", "share", "copies", "allow",
              "in step", "summed", "of it", "bits");
  // The pool of the parallel build's own, held for the whole run.
  const StepThreads threads(static_cast<std::size_t>(std::max(1, processes)));
  if (static_cast<int>(threads.count()) != processes)
    std::printf("only %zu threads for the copies and the arithmetic\n", threads.count());
  bool allSame = true;
  for (const CallCase& c : cases) {
    if (std::string(c.name).find(filter) == std::string::npos) continue;
    const std::string one = c.planar ? argv[2] : argv[1];
    const std::string parallel = c.planar ? argv[4] : argv[3];
    mxArray* image = randomImage(c.dims);
    mxArray* diameter = doubleScalar(c.diameter);
    const mxArray* prhs[2] = {image, diameter};
    std::vector<double> t1, tp, tn, tr, tc, ts;
    bool same = true;
    {
      const MexPlugin onePlugin(one), parallelPlugin(parallel);
      for (int r = 0; r < rounds; ++r) {
        mxArray* a = nullptr;
        mxArray* b = nullptr;
        t1.push_back(timeCalls(onePlugin, prhs, calls, &a));
        tp.push_back(timeCalls(parallelPlugin, prhs, calls, &b));
        same = same && sameBits(a, b);
        mxTestDestroyArray(a);
        mxTestDestroyArray(b);
        const SideBySide n = timeSideBySide(one, prhs, processes, calls);
        tn.push_back(n.median);
        tr.push_back(n.callsPerSecond);
        tc.push_back(copiesAlone(image, c.dims, threads, calls));
        ts.push_back(inStep(threads, tp.back(), calls));
      }
    }
    const double m1 = median(t1), mp = median(tp), mn = median(tn), mc = median(tc);
    const double speedUp = m1 / mp, ceiling = processes * m1 / mn, all = m1 * median(tr);
    std::printf(
        "%-30s %9.2fms %9.2fms %9.2fms %8.2fx %8.2fx %6.0f%% %8.2fms %6.0f%% %7.2fx %8.2fx %6.0f%% "
        "%s\n",
        c.name, 1e3 * m1, 1e3 * mp, 1e3 * mn, speedUp, ceiling, 100 * speedUp / ceiling, 1e3 * mc,
        100 * mn / (processes * mc), median(ts), all, 100 * speedUp / all,
        same ? "same" : "DIFFER");
    std::fflush(stdout);
    allSame = allSame && same;
    mxTestDestroyArray(diameter);
    mxTestDestroyArray(image);
  }
  return allSame ? 0 : 1;
}
