/*
 * Runs the path that the kernel's plan has already chosen: zeros for a footprint without members,
 * the sum pixel by pixel, or the layered sums, which serve both the ordered and the integer path.
 */
#include "footprint_sums.h"

#include <algorithm>
#include <cstddef>

#include "direct_sums.h"
#include "layered_sums.h"

namespace {

// No member: every sum is the empty one, written in pieces between polls.
void emptySums(const KernelPlan& plan, float* output, CancellationPoll& cancel) {
  const std::size_t count = plan.geometry.outputChannelStride * plan.geometry.channels;
  // At least 1 whatever the check asks for, so the loop below always advances.
  const std::size_t chunk = static_cast<std::size_t>(cancel.addendsPerPoll());
  for (std::size_t first = 0; first < count; first += chunk) {
    cancel.poll(true);
    std::fill_n(output + first, std::min(chunk, count - first), 0.0f);
  }
}

}  // namespace

void sumOverFootprint(const KernelPlan& plan, const float* input, float* output,
                      CancellationPoll& cancel) {
  switch (plan.path) {
    case KernelPath::NoMember:
      return emptySums(plan, output, cancel);
    case KernelPath::Direct:
      return directSums(plan, input, output, cancel);
    case KernelPath::Ordered:
    case KernelPath::Integer:
      return layeredSums(plan, input, output, cancel);
  }
}
