// The parallel build against what the machine itself gives, in one run:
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
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "heap_reuse.h"
#include "mex_plugin.h"
#include "mx_test_host.h"
#include "plugin_timing.h"

namespace {

struct Case {
  const char* name;
  bool planar;
  std::vector<int> dims;  // host order: rows, columns, pages
  double diameter;
};

mxArray* doubleScalar(double value) {
  const int dims[] = {1, 1};
  mxArray* a = mxTestCreateArray(mxDOUBLE_CLASS, 2, dims, 0);
  *mxGetPr(a) = value;
  return a;
}

mxArray* randomImage(const std::vector<int>& dims) {
  mxArray* a = mxTestCreateArray(mxSINGLE_CLASS, static_cast<int>(dims.size()), dims.data(), 0);
  float* v = static_cast<float*>(mxTestRealData(a));
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (std::size_t i = 0, n = mxTestElementCount(a); i < n; ++i) v[i] = unit(random);
  return a;
}

// A call's median time while `processes` processes make the same calls at
// once; each loads the plug-in and warms up before all start together.
double timeSideBySide(const std::string& path, const mxArray* prhs[2], int processes, int calls) {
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
  return median(medians);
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
  reuseFreedBuffers(1 << 30);  // as osmeric_time does
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const int processes = argc > 5 ? std::atoi(argv[5]) : static_cast<int>(std::max(1L, cores));
  const int calls = argc > 6 ? std::atoi(argv[6]) : 5;
  const int rounds = argc > 7 ? std::atoi(argv[7]) : 3;
  const std::string filter = argc > 8 ? argv[8] : "";
  const Case cases[] = {
      {"volume 128^3, D = 15", false, {128, 128, 128}, 15},
      {"volume 256^3, D = 9", false, {256, 256, 256}, 9},
      {"volume 256^3, D = 15", false, {256, 256, 256}, 15},
      {"plane 4096^2, D = 15", true, {4096, 4096}, 15},
      // Small calls: the parallel build must not lose to one thread.
      {"volume 128^3, D = 3 (small)", false, {128, 128, 128}, 3},
      {"volume 64^3, D = 9 (small)", false, {64, 64, 64}, 9},
      {"plane 1024^2, D = 9 (small)", true, {1024, 1024}, 9},
  };
  std::printf("%d processes for the ceiling (%ld cores online), median of %d calls, %d rounds\n",
              processes, cores, calls, rounds);
  std::printf("%-30s %10s %10s %10s %9s %9s %7s %s\n", "case", "1 thread", "parallel",
              "N at once", "speed-up", "ceiling", "share", "bits");
  bool allSame = true;
  for (const Case& c : cases) {
    if (std::string(c.name).find(filter) == std::string::npos) continue;
    const std::string one = c.planar ? argv[2] : argv[1];
    const std::string parallel = c.planar ? argv[4] : argv[3];
    mxArray* image = randomImage(c.dims);
    mxArray* diameter = doubleScalar(c.diameter);
    const mxArray* prhs[2] = {image, diameter};
    std::vector<double> t1, tp, tn;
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
        tn.push_back(timeSideBySide(one, prhs, processes, calls));
      }
    }
    const double m1 = median(t1), mp = median(tp), mn = median(tn);
    const double speedUp = m1 / mp, ceiling = processes * m1 / mn;
    std::printf("%-30s %9.2fms %9.2fms %9.2fms %8.2fx %8.2fx %6.0f%% %s\n", c.name, 1e3 * m1,
                1e3 * mp, 1e3 * mn, speedUp, ceiling, 100 * speedUp / ceiling,
                same ? "same" : "DIFFER");
    std::fflush(stdout);
    allSame = allSame && same;
    mxTestDestroyArray(diameter);
    mxTestDestroyArray(image);
  }
  return allSame ? 0 : 1;
}
