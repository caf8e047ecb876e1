#pragma once
// Host-side helpers for end-to-end tests: owned argument arrays and one call
// of a loaded plug-in, as the host makes it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mex_plugin.h"
#include "mx_test_host.h"

// The two built plug-ins, each loaded once per test process.
inline const MexPlugin& volumetric() {
  static const MexPlugin plugin(OSMERIC_VOLUMETRIC_PLUGIN);
  return plugin;
}
inline const MexPlugin& planar() {
  static const MexPlugin plugin(OSMERIC_PLANAR_PLUGIN);
  return plugin;
}

struct HostArrayDeleter {
  void operator()(mxArray* array) const { mxTestDestroyArray(array); }
};
using HostArray = std::unique_ptr<mxArray, HostArrayDeleter>;

inline HostArray makeArray(int classId, std::vector<int> dims, bool isComplex = false) {
  return HostArray(
      mxTestCreateArray(classId, static_cast<int>(dims.size()), dims.data(), isComplex));
}

template <typename T>
HostArray makeArrayOf(int classId, std::vector<int> dims, const std::vector<T>& values) {
  HostArray array = makeArray(classId, std::move(dims));
  std::memcpy(mxTestRealData(array.get()), values.data(), values.size() * sizeof(T));
  return array;
}

inline HostArray makeScalar(double value) { return makeArrayOf<double>(6, {1, 1}, {value}); }

template <typename T>
T* elementsOf(const HostArray& array) {
  return static_cast<T*>(mxTestRealData(array.get()));
}

inline std::vector<int> dimensionsOf(const mxArray* array) {
  const int* d = mxGetDimensions_700(array);
  return std::vector<int>(d, d + mxGetNumberOfDimensions_700(array));
}

inline std::vector<double> valuesOf(const mxArray* array) {
  const double* p = mxGetPr(array);
  return p ? std::vector<double>(p, p + mxTestElementCount(array)) : std::vector<double>();
}

// The result slots start at a sentinel so that tests can tell whether they
// were written.
inline mxArray* const kUnwritten = reinterpret_cast<mxArray*>(0x1);

// Calls the plug-in as the host does and returns what stands in result slot
// 0 afterwards: kUnwritten when the call stored nothing. A second slot must
// stay unwritten, also when an exception passes.
inline mxArray* callMexFunction(const MexPlugin& plugin, std::vector<const mxArray*> args,
                                int nlhs = 1) {
  mxArray* plhs[2] = {kUnwritten, kUnwritten};
  struct SecondSlotUnwritten {
    mxArray* const& slot;
    ~SecondSlotUnwritten() { EXPECT_EQ(slot, kUnwritten) << "a second result slot was written"; }
  } check{plhs[1]};
  plugin.call(nlhs, plhs, static_cast<int>(args.size()), args.data());
  return plhs[0];
}

// A call that must succeed: its result, owned.
inline HostArray callPlugin(const MexPlugin& plugin, std::vector<const mxArray*> args,
                            int nlhs = 1) {
  mxArray* const result = callMexFunction(plugin, std::move(args), nlhs);
  EXPECT_NE(result, kUnwritten) << "the call stored no result";
  return HostArray(result == kUnwritten ? nullptr : result);
}

// The message of the image library's one line on standard error for an
// exception of the given class, or "" when the text is not exactly that line.
inline std::string messageOfLibraryLine(const std::string& standardError,
                                        const std::string& className) {
  const std::string head = "\n[CImg] *** " + className + " *** ";
  if (standardError.size() <= head.size() || standardError.compare(0, head.size(), head) != 0 ||
      standardError.back() != '\n')
    return "";
  std::string message = standardError.substr(head.size(), standardError.size() - head.size() - 1);
  return message.find('\n') == std::string::npos ? message : "";
}
