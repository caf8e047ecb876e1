#include "integer_path.h"

#include <algorithm>
#include <atomic>

#include "cancellation.h"
#include "row_accumulation.h"
#include "parallel_units.h"

bool integerPathPays(int memberCount, int runCount) {
  return static_cast<long long>(memberCount) > 8 * static_cast<long long>(runCount);
}

float integerAddendLimit(int memberCount) {
  // floor(2^24 / count): the terms are integers, so this is the bound itself.
  return memberCount > 0 ? static_cast<float>((1 << 24) / memberCount) : 0.0f;
}

bool integerPathApplies(const RowKernels& kernels, const float* values, std::size_t count,
                        int memberCount) {
  return memberCount > 0 && kernels.addendsAreIntegers(values, count, integerAddendLimit(memberCount));
}

namespace {

// The check's pieces, and the values a thread must have to look at to be
// started for it.
constexpr std::size_t kIntegerCheckPiece = std::size_t{1} << 16;
constexpr double kIntegerCheckValuesPerThread = 1024.0 * 1024;

}  // namespace

bool integerPathExact(const float* input, const LayerGeometry& g, int members,
                      const CallPlan& plan, CancellationPoll& cancel) {
  // The layers of a channel that the kernel reads lie in one stretch, looked
  // at in pieces, on the call's threads when the image is large.
  const std::size_t read = g.inputLayerStride * g.layers;
  const std::size_t piece =
      std::min(kIntegerCheckPiece, static_cast<std::size_t>(cancel.addendsPerPoll()));
  const std::size_t pieces = (read + piece - 1) / piece;
  // An image that is not one of integers mostly shows it in its first
  // values: piece 0 is looked at before any worker is woken for the rest,
  // units 1 .. pieces * channels - 1.
  const RowKernels& kernels = *plan.rowKernels;
  cancel.poll(true);
  if (!integerPathApplies(kernels, input, std::min(piece, read), members)) return false;
  const std::size_t rest = std::max<std::size_t>(pieces * g.channels, 1) - 1;
  std::atomic<bool> exact{true};
  runUnits(
      rest,
      threadsFor(plan, rest, static_cast<double>(read) * g.channels,
                 kIntegerCheckValuesPerThread),
      [&](std::size_t worker, std::size_t first, std::size_t end) {
        for (std::size_t u = first + 1; u <= end && exact.load(std::memory_order_relaxed); ++u) {
          cancel.poll(worker == 0);
          const std::size_t at = u % pieces * piece;
          if (!integerPathApplies(kernels, input + g.inputChannelStride * (u / pieces) + at,
                                  std::min(piece, read - at), members))
            exact = false;
        }
      },
      &cancel);
  return exact;
}

