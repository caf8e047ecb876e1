// The whole call: what a call of the built plug-ins costs beyond its
// kernel, beside its parts and its floors, side by side in one run, one
// thread:
//
//   osmeric_call_bench warm [REPETITIONS]
//     Freed buffers serve the next call (the heap keeps them), so no page is
//     fresh. For 128^3, g = 3 (volumetric) and the plane 2048^2, g = 15
//     (planar): the call, the kernel alone, the call minus the kernel, and
//     the plain loops that copy the same element counts (a float copy of the
//     input and a float-to-double copy of the result), with their ratio.
//     "host" is the part of the rest that is the host's own: making and
//     destroying a result array of the result's size (the test host zeroes
//     it, as a host's array creation does). It stays counted in the rest.
//     The line under each case times the stages of the same call sequence
//     from inside (the gateway's steps built into this program): the
//     import, the kernel on the image the import has just written, and the
//     export with its host array's creation. The last line is the same
//     call's steps with the plain loops in place of the two transposes:
//     what the rest would be if the transposes cost no more than the loops.
//
//   osmeric_call_bench fresh [REPETITIONS]
//     Allocations as a host makes them: every large buffer is a new mapping.
//     For 1024 x 1024 x 256, g = 3: the call and its page faults, against the
//     floor of the kernel alone on warm buffers plus one plain
//     float-to-double copy into a fresh host-sized array. Beside it, the
//     call's two images alone, fresh and written once, against the quarter
//     of the floor a call may take beyond it; and two such images held at
//     once, right after two were freed and after 3 s at rest, when the
//     system may have handed the freed memory back to its hypervisor.
//
//   osmeric_call_bench pages [REPETITIONS [PLUGIN...]]
//     Huge-page advice on fresh memory, in the state the system's memory is
//     in (scripts/bench-huge-pages.sh runs it with memory fresh and with the
//     page cache full). For 512 x 512 x 256, g = 3: the call through the
//     test host, a fresh host array each time, taking turns with the call
//     of each other volumetric PLUGIN given (another build of it), and the
//     export alone, each with its minor faults. Then every buffer the plug-in advises, fresh
//     and written once as the call writes it, in three forms that take
//     turns in each round: no advice, advice on all its huge pages, and the
//     plug-in's (faulted in order while they come fast; its time counts
//     here). The buffers: the
//     input image (written by the import), the result image (by the kernel;
//     here a plain fill), the host array (the test host's, written by the
//     export) and Octave's result block (its allocator's, by the export).
//     With OSMERIC_REST=S in the environment, each call and each buffer
//     comes S seconds after the last was released: memory that a virtual
//     machine's host may have taken back meanwhile.
//
//   osmeric_call_bench peak
//     What one call on 256^3 single adds to the process at its peak (the
//     growth of its largest resident set), in MiB.
//
// Random floats in [0, 1), class single. Medians of REPETITIONS (default 9
// warm, 3 fresh, 5 pages), after one call of each to warm up (pages: none,
// its slowest round shows the stalls).
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>


#include "host/host_array.h"
#include "host/mx_binding.h"
#include "host/osmeric_call.h"
#include "heap_reuse.h"
#include "mex_plugin.h"
#include "mx_test_host.h"
#include "plugin_timing.h"
#include "term/huge_page_advice.h"
#include "term/image_allocation.h"
#include "term/plane_term.h"
#include "term/volume_term.h"

namespace {

// The plan of a call of default options, made once: every step timed here
// runs under it, as the steps of one call do.
const CallPlan& defaultPlan() {
  static const CallPlan plan = planCall(KernelOptions());
  return plan;
}

using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping a copy whose result is never read.
volatile double sink = 0;

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

struct Timing {
  double seconds;
  long faults;
};

Timing timed(const std::function<void()>& work) {
  const long faults = minorFaults();
  const double seconds = secondsOf(work);
  return {seconds, minorFaults() - faults};
}

struct Case {
  const char* name;
  bool planar;
  std::vector<int> dims;  // host dimensions of the single-precision input
  int diameter;
};

struct HostArrays {
  mxArray* image;
  mxArray* diameter;
  ~HostArrays() {
    mxTestDestroyArray(image);
    mxTestDestroyArray(diameter);
  }
};

void fillRandom(mxArray* image) {
  float* values = static_cast<float*>(mxTestRealData(image));
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (std::size_t i = 0; i < mxTestElementCount(image); ++i) values[i] = unit(random);
}

CImg<float> kernelOf(const Case& c, const CImg<float>& input) {
  return c.planar ? planeDiscTerm(input, c.diameter) : volumeBallTerm(input, c.diameter);
}

// The plain loops the rest of a call is measured against.
__attribute__((noinline)) void plainCopy(const float* __restrict in, float* __restrict out,
                                         std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = in[i];
}
__attribute__((noinline)) void plainWiden(const float* __restrict in, double* __restrict out,
                                          std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = in[i];
}

// The plain loops of the same element counts, on buffers of their own that
// are allocated once and stay warm.
struct PlainCopies {
  std::vector<float> from, to;
  std::vector<double> wide;
  explicit PlainCopies(std::size_t inputCount, std::size_t resultCount)
      : from(std::max(inputCount, resultCount), 0.5f), to(inputCount), wide(resultCount) {}
  void floatCopy() { plainCopy(from.data(), to.data(), to.size()); }
  void widenCopy() { plainWiden(from.data(), wide.data(), wide.size()); }
};

// The call's own steps on the call's own kinds of buffers, with the same
// plain loops in place of its two transposes: the input into a new image,
// the kernel, the input released, the host's new array, the result widened
// into it, the array destroyed. Its time minus the kernel's is the rest a
// call would have if its transposes cost no more than the plain loops.
void callWithPlainLoops(const Case& c, const HostArrays& arrays) {
  CImg<float> image(c.dims[1], c.dims[0], c.planar ? 1 : c.dims[2], 1);
  plainCopy(static_cast<const float*>(mxTestRealData(arrays.image)), image.data(), image.size());
  const CImg<float> result = kernelOf(c, image);
  image.assign();
  mxArray* out =
      mxTestCreateArray(mxDOUBLE_CLASS, static_cast<int>(c.dims.size()), c.dims.data(), 0);
  if (!out) std::abort();
  plainWiden(result.data(), mxGetPr(out), result.size());
  mxTestDestroyArray(out);
}

// What the host sees of one call: the result array is destroyed at once.
void callOnce(const MexPlugin& plugin, const HostArrays& arrays) {
  mxArray* plhs[1] = {nullptr};
  const mxArray* prhs[2] = {arrays.image, arrays.diameter};
  plugin.call(1, plhs, 2, prhs);
  if (!plhs[0]) std::abort();
  mxTestDestroyArray(plhs[0]);
}

// The stages of one call, timed from inside the call sequence itself.
struct CallStages {
  double import, kernel, exportWithArray;
};

CallStages stagedCall(const Case& c, const HostArrays& arrays) {
  mxArray* plhs[1] = {nullptr};
  const mxArray* prhs[2] = {arrays.image, arrays.diameter};
  Clock::time_point start = Clock::now(), imported = start, kernelDone = start;
  bool first = true;
  const auto importTimed = [&](const mxArray* array, bool vdata, const CallPlan& plan) {
    CImg<float> image = importMxArray(array, vdata, plan);
    if (first) imported = Clock::now();
    first = false;
    return image;
  };
  const auto exportTimed = [&](const CImg<float>& image, const CallPlan& plan) {
    kernelDone = Clock::now();
    return makeMatlabArrayFromImage(image, plan);
  };
  if (c.planar)
    osmericCall<true>(mexCallHost(plhs, 2, prhs, importTimed, exportTimed));
  else
    osmericCall<false>(mexCallHost(plhs, 2, prhs, importTimed, exportTimed));
  const Clock::time_point end = Clock::now();
  if (!plhs[0]) std::abort();
  mxTestDestroyArray(plhs[0]);
  const auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  return {seconds(start, imported), seconds(imported, kernelDone), seconds(kernelDone, end)};
}

HostArrays argumentsOf(const Case& c) {
  const int scalar[] = {1, 1};
  HostArrays arrays{mxTestCreateArray(mxSINGLE_CLASS, static_cast<int>(c.dims.size()),
                                      c.dims.data(), 0),
                    mxTestCreateArray(mxDOUBLE_CLASS, 2, scalar, 0)};
  if (!arrays.image || !arrays.diameter) std::abort();
  fillRandom(arrays.image);
  *mxGetPr(arrays.diameter) = c.diameter;
  return arrays;
}

CImg<float> inputImageOf(const Case& c, const HostArrays& arrays) {
  const HostArrayView view{mxSINGLE_CLASS, static_cast<int>(c.dims.size()), c.dims.data(),
                           mxTestRealData(arrays.image)};
  return makeImageFromView(view, c.planar, defaultPlan());
}

std::size_t resultCountOf(const Case& c, const CImg<float>& input) {
  return c.planar ? std::size_t(input.width()) * input.height() * input.spectrum()
                  : input.size();
}

void warm(const MexPlugin& volumetric, const MexPlugin& planar, int repetitions) {
  reuseFreedBuffers();  // no buffer of any size is a fresh mapping
  const Case cases[] = {{"volume 128^3, g = 3", false, {128, 128, 128}, 3},
                        {"plane 2048^2, g = 15", true, {2048, 2048}, 15}};
  std::printf("%-22s %9s %9s %9s %9s %9s %7s %9s %9s %9s %7s\n", "warm", "call ms", "kernel",
              "rest", "copy f", "copy f>d", "rest/cp", "import", "export", "host", "faults");
  for (const Case& c : cases) {
    const MexPlugin& plugin = c.planar ? planar : volumetric;
    const HostArrays arrays = argumentsOf(c);
    const CImg<float> input = inputImageOf(c, arrays);
    PlainCopies copies(input.size(), resultCountOf(c, input));
    CImg<float> imported = input;  // a warm image of the input's extents
    std::vector<double> wide(resultCountOf(c, input));
    const CImg<float> result = kernelOf(c, input);
    std::vector<double> call, kernel, floatCopy, widenCopy, rest, import, exportTimes, host;
    std::vector<double> stageImport, stageKernel, stageExport, plainRest;
    long faults = 0;
    for (int i = 0; i <= repetitions; ++i) {  // round 0 warms up
      const Timing t = timed([&] { callOnce(plugin, arrays); });
      const Timing k = timed([&] { kernelOf(c, input); });
      const Timing f = timed([&] { copies.floatCopy(); });
      const Timing d = timed([&] { copies.widenCopy(); });
      const Timing im = timed([&] {
        cpMatlabData(imported, static_cast<const float*>(mxTestRealData(arrays.image)),
                     defaultPlan());
      });
      const Timing ex = timed([&] { 
        populate_maltlab_array(result, wide.data(), defaultPlan());
      });
      const Timing ho = timed([&] {
        mxTestDestroyArray(mxTestCreateArray(mxDOUBLE_CLASS, static_cast<int>(c.dims.size()),
                                             c.dims.data(), 0));
      });
      const CallStages stages = stagedCall(c, arrays);
      const Timing pl = timed([&] { callWithPlainLoops(c, arrays); });
      if (i == 0) continue;
      plainRest.push_back(pl.seconds - k.seconds);
      stageImport.push_back(stages.import);
      stageKernel.push_back(stages.kernel);
      stageExport.push_back(stages.exportWithArray);
      host.push_back(ho.seconds);
      import.push_back(im.seconds);
      exportTimes.push_back(ex.seconds);
      call.push_back(t.seconds);
      kernel.push_back(k.seconds);
      floatCopy.push_back(f.seconds);
      widenCopy.push_back(d.seconds);
      rest.push_back(t.seconds - k.seconds);
      faults += t.faults;
    }
    const double copy = median(floatCopy) + median(widenCopy);
    std::printf("%-22s %9.3f %9.3f %9.3f %9.3f %9.3f %7.2f %9.3f %9.3f %9.3f %7ld\n", c.name,
                1e3 * median(call), 1e3 * median(kernel), 1e3 * median(rest),
                1e3 * median(floatCopy), 1e3 * median(widenCopy), median(rest) / copy,
                1e3 * median(import), 1e3 * median(exportTimes), 1e3 * median(host),
                faults / repetitions);
    std::printf("  inside the call: import %.3f, kernel %.3f, export with its array %.3f ms\n",
                1e3 * median(stageImport), 1e3 * median(stageKernel), 1e3 * median(stageExport));
    std::printf("  the call with plain loops for its transposes: rest %.3f ms, %.2f times the "
                "copies\n",
                1e3 * median(plainRest), median(plainRest) / copy);
  }
}

// Two images of the fresh case's size, made at once (as a call holds its
// input and result images) and each written once, `rest` seconds after two
// such images were freed. A virtual machine's guest may hand freed memory
// back to its hypervisor a few seconds after it is freed; the first touch of
// such memory then costs far more than the guest's own zeroing of a page.
void writeTwoFreshImages() {
  CImg<float> a = allocateImage(1024, 1024, 256, 1, defaultPlan());
  CImg<float> b = allocateImage(1024, 1024, 256, 1, defaultPlan());
  std::fill(a.data(), a.data() + a.size(), 0.5f);
  std::fill(b.data(), b.data() + b.size(), 0.5f);
  sink = sink + a[a.size() / 2] + b[b.size() / 2];
}

double freshImagesAfter(int rest) {
  writeTwoFreshImages();
  std::this_thread::sleep_for(std::chrono::seconds(rest));
  return secondsOf(writeTwoFreshImages);
}

void fresh(const MexPlugin& volumetric, int repetitions) {
  const Case c{"volume 1024x1024x256, g = 3", false, {1024, 1024, 256}, 3};
  const HostArrays arrays = argumentsOf(c);
  std::vector<double> call, copy, kernel, importFresh, kernelFresh, exportFresh, images;
  long callFaults = 0, copyFaults = 0;
  {
    // The result as the kernel leaves it, for the copy into a fresh array.
    const std::size_t count = mxTestElementCount(arrays.image);
    std::vector<float> result(count, 0.5f);
    for (int i = 0; i <= repetitions; ++i) {
      const Timing t = timed([&] { callOnce(volumetric, arrays); });
      const Timing d = timed([&] {
        // As the test host makes a result array: zeroed, a new mapping.
        double* wide = static_cast<double*>(std::calloc(count, sizeof(double)));
        if (!wide) std::abort();
        for (std::size_t j = 0; j < count; ++j) wide[j] = result[j];
        sink = sink + wide[count / 2];
        std::free(wide);
      });
      // The call's own two images, fresh as every call makes them and written
      // once: what the call pays beyond the floor before any copy or sum.
      const Timing fi = timed([&] {
        for (int n = 0; n < 2; ++n) {
          CImg<float> image = allocateImage(1024, 1024, 256, 1, defaultPlan());
          std::fill(image.data(), image.data() + image.size(), 0.5f);
          sink = sink + image[image.size() / 2];
        }
      });
      CImg<float> input;
      const Timing im = timed([&] { input = inputImageOf(c, arrays); });
      CImg<float> result;
      const Timing k = timed([&] { result = kernelOf(c, input); });
      input.assign();
      const Timing ex =
        timed([&] { mxTestDestroyArray(makeMatlabArrayFromImage(result, defaultPlan())); });
      if (i == 0) continue;
      images.push_back(fi.seconds);
      importFresh.push_back(im.seconds);
      kernelFresh.push_back(k.seconds);
      exportFresh.push_back(ex.seconds);
      call.push_back(t.seconds);
      copy.push_back(d.seconds);
      callFaults += t.faults;
      copyFaults += d.faults;
    }
  }
  const double freshAfterFree = freshImagesAfter(0), freshAfterRest = freshImagesAfter(3);
  reuseFreedBuffers();  // from here on the kernel's buffers stay in the heap
  const CImg<float> input = inputImageOf(c, arrays);
  for (int i = 0; i <= repetitions; ++i) {
    const Timing k = timed([&] { kernelOf(c, input); });
    if (i > 0) kernel.push_back(k.seconds);
  }
  const double floor = median(kernel) + median(copy);
  std::printf("%-30s %9s %9s %9s %9s %9s %11s %11s\n", "fresh", "call s", "kernel", "copy f>d",
              "floor", "call/fl", "call faults", "copy faults");
  std::printf("%-30s %9.3f %9.3f %9.3f %9.3f %9.2f %11ld %11ld\n", c.name, median(call),
              median(kernel), median(copy), floor, median(call) / floor, callFaults / repetitions,
              copyFaults / repetitions);
  std::printf("  its parts, fresh: import %.3f s, kernel %.3f s, export %.3f s\n",
              median(importFresh), median(kernelFresh), median(exportFresh));
  std::printf("  its two images alone, fresh and written once: %.3f s, against %.3f s, a quarter "
              "of the floor\n",
              median(images), floor / 4);
  std::printf("  two such images made at once and written: %.3f s right after two were freed, "
              "%.3f s after 3 s at rest\n",
              freshAfterFree, freshAfterRest);
}

// The three forms of advice, in the order of the columns.
enum class Advice { None, Whole, Plugin };
constexpr Advice kAdvice[] = {Advice::None, Advice::Whole, Advice::Plugin};

void advise(Advice advice, void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const HugePageSpan inside = hugePagesInside(data, bytes);
  if (advice == Advice::Whole && inside.pages)
    madvise(inside.first, inside.pages * kHugePageBytes, MADV_HUGEPAGE);
#endif
  if (advice == Advice::Plugin) adviseHugePages(data, bytes, defaultPlan());
}

// One buffer the plug-in advises: made fresh, advised, written as the call
// writes it, released.
struct AdvisedBuffer {
  const char* name;
  std::function<Timing(Advice)> fill;
};

std::vector<AdvisedBuffer> advisedBuffers(const HostArrays& arrays, const CImg<float>& result) {
  const std::size_t count = result.size();
  const auto input = static_cast<const float*>(mxTestRealData(arrays.image));
  const auto freshFloats = [count] { return std::unique_ptr<float[]>(new float[count]); };
  return {
      {"input image", [=, &result](Advice advice) {
         const std::unique_ptr<float[]> data = freshFloats();
         CImg<float> image(data.get(), result.width(), result.height(), result.depth(),
                           result.spectrum(), true);
         return timed([&] {
           advise(advice, data.get(), count * sizeof(float));
           cpMatlabData(image, input, defaultPlan());
         });
       }},
      {"result image", [=](Advice advice) {
         const std::unique_ptr<float[]> data = freshFloats();
         return timed([&] {
           advise(advice, data.get(), count * sizeof(float));
           std::fill(data.get(), data.get() + count, 0.5f);
         });
       }},
      {"host array", [&result](Advice advice) {
         mxArray* array = mxTestCreateArray(mxDOUBLE_CLASS, 3,
                                            hostDimensionsOfImage(result).data(), 0);
         if (!array) std::abort();
         const Timing t = timed([&] {
           advise(advice, mxGetPr(array), result.size() * sizeof(double));
           populate_maltlab_array(result, mxGetPr(array), defaultPlan());
         });
         mxTestDestroyArray(array);
         return t;
       }},
      {"Octave result", [&result](Advice advice) {
         std::allocator<double> allocator;
         double* block = allocator.allocate(result.size());
         const Timing t = timed([&] {
           advise(advice, block, result.size() * sizeof(double));
           populate_maltlab_array(result, block, defaultPlan());
         });
         allocator.deallocate(block, result.size());
         return t;
       }},
  };
}

double slowest(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

void pages(const MexPlugin& volumetric, int repetitions, const std::vector<std::string>& others) {
  const char* restVariable = std::getenv("OSMERIC_REST");
  const int restSeconds = restVariable ? std::max(0, std::atoi(restVariable)) : 0;
  const auto rest = [restSeconds] {
    if (restSeconds) std::this_thread::sleep_for(std::chrono::seconds(restSeconds));
  };
  const Case c{"volume 512x512x256, g = 3", false, {512, 512, 256}, 3};
  const HostArrays arrays = argumentsOf(c);
  const CImg<float> result = kernelOf(c, inputImageOf(c, arrays));
  const long hostPages = static_cast<long>(result.size() * sizeof(double) / 4096);
  std::printf("%s; the host array is %ld pages of 4 KiB; %d s at rest before each\n", c.name,
              hostPages, restSeconds);
  std::vector<std::unique_ptr<MexPlugin>> compared;
  for (const std::string& path : others) compared.push_back(std::make_unique<MexPlugin>(path));
  std::vector<std::vector<double>> calls(1 + compared.size());
  std::vector<std::vector<double>> callFaults(calls.size());
  std::vector<double> exportTimes;
  long exportFaults = 0;
  for (int i = 0; i < repetitions; ++i) {
    for (std::size_t p = 0; p < calls.size(); ++p) {  // each round starts with the next one
      const std::size_t k = (i + p) % calls.size();
      rest();
      const Timing t = timed([&] { callOnce(k ? *compared[k - 1] : volumetric, arrays); });
      calls[k].push_back(t.seconds);
      callFaults[k].push_back(static_cast<double>(t.faults));
    }
    const Timing ex =
        timed([&] { mxTestDestroyArray(makeMatlabArrayFromImage(result, defaultPlan())); });
    exportTimes.push_back(ex.seconds);
    exportFaults += ex.faults;
  }
  for (std::size_t k = 0; k < calls.size(); ++k)
    std::printf("  the call, %s: %.3f s (slowest %.3f), %.0f faults (most %.0f), %.2f of this "
                "build's time\n",
                k ? others[k - 1].c_str() : "this build", median(calls[k]), slowest(calls[k]),
                median(callFaults[k]), slowest(callFaults[k]), median(calls[k]) / median(calls[0]));
  std::printf("  the export with its array: %.3f s (slowest %.3f), %ld faults, %.4f of the host "
              "array's pages\n",
              median(exportTimes), slowest(exportTimes), exportFaults / repetitions,
              static_cast<double>(exportFaults) / repetitions / hostPages);
  std::printf("  %-14s %21s %21s %21s %8s %8s %8s %9s\n", "ms (slowest)", "no advice", "all huge",
              "plug-in's", "faults", "all", "plug-in", "plug/none");
  for (const AdvisedBuffer& buffer : advisedBuffers(arrays, result)) {
    std::vector<double> seconds[3];
    long faults[3] = {};
    for (int i = 0; i < repetitions; ++i)
      for (int k = 0; k < 3; ++k) {  // each round starts with the next form
        const int form = (i + k) % 3;
        rest();
        const Timing t = buffer.fill(kAdvice[form]);
        seconds[form].push_back(t.seconds);
        faults[form] += t.faults;
      }
    std::printf("  %-14s", buffer.name);
    for (const auto& s : seconds) std::printf(" %9.1f (%9.1f)", 1e3 * median(s), 1e3 * slowest(s));
    for (long f : faults) std::printf(" %8ld", f / repetitions);
    std::printf(" %9.2f\n", median(seconds[2]) / median(seconds[0]));
  }
}

void peak(const MexPlugin& volumetric) {
  const Case c{"volume 256^3", false, {256, 256, 256}, 3};
  const HostArrays arrays = argumentsOf(c);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  callOnce(volumetric, arrays);
  getrusage(RUSAGE_SELF, &after);
  std::printf("%s, g = 3: one call adds %ld MiB at its peak (%zu elements)\n", c.name,
              (after.ru_maxrss - before.ru_maxrss) / 1024, mxTestElementCount(arrays.image));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "warm" && mode != "fresh" && mode != "pages" && mode != "peak") {
    std::fprintf(stderr, "usage: %s warm|fresh|pages|peak [REPETITIONS [PLUGIN...]]\n", argv[0]);
    return 2;
  }
  const int repetitions = argc > 2   ? std::max(1, std::atoi(argv[2]))
                          : mode == "warm"  ? 9
                          : mode == "pages" ? 5
                                            : 3;
  const MexPlugin volumetric(OSMERIC_VOLUMETRIC_PLUGIN);
  const MexPlugin planar(OSMERIC_PLANAR_PLUGIN);
  if (mode == "warm")
    warm(volumetric, planar, repetitions);
  else if (mode == "fresh")
    fresh(volumetric, repetitions);
  else if (mode == "pages")
    pages(volumetric, repetitions, std::vector<std::string>(argv + std::min(argc, 3), argv + argc));
  else
    peak(volumetric);
  return 0;
}
