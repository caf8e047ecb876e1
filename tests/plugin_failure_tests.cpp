// Every way a call of the built plug-ins can go wrong, end to end through the
// test host: refused calls, inputs past the limits, the host returning no
// result array and a result that cannot be allocated. Each must end in its
// exception (or the empty result), print at most the library's one line on
// stderr, leave plhs[0] alone and keep no host array. Run under memcheck too.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "term/cimg_config.h"
#include "mex_plugin.h"
#include "mx_test_host.h"

namespace {

struct ArrayDeleter {
  void operator()(mxArray* array) const { mxTestDestroyArray(array); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

Array numericArray(int classId, std::vector<int> dims) {
  Array array(mxTestCreateArray(classId, static_cast<int>(dims.size()), dims.data(), 0));
  if (!array) throw std::bad_alloc();
  return array;
}

Array scalar(double value) {
  Array array = numericArray(mxDOUBLE_CLASS, {1, 1});
  *mxGetPr(array.get()) = value;
  return array;
}

Array shapeOnly(int classId, std::vector<int> dims) {
  return Array(mxTestCreateShapeOnly(classId, static_cast<int>(dims.size()), dims.data()));
}

// Everything written on file descriptor 2 while it lives.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) out += static_cast<char>(c);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

// How one call ended.
struct Outcome {
  std::string exception;  // class name, or "" when the call returned
  std::string message;
  std::string stderrText;
  bool resultSlotWritten = false;
  std::vector<int> resultDims;  // when the call returned
};

mxArray* const kUntouched = reinterpret_cast<mxArray*>(0x5a5a5a5a);

Outcome callPlugin(const MexPlugin& plugin, std::vector<const mxArray*> args) {
  Outcome out;
  mxArray* plhs[2] = {kUntouched, kUntouched};
  const int liveBefore = mxTestLiveArrays();
  {
    StderrCapture capture;
    try {
      plugin.call(1, plhs, static_cast<int>(args.size()), args.data());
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
    out.stderrText = capture.text();
  }
  EXPECT_EQ(plhs[1], kUntouched) << "a second result slot was written";
  out.resultSlotWritten = plhs[0] != kUntouched;
  if (out.resultSlotWritten && plhs[0]) {
    const int* dims = mxGetDimensions_700(plhs[0]);
    out.resultDims.assign(dims, dims + mxGetNumberOfDimensions_700(plhs[0]));
    mxTestDestroyArray(plhs[0]);
  }
  EXPECT_EQ(mxTestLiveArrays(), liveBefore) << "the call left a host array behind";
  return out;
}

std::string libraryLine(const std::string& className, const std::string& message) {
  return "\n[CImg] *** " + className + " *** " + message + "\n";
}

const char kExpectedCall[] =
    "Osmeric: expected R = Osmeric(I, D), with an image I and a diameter D whose first element "
    "is a logical or numeric value.";

std::string diameterRefused(long long diameter) {
  return "Osmeric: diameter " + std::to_string(diameter) +
         " is above the largest supported diameter 46340.";
}

std::string extentsRefused(const char* extents) {
  return std::string("Osmeric: an image of extents (") + extents +
         ") is refused: its element count reaches the limit of 4294967296 elements, or one "
         "extent reaches 2147483648.";
}

struct Variant {
  const char* name;
  const char* path;
};

const Variant kVariants[] = {{"volumetric", OSMERIC_VOLUMETRIC_PLUGIN},
                             {"planar", OSMERIC_PLANAR_PLUGIN}};

const MexPlugin& pluginOf(const Variant& variant) {
  static const MexPlugin volumetric(kVariants[0].path), planar(kVariants[1].path);
  return &variant == &kVariants[0] ? volumetric : planar;
}

// ---------------------------------------------------------------------------
// Refused calls: a CImgArgumentException with its message, printed once on
// stderr by the library, and no result.

struct Refusal {
  const char* name;
  // Builds the arguments; the arrays it makes are owned by `keep`.
  std::function<std::vector<const mxArray*>(std::vector<Array>& keep)> arguments;
  std::string message;
};

const mxArray* kept(std::vector<Array>& keep, Array array) {
  keep.push_back(std::move(array));
  return keep.back().get();
}

std::vector<Refusal> refusals() {
  return {
      {"NoArgument", [](std::vector<Array>&) { return std::vector<const mxArray*>{}; },
       kExpectedCall},
      {"ImageOnly",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, numericArray(mxDOUBLE_CLASS, {3, 3}))};
       },
       kExpectedCall},
      {"EmptyDiameter",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, numericArray(mxDOUBLE_CLASS, {3, 3})),
                                            kept(k, numericArray(mxDOUBLE_CLASS, {0, 0}))};
       },
       kExpectedCall},
      {"DiameterOfZeroRows",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, numericArray(mxDOUBLE_CLASS, {3, 3})),
                                            kept(k, numericArray(mxUINT8_CLASS, {0, 4}))};
       },
       kExpectedCall},
      {"CharDiameter",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, numericArray(mxDOUBLE_CLASS, {3, 3})),
                                            kept(k, numericArray(mxCHAR_CLASS, {1, 1}))};
       },
       kExpectedCall},
      {"CellDiameter",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, numericArray(mxDOUBLE_CLASS, {3, 3})),
                                            kept(k, numericArray(mxCELL_CLASS, {1, 1}))};
       },
       kExpectedCall},
      {"FiveDimensionalDiameter",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, numericArray(mxDOUBLE_CLASS, {3, 3})),
                                            kept(k, numericArray(mxDOUBLE_CLASS, {1, 1, 1, 1, 1}))};
       },
       kExpectedCall},
      {"Diameter46341",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, numericArray(mxDOUBLE_CLASS, {3, 3})),
                                            kept(k, scalar(46341))};
       },
       diameterRefused(46341)},
      {"DiameterOneBillion",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, numericArray(mxDOUBLE_CLASS, {3, 3})),
                                            kept(k, scalar(1e9))};
       },
       diameterRefused(1000000000)},
      {"DiameterAboveLimitOnEmptyImage",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, numericArray(mxDOUBLE_CLASS, {0, 5})),
                                            kept(k, scalar(50000))};
       },
       diameterRefused(50000)},
      {"ImageOf2To32Elements",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, shapeOnly(mxUINT8_CLASS, {65536, 65536})),
                                            kept(k, scalar(3))};
       },
       extentsRefused("65536,65536,1,1")},
      {"FourDimensionalImagePastTheCount",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{
             kept(k, shapeOnly(mxSINGLE_CLASS, {2, 3, 65536, 32768})), kept(k, scalar(3))};
       },
       extentsRefused("3,2,65536,32768")},
      {"ImageExtentOf2To31",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{
             kept(k, shapeOnly(mxLOGICAL_CLASS, {1, std::numeric_limits<int>::min()})),
             kept(k, scalar(3))};
       },
       extentsRefused("2147483648,1,1,1")},
      {"DiameterArgumentPastTheCount",
       [](std::vector<Array>& k) {
         return std::vector<const mxArray*>{kept(k, numericArray(mxDOUBLE_CLASS, {3, 3})),
                                            kept(k, shapeOnly(mxDOUBLE_CLASS, {65536, 65536}))};
       },
       extentsRefused("65536,65536,1,1")},
  };
}

class RefusedCall : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(RefusedCall, EndsInArgumentExceptionWithOneLineAndNoResult) {
  const Variant& variant = kVariants[std::get<0>(GetParam())];
  const Refusal refusal = refusals()[std::get<1>(GetParam())];
  std::vector<Array> keep;
  const Outcome out = callPlugin(pluginOf(variant), refusal.arguments(keep));
  EXPECT_EQ(out.exception, "CImgArgumentException");
  EXPECT_EQ(out.message, refusal.message);
  EXPECT_EQ(out.stderrText, libraryLine("CImgArgumentException", refusal.message));
  EXPECT_FALSE(out.resultSlotWritten);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, RefusedCall,
                         ::testing::Combine(::testing::Range(0, 2),
                                            ::testing::Range(0,
                                                             static_cast<int>(refusals().size()))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return std::string(kVariants[std::get<0>(info.param)].name) + "_" +
                                  refusals()[std::get<1>(info.param)].name;
                         });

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

const QuietCase kQuietCases[] = {
    {"CharImage", {3, 4}, mxCHAR_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
    {"CellImage", {3, 4}, mxCELL_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
    {"StructImage", {1, 1}, mxSTRUCT_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
    {"FunctionHandleImage", {1, 1}, mxFUNCTION_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
    {"FiveDimensionalImage", {2, 2, 2, 2, 2}, mxDOUBLE_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
    {"ZeroRowImage", {0, 5}, mxDOUBLE_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
    {"DepthZeroImage", {2, 3, 0, 2}, mxSINGLE_CLASS, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
    {"NaNDiameter", {2, 3}, mxDOUBLE_CLASS, std::nan(""), {2, 3, 1, 1}, {2, 3, 1, 1}, true},
    {"InfiniteDiameter", {2, 3, 2}, mxDOUBLE_CLASS, HUGE_VAL, {2, 3, 2, 1}, {2, 3, 2, 1}, true},
    {"NegativeDiameter", {2, 3}, mxUINT8_CLASS, -7, {2, 3, 1, 1}, {2, 3, 1, 1}, true},
    {"HalfDiameter", {2, 3}, mxDOUBLE_CLASS, 0.5, {2, 3, 1, 1}, {2, 3, 1, 1}, true},
    {"DiameterPast32Bits", {2, 3}, mxDOUBLE_CLASS, 3e9, {2, 3, 1, 1}, {2, 3, 1, 1}, true},
    {"DiameterLargerThanTheAxes",
     {2, 3, 2, 2},
     mxINT16_CLASS,
     40,
     {2, 3, 2, 2},
     {2, 3, 2, 1},
     false},
};

class QuietCall : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(QuietCall, ReturnsItsResultWithoutAMessage) {
  const int variantIndex = std::get<0>(GetParam());
  const QuietCase& c = kQuietCases[std::get<1>(GetParam())];
  Array image = numericArray(c.imageClass, c.imageDims);
  Array diameter = scalar(c.diameter);
  mxArray* plhs[1] = {nullptr};
  const mxArray* prhs[2] = {image.get(), diameter.get()};
  StderrCapture capture;
  pluginOf(kVariants[variantIndex]).call(0, plhs, 2, prhs);
  EXPECT_EQ(capture.text(), "");
  ASSERT_NE(plhs[0], nullptr);
  Array result(plhs[0]);
  const int* dims = mxGetDimensions_700(result.get());
  EXPECT_EQ(std::vector<int>(dims, dims + mxGetNumberOfDimensions_700(result.get())),
            variantIndex == 0 ? c.volumetricDims : c.planarDims);
  EXPECT_EQ(mxGetClassID(result.get()), mxDOUBLE_CLASS);
  if (c.zeros) {
    const double* values = mxGetPr(result.get());
    for (std::size_t i = 0; i < mxTestElementCount(result.get()); ++i)
      EXPECT_EQ(std::signbit(values[i]) ? -1.0 : values[i], 0.0) << "element " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothVariants, QuietCall,
    ::testing::Combine(::testing::Range(0, 2),
                       ::testing::Range(0, static_cast<int>(std::size(kQuietCases)))),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
      return std::string(kVariants[std::get<0>(info.param)].name) + "_" +
             kQuietCases[std::get<1>(info.param)].name;
    });

// ---------------------------------------------------------------------------
// The host returning no result array: std::bad_alloc, nothing printed, every
// image released.

class HostFailure : public ::testing::TestWithParam<int> {};

TEST_P(HostFailure, NoResultArrayIsBadAlloc) {
  for (std::vector<int> dims : {std::vector<int>{4, 5, 3}, std::vector<int>{0, 0}}) {
    Array image = numericArray(mxSINGLE_CLASS, dims);
    Array diameter = scalar(3);
    mxTestFailNextCreates(1);
    const Outcome out = callPlugin(pluginOf(kVariants[GetParam()]), {image.get(), diameter.get()});
    mxTestFailNextCreates(0);
    EXPECT_EQ(out.exception, "std::bad_alloc");
    EXPECT_EQ(out.message, std::bad_alloc().what());
    EXPECT_EQ(out.stderrText, "");
    EXPECT_FALSE(out.resultSlotWritten);
  }
}

INSTANTIATE_TEST_SUITE_P(BothVariants, HostFailure, ::testing::Range(0, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kVariants[info.param].name);
                         });

// ---------------------------------------------------------------------------
// The result image that cannot be allocated. A child process caps its address
// space once the input image exists (when the plug-in first looks at the
// diameter argument), so the import succeeds and the kernel's result buffer
// cannot be had. The child sends the outcome back through a pipe.

// 2^25 elements, 128 MiB as floats; four channels, so both variants' result
// extents differ.
constexpr int kRows = 4096, kColumns = 2048, kChannels = 4;
constexpr unsigned long long kHeadroom = 32ull << 20;

void capAddressSpace() {
  std::ifstream status("/proc/self/status");
  unsigned long long kib = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) kib = std::strtoull(line.c_str() + 7, nullptr, 10);
  const rlimit cap{kib * 1024 + kHeadroom, kib * 1024 + kHeadroom};
  if (kib == 0 || setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
}

class ResultAllocationFailure : public ::testing::TestWithParam<int> {};

TEST_P(ResultAllocationFailure, IsInstanceExceptionNamingTheExtents) {
  const bool planar = GetParam() == 1;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    int status = 0;
    {
      Array image = numericArray(mxUINT8_CLASS, {kRows, kColumns, 1, kChannels});
      Array diameter = scalar(3);
      const MexPlugin& plugin = pluginOf(kVariants[GetParam()]);
      mxTestOnFirstQuery(diameter.get(), capAddressSpace);
      const Outcome out = callPlugin(plugin, {image.get(), diameter.get()});
      const std::string report = out.exception + "\n" + out.message + "\n" + out.stderrText +
                                 (out.resultSlotWritten ? "written" : "untouched");
      if (write(pipeEnds[1], report.data(), report.size()) != static_cast<ssize_t>(report.size()))
        status = 4;
      if (::testing::Test::HasFailure()) status = 5;
    }
    close(pipeEnds[1]);
    std::exit(status);  // destructors of statics run, so memcheck sees a clean exit
  }
  close(pipeEnds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died";
  EXPECT_EQ(WEXITSTATUS(status), 0) << report;

  // The image library's own wording for a failed image allocation.
  const std::string extents = planar ? "2048,4096,4,1" : "2048,4096,1,4";
  char nullText[32];
  std::snprintf(nullText, sizeof nullText, "%p", static_cast<void*>(nullptr));
  const std::string message = std::string("[instance(0,0,0,0,") + nullText +
                              ",non-shared)] CImg<float>::CImg() : Failed to allocate memory "
                              "for image (" +
                              extents + ").";
  EXPECT_EQ(report, "CImgInstanceException\n" + message + "\n" +
                        libraryLine("CImgInstanceException", message) + "untouched");
}

INSTANTIATE_TEST_SUITE_P(BothVariants, ResultAllocationFailure, ::testing::Range(0, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kVariants[info.param].name);
                         });

}  // namespace
