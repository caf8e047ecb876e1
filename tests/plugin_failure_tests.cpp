// Every way a call of the built plug-ins can go wrong short of memory, end
// to end through the test host, on every platform: refused calls, inputs
// past the limits and the host returning no result array. Each ends in its
// exception (in the Windows plug-in, stopped at the gateway, whose host sees
// the library's line alone), prints at most the library's one line on
// standard error, leaves the result slot alone and keeps no host array. Bad
// inputs that are no failure give their result silently. Memcheck runs it too.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_array.h"
#include "host_call.h"
#include "term/cimg_config.h"

namespace {

struct Variant {
  const char* name;
  const MexPlugin& (*plugin)();
};

const Variant kVariants[] = {{"volumetric", volumetric}, {"planar", planar}};

// One row of a table, on one variant: the parameter of the tests below.
template <typename Row>
struct OnVariant {
  const Variant* variant;
  const Row* row;
};

template <typename Row>
void PrintTo(const OnVariant<Row>& c, std::ostream* os) {
  *os << c.variant->name << " " << c.row->name;
}

template <typename Row>
std::vector<OnVariant<Row>> onEveryVariant(const std::vector<Row>& rows) {
  std::vector<OnVariant<Row>> cases;
  for (const Variant& variant : kVariants)
    for (const Row& row : rows) cases.push_back({&variant, &row});
  return cases;
}

template <typename Row>
std::string caseName(const ::testing::TestParamInfo<OnVariant<Row>>& info) {
  return std::string(info.param.variant->name) + "_" + info.param.row->name;
}

// How one call ended.
struct Outcome {
  std::string exception;  // class name, or "" when no exception left the call
  std::string message;
  std::string standardError;
  bool resultSlotWritten = false;
};

Outcome outcomeOf(const MexPlugin& plugin, std::vector<const mxArray*> args) {
  Outcome out;
  const int liveBefore = mxTestLiveArrays();
  mxArray* result = kUnwritten;
  ::testing::internal::CaptureStderr();
  try {
    result = callMexFunction(plugin, std::move(args));
  } catch (const CImgArgumentException& e) {
    out.exception = "CImgArgumentException";
    out.message = e.what();
  } catch (const CImgInstanceException& e) {
    out.exception = "CImgInstanceException";
    out.message = e.what();
  } catch (const std::bad_alloc& e) {
    out.exception = "std::bad_alloc";
    out.message = e.what();
  } catch (const std::exception& e) {
    out.exception = "std::exception";
    out.message = e.what();
  }
  out.standardError = ::testing::internal::GetCapturedStderr();
  out.resultSlotWritten = result != kUnwritten;
  if (out.resultSlotWritten) mxTestDestroyArray(result);
  EXPECT_EQ(mxTestLiveArrays(), liveBefore) << "the call left a host array behind";
  return out;
}

std::string libraryLine(const std::string& className, const std::string& message) {
  return "\n[CImg] *** " + className + " *** " + message + "\n";
}

// A failed call: where exceptions pass to the host, the exception and its
// message; everywhere the library's line (none for the standard
// out-of-memory exception, which the library does not make) and no result.
void expectFailure(const Outcome& out, const std::string& exception, const std::string& message,
                   bool printed) {
#if OSMERIC_CATCH_AT_GATEWAY
  EXPECT_EQ(out.exception, "");
#else
  EXPECT_EQ(out.exception, exception);
  EXPECT_EQ(out.message, message);
#endif
  EXPECT_EQ(out.standardError, printed ? libraryLine(exception, message) : "");
  EXPECT_FALSE(out.resultSlotWritten);
}

// ---------------------------------------------------------------------------
// Refused calls: a CImgArgumentException with its message, printed once on
// standard error by the library, and no result.

const char kExpectedCall[] =
    "Osmeric: expected R = Osmeric(I, D), with an image I and a diameter D whose first element "
    "is a logical or numeric value.";

std::string diameterRefused(long long diameter) {
  return "Osmeric: diameter " + std::to_string(diameter) +
         " is above the largest supported diameter 46340.";
}

// The limits are the plug-in's platform's, as they are the test's.
std::string extentsRefused(const std::string& extents) {
  return "Osmeric: an image of extents (" + extents +
         ") is refused: its element count reaches the limit of " +
         std::to_string(kMaxHostElements) + " elements, or one extent reaches " +
         std::to_string(kMaxHostExtent) + ".";
}

HostArray shapeOnly(int classId, std::vector<int> dims) {
  return HostArray(mxTestCreateShapeOnly(classId, static_cast<int>(dims.size()), dims.data()));
}

struct Refusal {
  const char* name;
  // Builds the arguments; the arrays it makes are owned by `keep`.
  std::function<std::vector<const mxArray*>(std::vector<HostArray>& keep)> arguments;
  std::string message;
};

const mxArray* kept(std::vector<HostArray>& keep, HostArray array) {
  keep.push_back(std::move(array));
  return keep.back().get();
}

// A 3 x 3 image and a second argument.
std::function<std::vector<const mxArray*>(std::vector<HostArray>&)> withDiameter(
    std::function<HostArray()> diameter) {
  return [diameter](std::vector<HostArray>& k) {
    return std::vector<const mxArray*>{kept(k, makeArray(mxDOUBLE_CLASS, {3, 3})),
                                       kept(k, diameter())};
  };
}

// An image with no element block behind it, which must be refused before
// any element is read, and a usable diameter.
std::function<std::vector<const mxArray*>(std::vector<HostArray>&)> withImageShape(
    int classId, std::vector<int> dims) {
  return [classId, dims](std::vector<HostArray>& k) {
    return std::vector<const mxArray*>{kept(k, shapeOnly(classId, dims)), kept(k, makeScalar(3))};
  };
}

// At exactly the element limit: 2^32 elements, 2^30 in the 32-bit plug-in.
const int kColumnsAtTheLimit = static_cast<int>(kMaxHostElements >> 16);

const std::vector<Refusal>& refusals() {
  static const std::vector<Refusal> rows = {
      {"NoArgument", [](std::vector<HostArray>&) { return std::vector<const mxArray*>{}; },
       kExpectedCall},
      {"ImageOnly",
       [](std::vector<HostArray>& k) {
         return std::vector<const mxArray*>{kept(k, makeArray(mxDOUBLE_CLASS, {3, 3}))};
       },
       kExpectedCall},
      {"EmptyDiameter", withDiameter([] { return makeArray(mxDOUBLE_CLASS, {0, 0}); }),
       kExpectedCall},
      {"DiameterOfZeroRows", withDiameter([] { return makeArray(mxUINT8_CLASS, {0, 4}); }),
       kExpectedCall},
      {"CharDiameter", withDiameter([] { return makeArray(mxCHAR_CLASS, {1, 1}); }),
       kExpectedCall},
      {"CellDiameter", withDiameter([] { return makeArray(mxCELL_CLASS, {1, 1}); }),
       kExpectedCall},
      {"FiveDimensionalDiameter",
       withDiameter([] { return makeArray(mxDOUBLE_CLASS, {1, 1, 1, 1, 1}); }), kExpectedCall},
      {"Diameter46341", withDiameter([] { return makeScalar(46341); }), diameterRefused(46341)},
      {"DiameterOneBillion", withDiameter([] { return makeScalar(1e9); }),
       diameterRefused(1000000000)},
      {"DiameterAboveLimitOnEmptyImage",
       [](std::vector<HostArray>& k) {
         return std::vector<const mxArray*>{kept(k, makeArray(mxDOUBLE_CLASS, {0, 5})),
                                            kept(k, makeScalar(50000))};
       },
       diameterRefused(50000)},
      {"ImageAtTheElementLimit", withImageShape(mxUINT8_CLASS, {65536, kColumnsAtTheLimit}),
       extentsRefused(std::to_string(kColumnsAtTheLimit) + ",65536,1,1")},
      // 2 * (2^31 - 1) * 2 elements leave 2^32 - 4 in 32 bits: the count must
      // not wrap.
      {"ImagePastTheCountByAWrappingProduct",
       withImageShape(mxUINT8_CLASS, {2, std::numeric_limits<int>::max(), 1, 2}),
       extentsRefused("2147483647,2,1,2")},
      {"FourDimensionalImagePastTheCount", withImageShape(mxSINGLE_CLASS, {2, 3, 65536, 32768}),
       extentsRefused("3,2,65536,32768")},
      {"ImageExtentOf2To31",
       withImageShape(mxLOGICAL_CLASS, {1, std::numeric_limits<int>::min()}),
       extentsRefused("2147483648,1,1,1")},
      {"NegativeRowCount", withImageShape(mxUINT8_CLASS, {-1, 1}),
       extentsRefused("1,4294967295,1,1")},
      {"DiameterArgumentPastTheCount",
       withDiameter([] { return shapeOnly(mxDOUBLE_CLASS, {65536, 65536}); }),
       extentsRefused("65536,65536,1,1")},
  };
  return rows;
}

class RefusedCall : public ::testing::TestWithParam<OnVariant<Refusal>> {};

TEST_P(RefusedCall, EndsInArgumentExceptionWithOneLineAndNoResult) {
  const Refusal& refusal = *GetParam().row;
  std::vector<HostArray> keep;
  const Outcome out = outcomeOf(GetParam().variant->plugin(), refusal.arguments(keep));
  expectFailure(out, "CImgArgumentException", refusal.message, true);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, RefusedCall, ::testing::ValuesIn(onEveryVariant(refusals())),
                         caseName<Refusal>);

// ---------------------------------------------------------------------------
// The host returning no result array: std::bad_alloc, nothing printed, every
// image released.

struct HostFailureCase {
  const char* name;
  std::vector<int> imageDims;
};

const std::vector<HostFailureCase>& hostFailures() {
  static const std::vector<HostFailureCase> rows = {{"Image4x5x3", {4, 5, 3}},
                                                    {"EmptyImage", {0, 0}}};
  return rows;
}

class HostFailure : public ::testing::TestWithParam<OnVariant<HostFailureCase>> {};

TEST_P(HostFailure, NoResultArrayIsBadAlloc) {
  const HostArray image = makeArray(mxSINGLE_CLASS, GetParam().row->imageDims);
  const HostArray diameter = makeScalar(3);
  mxTestFailNextCreates(1);
  const Outcome out = outcomeOf(GetParam().variant->plugin(), {image.get(), diameter.get()});
  mxTestFailNextCreates(0);
  expectFailure(out, "std::bad_alloc", std::bad_alloc().what(), false);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, HostFailure,
                         ::testing::ValuesIn(onEveryVariant(hostFailures())),
                         caseName<HostFailureCase>);

// ---------------------------------------------------------------------------
// Bad inputs that are no failure: the empty result, or zeros, silently.

struct QuietCase {
  const char* name;
  std::vector<int> imageDims;
  int imageClass;
  double diameter;
  std::vector<int> volumetricDims, planarDims;  // of the result
  bool zeros;                                   // every result element +0.0
};

const std::vector<QuietCase>& quietCases() {
  static const std::vector<QuietCase> rows = {
      {"CharImage", {3, 4}, mxCHAR_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
      {"CellImage", {3, 4}, mxCELL_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
      {"StructImage", {1, 1}, mxSTRUCT_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
      {"FunctionHandleImage", {1, 1}, mxFUNCTION_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
      {"FiveDimensionalImage", {2, 2, 2, 2, 2}, mxDOUBLE_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0},
       false},
      {"ZeroRowImage", {0, 5}, mxDOUBLE_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
      {"DepthZeroImage", {2, 3, 0, 2}, mxSINGLE_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
      {"NaNDiameter", {2, 3}, mxDOUBLE_CLASS, std::nan(""), {2, 3, 1, 1}, {2, 3, 1, 1}, true},
      {"InfiniteDiameter", {2, 3, 2}, mxDOUBLE_CLASS, HUGE_VAL, {2, 3, 2, 1}, {2, 3, 2, 1}, true},
      {"NegativeDiameter", {2, 3}, mxUINT8_CLASS, -7, {2, 3, 1, 1}, {2, 3, 1, 1}, true},
      {"HalfDiameter", {2, 3}, mxDOUBLE_CLASS, 0.5, {2, 3, 1, 1}, {2, 3, 1, 1}, true},
      {"DiameterPast32Bits", {2, 3}, mxDOUBLE_CLASS, 3e9, {2, 3, 1, 1}, {2, 3, 1, 1}, true},
      {"DiameterLargerThanTheAxes", {2, 3, 2, 2}, mxINT16_CLASS, 40, {2, 3, 2, 2}, {2, 3, 2, 1},
       false},
  };
  return rows;
}

class QuietCall : public ::testing::TestWithParam<OnVariant<QuietCase>> {};

TEST_P(QuietCall, ReturnsItsResultWithoutAMessage) {
  const QuietCase& c = *GetParam().row;
  const bool isPlanar = GetParam().variant == &kVariants[1];
  const HostArray image = makeArray(c.imageClass, c.imageDims);
  const HostArray diameter = makeScalar(c.diameter);
  ::testing::internal::CaptureStderr();
  const HostArray result =
      callPlugin(GetParam().variant->plugin(), {image.get(), diameter.get()}, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(result);
  EXPECT_EQ(dimensionsOf(result.get()), isPlanar ? c.planarDims : c.volumetricDims);
  EXPECT_EQ(mxGetClassID(result.get()), mxDOUBLE_CLASS);
  if (c.zeros) {
    const double* values = mxGetPr(result.get());
    for (std::size_t i = 0; i < mxTestElementCount(result.get()); ++i)
      EXPECT_EQ(std::signbit(values[i]) ? -1.0 : values[i], 0.0) << "element " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(BothVariants, QuietCall, ::testing::ValuesIn(onEveryVariant(quietCases())),
                         caseName<QuietCase>);

}  // namespace
