#pragma once
// The adding limit of an instruction set on this CPU: `rounds` additions on
// each of 16 independent vector sums, with no loads, half of them through
// the fused unit if `fused`; it returns the additions made. Each set's probe
// is its row-kernel file built once more, with the set's flags, for its
// vector operations alone (bench/CMakeLists.txt), so that it adds as the
// kernels add.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "instruction_set_list.h"
#include "term/instruction_sets.h"

using LimitProbe = double (*)(long rounds, bool fused);

#define OSMERIC_DECLARE_LIMIT_PROBE(set, check) \
  namespace set {                               \
  double limitProbe(long rounds, bool fused);   \
  }
OSMERIC_ROW_KERNEL_SETS(OSMERIC_DECLARE_LIMIT_PROBE)
OSMERIC_DECLARE_LIMIT_PROBE(baseline, )
#undef OSMERIC_DECLARE_LIMIT_PROBE

// The probe of a row of the row kernels' table, which every row has: both
// come from the one list of sets.
inline LimitProbe limitProbeOf(const InstructionSet& set) {
#define OSMERIC_LIMIT_PROBE_ROW(set, check) {#set, set::limitProbe},
  static const std::pair<const char*, LimitProbe> probes[] = {
      OSMERIC_ROW_KERNEL_SETS(OSMERIC_LIMIT_PROBE_ROW) {"baseline", baseline::limitProbe}};
#undef OSMERIC_LIMIT_PROBE_ROW
  for (const auto& [name, probe] : probes)
    if (std::strcmp(name, set.name) == 0) return probe;
  std::fprintf(stderr, "no adding limit for the set %s\n", set.name);
  std::abort();
}

namespace {

// The sums are named one by one, so that all 16 stay in registers.
template <class Ops, bool Fused, std::size_t... I>
double addIndependentSums(long rounds, std::index_sequence<I...>) {
  typename Ops::F sum[sizeof...(I)] = {(void(I), Ops::zero())...};
  alignas(64) float one[Ops::kWidth];
  for (float& v : one) v = 1.0f;
  typename Ops::F term = Ops::load(one);
  Ops::keepInRegister(term);
  // Opaque starting values: the compiler cannot tell the sums equal and
  // compute one for all.
  (Ops::keepInRegister(sum[I]), ...);
  for (long r = 0; r < rounds; ++r)
    ((sum[I] = (Fused && (I & 1)) ? Ops::addFused(sum[I], term) : Ops::add(sum[I], term)), ...);
  float total = 0.0f;
  for (typename Ops::F& s : sum) {
    Ops::store(one, s);
    total += one[0];
  }
  // A result that depends on every sum, so that none of them is dropped.
  return static_cast<double>(rounds) * sizeof...(I) * Ops::kWidth + 0.0 * total;
}

}  // namespace

// The probe of `set`, in a file that has built the set's row-kernel file
// with OSMERIC_ROW_OPERATIONS_ONLY.
#define OSMERIC_DEFINE_LIMIT_PROBE(set)                                    \
  namespace set {                                                          \
  double limitProbe(long rounds, bool fused) {                             \
    constexpr auto sums = std::make_index_sequence<16>();                  \
    return fused ? addIndependentSums<RowOperations, true>(rounds, sums)   \
                 : addIndependentSums<RowOperations, false>(rounds, sums); \
  }                                                                        \
  }
