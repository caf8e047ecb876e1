// The shipped kernels side by side with the literal reference and with the
// limits of this machine, in one run: every case is timed, and the run
// closes with the ratios of the medians and each case's share of the limits.
//
// The limits: 16 independent vector sums of the best instruction set, adding
// only and with half the additions through the fused unit (multiplier 1,
// the same rounding), and a plain copy of each input image into a result of
// its size, on warm memory.
//
//   build/bench/osmeric_bench            (all cases)
//   build/bench/osmeric_bench --benchmark_filter='limit|plane'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "term/cpu_dispatch.h"
#include "term/kernel_options.h"
#include "term/member_runs.h"
#include "term/plane_term.h"
#include "term/volume_term.h"
#include "tests/reference_term.h"

namespace {

enum class Variant { Volume, Plane };
enum class Input { Floats, Mask };
enum class Path { Reference, Shipped, Ordered, OneThread, OnSet };

// A path, and for OnSet the instruction set it runs on in place of the best.
struct Kernel {
  Path path;
  const InstructionSet* set = nullptr;
};

std::string kernelName(const Kernel& k) {
  switch (k.path) {
    case Path::Reference: return "reference";
    case Path::Shipped: return "shipped";
    case Path::Ordered: return "ordered";
    case Path::OneThread: return "one-thread";
    case Path::OnSet: return k.set->name;
  }
  return "";
}

struct Case {
  Variant variant;
  int w, h, d;
  int g;
  Input input;
  std::string name() const {
    return std::string(variant == Variant::Volume ? "volume/" : "plane/") + std::to_string(w) +
           "x" + std::to_string(h) + (variant == Variant::Volume ? "x" + std::to_string(d) : "") +
           "/g" + std::to_string(g) + (input == Input::Floats ? "/floats" : "/mask");
  }
};

// Random floats in [0, 1) or a binary mask, made once per shape and kind.
const CImg<float>& inputFor(const Case& c) {
  static std::map<std::string, CImg<float>> made;
  const std::string key = std::to_string(c.w) + "x" + std::to_string(c.h) + "x" +
                          std::to_string(c.d) + (c.input == Input::Floats ? "f" : "m");
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  CImg<float> image(c.w, c.h, c.d, 1);
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = c.input == Input::Floats ? unit(random) : (unit(random) < 0.5f ? 0.0f : 1.0f);
  return made.emplace(key, std::move(image)).first->second;
}

CImg<float> run(const Case& c, const Kernel& k) {
  const CImg<float>& image = inputFor(c);
  if (k.path == Path::Reference)
    return c.variant == Variant::Volume ? referenceVolumeBallTerm(image, c.g)
                                        : referencePlaneDiscTerm(image, c.g);
  KernelOptions options;
  if (k.path == Path::Ordered) options.integerPath = IntegerPath::Never;
  if (k.path == Path::OneThread) options.threads = 1;
  if (k.path == Path::OnSet) options.instructionSet = k.set;
  return c.variant == Variant::Volume ? volumeBallTerm(image, c.g, options)
                                      : planeDiscTerm(image, c.g, options);
}

double pixelsOf(const Case& c) {
  return static_cast<double>(c.w) * c.h * (c.variant == Variant::Volume ? c.d : 1);
}

// The vector sums of the best set, as many rounds as take about a millisecond.
constexpr long kProbeRounds = 1 << 16;

// Additions one probe call makes.
double probeAdditions() {
  static const double perRound = detectedInstructionSet().kernels->limitProbe(1, false);
  return perRound * kProbeRounds;
}

void measureLimit(benchmark::State& state, bool fused) {
  const RowKernels& kernels = *detectedInstructionSet().kernels;
  for (auto _ : state) benchmark::DoNotOptimize(kernels.limitProbe(kProbeRounds, fused));
  state.counters["Gadds/s"] = benchmark::Counter(probeAdditions() * state.iterations() / 1e9,
                                                 benchmark::Counter::kIsRate);
}

// The input copied into a result buffer of its size, both warm.
void measureCopy(benchmark::State& state, std::size_t floats) {
  std::vector<float> input(floats, 0.5f), output(floats, 0.0f);
  for (auto _ : state) {
    std::memcpy(output.data(), input.data(), floats * sizeof(float));
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
}

void measure(benchmark::State& state, Case c, Kernel k) {
  // One untimed call: the result buffer's pages are then reused, not faulted in.
  if (k.path != Path::Reference) benchmark::DoNotOptimize(run(c, k).data());
  for (auto _ : state) {
    CImg<float> result = run(c, k);
    benchmark::DoNotOptimize(result.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(pixelsOf(c) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

double membersOf(const Case& c) {
  return memberCount(c.variant == Variant::Volume ? ballRuns(c.g) : discRuns(c.g));
}

std::string copyName(const Case& c) {
  return "limit/copy/" + std::to_string(c.w) + "x" + std::to_string(c.h) +
         (c.variant == Variant::Volume ? "x" + std::to_string(c.d) : "");
}

std::vector<Case>& registeredCases() {
  static std::vector<Case> cases;
  return cases;
}

// Collects the medians and prints the ratios and shares once every case has run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        median_[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios of medians (how many times faster the second kernel is):\n");
    for (const auto& [name, time] : median_) {
      const std::string base = name.substr(0, name.rfind('/'));
      const std::string kernel = name.substr(name.rfind('/') + 1);
      if (kernel == "shipped" || base.rfind("limit", 0) == 0) continue;
      const auto shipped = median_.find(base + "/shipped");
      if (shipped == median_.end()) continue;
      std::printf("  %-34s %10s / shipped = %8.2f\n", base.c_str(), kernel.c_str(),
                  time / shipped->second);
    }
    printShares();
    std::printf("instruction set: %s, threads: %u\n", detectedInstructionSet().name,
                defaultThreadCount());
  }

 private:
  // Additions per second of a limit probe's median (times are in ms).
  double limitRate(const char* name) const {
    const auto it = median_.find(name);
    return it == median_.end() ? 0.0 : probeAdditions() / (it->second * 1e-3);
  }

  void printShares() const {
    const double addOnly = limitRate("limit/add-only"), fused = limitRate("limit/add-fma");
    if (addOnly == 0.0 || fused == 0.0) return;
    std::printf("\nLimits of this run: %.1f G additions/s adding only, %.1f G with the fused "
                "unit\n", addOnly / 1e9, fused / 1e9);
    std::printf("Shares of the ordered sums (floats, one thread unless the build is parallel):\n");
    std::printf("  %-30s %9s %9s %8s %15s\n", "case", "ms", "G adds/s", "of limit",
                "small g: floor");
    for (const Case& c : registeredCases()) {
      if (c.input != Input::Floats) continue;
      const auto it = median_.find(c.name() + "/shipped");
      if (it == median_.end()) continue;
      const double ms = it->second, adds = membersOf(c) * pixelsOf(c);
      const double rate = adds / (ms * 1e-3);
      std::printf("  %-30s %9.2f %9.1f %7.0f%%", c.name().c_str(), ms, rate / 1e9,
                  100.0 * rate / fused);
      // Small diameters: the time against the larger of the copy and the
      // additions at the add-only limit.
      const auto copy = median_.find(copyName(c));
      if (c.g <= 5 && copy != median_.end()) {
        const double floor = std::max(copy->second, 1e3 * adds / addOnly);
        std::printf("  %5.2f ms x %.2f", floor, ms / floor);
      }
      std::printf("\n");
    }
  }

  std::map<std::string, double> median_;
};

void registerLimits() {
  for (bool fused : {false, true})
    benchmark::RegisterBenchmark(fused ? "limit/add-fma" : "limit/add-only", measureLimit, fused)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.2)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

void registerCopy(const Case& c) {
  static std::map<std::string, bool> done;
  if (done[copyName(c)]) return;
  done[copyName(c)] = true;
  benchmark::RegisterBenchmark(copyName(c).c_str(), measureCopy,
                               static_cast<std::size_t>(pixelsOf(c)))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(0.2)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}

void registerCase(const Case& c, std::vector<Kernel> kernels) {
  registeredCases().push_back(c);
  registerCopy(c);
  if (defaultThreadCount() > 1) kernels.push_back({Path::OneThread});
  for (const Kernel& k : kernels) {
    auto* b = benchmark::RegisterBenchmark((c.name() + "/" + kernelName(k)).c_str(), measure, c, k)
                  ->Unit(benchmark::kMillisecond)
                  ->UseRealTime()
                  ->ReportAggregatesOnly(true);
    // The reference takes seconds: a few single calls; the rest settle in time.
    if (k.path == Path::Reference)
      b->Iterations(1)->Repetitions(3);
    else
      b->MinTime(0.2)->Repetitions(5);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerLimits();
  // Every other set this CPU runs, beside the best one the shipped path takes.
  std::vector<Kernel> againstReference = {{Path::Reference}, {Path::Shipped}};
  for (const InstructionSet& set : instructionSets())
    if (set.available() && &set != &detectedInstructionSet())
      againstReference.push_back({Path::OnSet, &set});
  for (int g : {3, 9, 15}) {
    registerCase({Variant::Volume, 128, 128, 128, g, Input::Floats}, againstReference);
    registerCase({Variant::Volume, 128, 128, 128, g, Input::Mask},
                 {{Path::Reference}, {Path::Shipped}, {Path::Ordered}});
  }
  registerCase({Variant::Volume, 128, 128, 128, 5, Input::Floats}, {{Path::Shipped}});
  registerCase({Variant::Volume, 256, 256, 64, 9, Input::Floats}, againstReference);
  registerCase({Variant::Plane, 2048, 2048, 1, 3, Input::Floats}, {{Path::Shipped}});
  for (int g : {5, 15, 31}) {
    registerCase({Variant::Plane, 2048, 2048, 1, g, Input::Floats}, againstReference);
    registerCase({Variant::Plane, 2048, 2048, 1, g, Input::Mask}, {{Path::Shipped}, {Path::Ordered}});
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
