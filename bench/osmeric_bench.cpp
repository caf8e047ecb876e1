// The kernels: how fast the shipped kernels sum on one thread, side by side
// with the literal reference and with the limits of this machine, in one
// run. Every case is timed, and the run closes with the ratios of the
// medians and each case's share of the limits.
//
// The limits: 16 independent vector sums of the best instruction set, adding
// only and with half the additions through the fused unit (multiplier 1,
// the same rounding), and a plain copy of each input image into a result of
// its size, on warm memory. The plane at D = 9 is also timed in its parts:
// its sums on one group's padded rows held in the caches, against the fused
// limit, and its ring's fill beside a plain copy of the same rows.
//
//   build/bench/osmeric_bench            (all cases)
//   build/bench/osmeric_bench --benchmark_filter='plane.*floats/(shipped|limit)'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "term/kernel_options.h"
#include "term/layer_ring.h"
#include "term/member_runs.h"
#include "term/mirror_table.h"
#include "term/plane_term.h"
#include "term/instruction_sets.h"
#include "term/volume_term.h"

#include "limit_probe.h"
#include "reference_term.h"

namespace {

enum class Variant { Volume, Plane };
enum class Input { Floats, Mask };
enum class Path { Reference, Shipped, Ordered, Integer, OneThread, OnSet };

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
    case Path::Integer: return "integer";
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
  if (k.path == Path::Integer) options.integerPath = IntegerPath::WhereExact;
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

// The set whose row kernels a call of default options runs.
const InstructionSet& bestRowKernelSet() { return *planCall(KernelOptions()).rowKernelSet; }

// The probe of the best set.
LimitProbe bestLimitProbe() {
  static const LimitProbe probe = limitProbeOf(bestRowKernelSet());
  return probe;
}

// Additions one probe call makes.
double probeAdditions() {
  static const double perRound = bestLimitProbe()(1, false);
  return perRound * kProbeRounds;
}

void measureLimit(benchmark::State& state, bool fused) {
  const LimitProbe probe = bestLimitProbe();
  for (auto _ : state) benchmark::DoNotOptimize(probe(kProbeRounds, fused));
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

// The plane's kernel in its parts, each beside its own ceiling: the rows'
// sums of a whole image on one group's padded rows, held in the caches (its
// additions over the fused limit), and the ring's fill of every input row
// beside a plain copy of the same rows into the same slots.
enum class Part { Sums, Fill, FillCopy };

const char* partName(Part part) {
  switch (part) {
    case Part::Sums: return "sums";
    case Part::Fill: return "fill";
    case Part::FillCopy: return "fill-copy";
  }
  return "";
}

std::string partCaseName(const Case& c, Part part) {
  return c.name() + "/part/" + partName(part);
}

// The shape of the plane's ordered sums: the set's wide one where it runs.
struct PlaneShape {
  int rows;
  std::vector<ScheduledSegment> schedule;
  bool wide;
};

PlaneShape planeShapeOf(const RowKernels& kernels, const std::vector<MemberRun>& runs) {
  if (kernels.wideRowsInFlight > 0) {
    PlaneShape wide{kernels.wideRowsInFlight, scheduleRows(runs, kernels.wideRowsInFlight), true};
    std::vector<RowSegment> probe;
    for (const ScheduledSegment& s : wide.schedule) probe.push_back({nullptr, s.length, s.rows});
    if (kernels.addWideSegments(probe.data(), probe.size(), 0, 0, nullptr, 0)) return wide;
  }
  return {kernels.rowsInFlight, scheduleRows(runs, kernels.rowsInFlight), false};
}

void measurePart(benchmark::State& state, Case c, Part part) {
  const RowKernels& kernels = *bestRowKernelSet().rowKernels.kernels;
  const std::vector<MemberRun> runs = discRuns(c.g);
  const PlaneShape shape = planeShapeOf(kernels, runs);
  int reach = 0;
  for (const MemberRun& r : runs) reach = std::max({reach, std::abs(r.outer), -r.dxFirst});
  const std::size_t pixels = (c.w + kPixelQuantum - 1) / kPixelQuantum * kPixelQuantum;
  const std::size_t rowLength = pixels + 2 * reach;
  const int slots = 2 * reach + shape.rows;
  std::vector<float> ring(rowLength * slots, 0.25f);
  const CImg<float>& image = inputFor(c);
  if (part == Part::Sums) {
    std::vector<RowSegment> segments;
    for (const ScheduledSegment& s : shape.schedule)
      segments.push_back({ring.data() + rowLength * (s.step + reach) + reach + s.dxFirst,
                          s.length, s.rows});
    std::vector<float> rows(pixels * shape.rows);
    const int groups = (c.h + shape.rows - 1) / shape.rows;
    for (auto _ : state) {
      for (int group = 0; group < groups; ++group) {
        if (shape.wide)
          kernels.addWideSegments(segments.data(), segments.size(), 0, pixels, rows.data(), pixels);
        else
          kernels.addSegments(segments.data(), segments.size(), 0, pixels, rows.data(), pixels);
        benchmark::DoNotOptimize(rows.data());
      }
      benchmark::ClobberMemory();
    }
    state.counters["rows"] = shape.rows;
    return;
  }
  const MirrorTable mirrorX(c.w, reach);
  for (auto _ : state) {
    for (int y = 0; y < c.h; ++y) {
      const float* source = image.data() + static_cast<std::size_t>(c.w) * y;
      float* row = ring.data() + rowLength * (y % slots);
      if (part == Part::Fill)
        padAddendRow(source, c.w, reach, mirrorX, row, rowLength, kernels.addendsOf);
      else
        std::memcpy(row + reach, source, sizeof(float) * c.w);
    }
    benchmark::DoNotOptimize(ring.data());
    benchmark::ClobberMemory();
  }
}

// The parts' additions: the sums of every group of the image, as many as
// the whole kernel's (and the rows past the image's last).
double partAdditions(const Case& c) {
  const RowKernels& kernels = *bestRowKernelSet().rowKernels.kernels;
  const std::vector<MemberRun> runs = discRuns(c.g);
  const int rows = planeShapeOf(kernels, runs).rows;
  const double groups = (c.h + rows - 1) / rows;
  return memberCount(runs) * groups * rows * ((c.w + kPixelQuantum - 1) / kPixelQuantum * kPixelQuantum);
}

std::vector<Case>& partCases() {
  static std::vector<Case> cases;
  return cases;
}

double membersOf(const Case& c) {
  return memberCount(c.variant == Variant::Volume ? ballRuns(c.g) : discRuns(c.g));
}

// Each case's limits are measured just before it, so that the shares follow
// the shared machine's load as it changes during a run.
std::string limitName(const Case& c, const char* limit) { return c.name() + "/limit/" + limit; }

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
    std::printf("\nThe integer path against the ordered sum (how many times faster it is):\n");
    for (const auto& [name, time] : median_) {
      const std::string base = name.substr(0, name.rfind('/'));
      if (name.substr(name.rfind('/') + 1) != "integer") continue;
      const auto ordered = median_.find(base + "/ordered");
      if (ordered != median_.end())
        std::printf("  %-34s ordered / integer = %8.2f\n", base.c_str(), ordered->second / time);
    }
    printShares();
    printParts();
    std::printf("instruction set: %s, threads: %u\n", bestRowKernelSet().name,
                defaultThreadCount());
  }

 private:
  double median(const std::string& name) const {
    const auto it = median_.find(name);
    return it == median_.end() ? 0.0 : it->second;
  }

  void printShares() const {
    std::printf("\nShares of the limits measured beside each case (floats, one thread unless "
                "the build is parallel;\nlimits: 16 vector sums adding only and with the fused "
                "unit, and a warm copy of the input):\n");
    std::printf("  %-30s %8s %9s %8s %8s %8s %16s\n", "case", "ms", "G adds/s", "add-only",
                "fused", "share", "small g: floor");
    for (const Case& c : registeredCases()) {
      if (c.input != Input::Floats) continue;
      const double ms = median(c.name() + "/shipped");
      const double addMs = median(limitName(c, "add-only")), fusedMs = median(limitName(c, "add-fma"));
      if (ms == 0.0 || addMs == 0.0 || fusedMs == 0.0) continue;
      // Additions per second (times are in ms).
      const double adds = membersOf(c) * pixelsOf(c), rate = adds / (ms * 1e-3);
      const double addOnly = probeAdditions() / (addMs * 1e-3);
      const double fused = probeAdditions() / (fusedMs * 1e-3);
      std::printf("  %-30s %8.2f %9.1f %8.1f %8.1f %7.0f%%", c.name().c_str(), ms, rate / 1e9,
                  addOnly / 1e9, fused / 1e9, 100.0 * rate / fused);
      // Small diameters: the time against the larger of the copy and the
      // additions at the add-only limit.
      const double copyMs = median(limitName(c, "copy"));
      if (c.g <= 5 && copyMs > 0.0) {
        const double floor = std::max(copyMs, 1e3 * adds / addOnly);
        std::printf("  %5.2f ms x %.2f", floor, ms / floor);
      }
      std::printf("\n");
    }
  }

  void printParts() const {
    if (partCases().empty()) return;
    std::printf("\nThe plane's kernel in its parts (sums: one group's padded rows in the caches, "
                "for every group;\nfill: every input row into the ring, beside a copy of the "
                "same rows into the same slots):\n");
    std::printf("  %-30s %8s %8s %8s %8s %8s %10s %8s\n", "case", "whole ms", "sums ms",
                "share", "fill ms", "copy ms", "fill/copy", "whole");
    for (const Case& c : partCases()) {
      const double sums = median(partCaseName(c, Part::Sums));
      const double fill = median(partCaseName(c, Part::Fill));
      const double copy = median(partCaseName(c, Part::FillCopy));
      const double whole = median(c.name() + "/shipped");
      const double fusedMs = median(limitName(c, "add-fma"));
      if (sums == 0.0 || fill == 0.0 || copy == 0.0 || whole == 0.0 || fusedMs == 0.0) continue;
      const double fused = probeAdditions() / (fusedMs * 1e-3);
      std::printf("  %-30s %8.2f %8.2f %7.0f%% %8.2f %8.2f %10.2f %7.0f%%\n", c.name().c_str(),
                  whole, sums, 100.0 * partAdditions(c) / (sums * 1e-3) / fused, fill, copy,
                  fill / copy, 100.0 * membersOf(c) * pixelsOf(c) / (whole * 1e-3) / fused);
    }
  }

  std::map<std::string, double> median_;
};

template <class... Args>
void registerTimed(const std::string& name, Args&&... args) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(0.2)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}

void registerLimits(const Case& c) {
  registerTimed(limitName(c, "add-only"), measureLimit, false);
  registerTimed(limitName(c, "add-fma"), measureLimit, true);
  registerTimed(limitName(c, "copy"), measureCopy, static_cast<std::size_t>(pixelsOf(c)));
}

void registerCase(const Case& c, std::vector<Kernel> kernels) {
  registeredCases().push_back(c);
  if (defaultThreadCount() > 1) kernels.push_back({Path::OneThread});
  // The slow reference first, then the limits, then the fast paths.
  std::stable_partition(kernels.begin(), kernels.end(),
                        [](const Kernel& k) { return k.path == Path::Reference; });
  bool limits = false;
  for (const Kernel& k : kernels) {
    if (k.path != Path::Reference && !limits) {
      if (c.input == Input::Floats) registerLimits(c);
      limits = true;
    }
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

// The parts of a plane's case, after its limits and kernels.
void registerParts(const Case& c) {
  partCases().push_back(c);
  for (Part part : {Part::Sums, Part::Fill, Part::FillCopy})
    registerTimed(partCaseName(c, part), measurePart, c, part);
}

}  // namespace

int main(int argc, char** argv) {
  // Every other set this CPU runs, beside the best one the shipped path takes.
  std::vector<Kernel> againstReference = {{Path::Reference}, {Path::Shipped}};
  for (const InstructionSet& set : instructionSets())
    if (set.rowKernels.runs() && &set != &bestRowKernelSet())
      againstReference.push_back({Path::OnSet, &set});
  for (int g : {3, 9, 15}) {
    registerCase({Variant::Volume, 128, 128, 128, g, Input::Floats}, againstReference);
    registerCase({Variant::Volume, 128, 128, 128, g, Input::Mask},
                 {{Path::Reference}, {Path::Shipped}, {Path::Ordered}});
  }
  registerCase({Variant::Volume, 128, 128, 128, 5, Input::Floats}, {{Path::Shipped}});
  registerCase({Variant::Volume, 256, 256, 64, 9, Input::Floats}, againstReference);
  registerCase({Variant::Plane, 2048, 2048, 1, 3, Input::Floats}, {{Path::Shipped}});
  // The plane's masks at 9 are among the integer path's cases below.
  registerCase({Variant::Plane, 2048, 2048, 1, 9, Input::Floats}, againstReference);
  registerParts({Variant::Plane, 2048, 2048, 1, 9, Input::Floats});
  for (int g : {5, 15, 31}) {
    registerCase({Variant::Plane, 2048, 2048, 1, g, Input::Floats}, againstReference);
    registerCase({Variant::Plane, 2048, 2048, 1, g, Input::Mask}, {{Path::Shipped}, {Path::Ordered}});
  }
  // Where the integer path starts to pay: both paths on masks around the rule.
  for (int g : {8, 10, 11, 13})
    registerCase({Variant::Volume, 128, 128, 128, g, Input::Mask}, {{Path::Ordered}, {Path::Integer}});
  for (int g : {9, 11})
    registerCase({Variant::Plane, 2048, 2048, 1, g, Input::Mask}, {{Path::Ordered}, {Path::Integer}});
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
