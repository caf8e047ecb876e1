// libFuzzer target over the import, both kernels and the gateway. The bytes
// give a host array (any class number, up to five dimensions, small extents
// or extents past the import limits, arbitrary element bytes) and a diameter
// (small, special, or from float bits). The target checks that the import
// gives the extents and values of the class table, or the empty image, or
// refuses with the limit message; that both kernels give the extents their
// variant promises and the reference values bit for bit, or refuse a
// diameter above 46340; that the export puts every value back in host order;
// and that the gateway of each variant refuses or answers the whole call as
// it must.
//
// Input layout (missing bytes read as 0):
//   0      class number, mod 18 (0 .. 17: refused, accepted and past 15)
//   1      number of dimensions, mod 6 (0 .. 5)
//   2 .. 6 one code per dimension entry, mod 8: 0 .. 4 the extent itself,
//          5 -> -1 and 6 -> INT_MIN (extents of 2^32 - 1 and 2^31 when read
//          unsigned), 7 -> 65536 (kept only while the element count reaches
//          2^32, so that nothing past the limits is ever allocated)
//   7      diameter mode, bits 0-1: 0 small, 1 special, 2 float bits, 3 the
//          first element of the array imported as a diameter argument;
//          bits 2-3: the gateway's nrhs, 2, 3, 1 or 0; bit 4: the gateway's D
//          is the array itself, not the diameter as a double scalar
//   8 .. 11 diameter payload
//   12 ..  element bytes, repeated as needed
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/host_array.h"
#include "host/osmeric_call.h"
#include "term/footprint.h"
#include "term/kernel_options.h"
#include "term/plane_term.h"
#include "term/instruction_sets.h"
#include "term/volume_term.h"
#include "reference_term.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "fuzz_import_kernels: %s %s\n", what, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(condition)           \
  do {                                  \
    if (!(condition)) fail(#condition); \
  } while (0)
#define FUZZ_CHECK_WHY(condition, detail)       \
  do {                                          \
    if (!(condition)) fail(#condition, detail); \
  } while (0)

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t at(std::size_t i) const { return i < size_ ? data_[i] : 0; }
  std::uint32_t word(std::size_t i) const {
    return at(i) | at(i + 1) << 8 | at(i + 2) << 16 | static_cast<std::uint32_t>(at(i + 3)) << 24;
  }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

constexpr std::size_t kHeader = 12;

// Bytes per element of each accepted class, 0 for the refused ones.
std::size_t elementBytes(int classId) {
  switch (classId) {
    case 3:
    case 8:
    case 9: return 1;
    case 10:
    case 11: return 2;
    case 7:
    case 12:
    case 13: return 4;
    case 6:
    case 14:
    case 15: return 8;
    default: return 0;
  }
}

bool acceptedClass(int classId) { return elementBytes(classId) != 0; }

struct Extents {
  std::uint64_t w, h, d, s;
  std::uint64_t count() const { return w * h * d * s; }
};

// The extents the import reads, written out from its table:
// width D[1], height D[0], then depth and spectrum by dimensions and vdata.
Extents expectedExtents(const std::vector<int>& dims, int n, bool vdata) {
  const auto u = [&](int i) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(dims[i]));
  };
  Extents e{u(1), u(0), 1, 1};
  if (n == 3) (vdata ? e.s : e.d) = u(2);
  if (n == 4) e.d = u(2), e.s = u(3);
  return e;
}

bool pastLimits(const Extents& e) {
  const std::uint64_t extents[] = {e.w, e.h, e.d, e.s};
  long double count = 1;
  for (std::uint64_t x : extents) {
    if (x >= (1ull << 31)) return true;
    count *= static_cast<long double>(x);
  }
  return count >= 4294967296.0L;
}

std::string limitMessage(const Extents& e) {
  char text[256];
  std::snprintf(text, sizeof text,
                "Osmeric: an image of extents (%llu,%llu,%llu,%llu) is refused: its element count "
                "reaches the limit of 4294967296 elements, or one extent reaches 2147483648.",
                static_cast<unsigned long long>(e.w), static_cast<unsigned long long>(e.h),
                static_cast<unsigned long long>(e.d), static_cast<unsigned long long>(e.s));
  return text;
}

std::string diameterMessage(int g) {
  return "Osmeric: diameter " + std::to_string(g) +
         " is above the largest supported diameter 46340.";
}

template <typename T>
float fromBlock(const std::uint8_t* block, std::size_t i) {
  T value;
  std::memcpy(&value, block + i * sizeof(T), sizeof(T));
  return static_cast<float>(value);
}

// The class table, element by element.
float convertElement(int classId, const std::uint8_t* block, std::size_t i) {
  switch (classId) {
    case 3: return static_cast<float>(block[i]);  // the byte's value, whatever it is
    case 6: return fromBlock<double>(block, i);
    case 7: {
      float bits;  // copied bit for bit, NaN payloads included
      std::memcpy(&bits, block + 4 * i, 4);
      return bits;
    }
    case 8: return fromBlock<signed char>(block, i);
    case 9: return fromBlock<unsigned char>(block, i);
    case 10: return fromBlock<short>(block, i);
    case 11: return fromBlock<unsigned short>(block, i);
    case 12: return fromBlock<int>(block, i);
    case 13: return fromBlock<unsigned int>(block, i);
    case 14: return fromBlock<long long>(block, i);
    case 15: return fromBlock<unsigned long long>(block, i);
    default: fail("no conversion for class", std::to_string(classId));
  }
}

bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Bit for bit, except that two NaNs match: a sum's payload depends on order.
bool sameTerm(const CImg<float>& a, const CImg<float>& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.depth() != b.depth() ||
      a.spectrum() != b.spectrum())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameFloat(a[i], b[i]) && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
  return true;
}

bool hasExtents(const CImg<float>& image, std::uint64_t w, std::uint64_t h, std::uint64_t d,
                std::uint64_t s) {
  return static_cast<std::uint64_t>(image.width()) == w &&
         static_cast<std::uint64_t>(image.height()) == h &&
         static_cast<std::uint64_t>(image.depth()) == d &&
         static_cast<std::uint64_t>(image.spectrum()) == s;
}

// The truncation rule, through double so that it shares no code with the
// implementation.
int expectedDiameter(float number) {
  const double t = std::trunc(static_cast<double>(number));
  if (std::isfinite(t) && t >= -2147483648.0 && t <= 2147483647.0) return static_cast<int>(t);
  return std::numeric_limits<int>::min();
}

// Largest diameters whose reference sums stay quick on images of at most 256
// pixels; larger supported ones are only checked to be accepted.
constexpr int kVolumeDiameterCap = 20;
constexpr int kPlaneDiameterCap = 48;

template <typename Kernel, typename Reference, typename Shape>
void checkKernel(const char* name, Kernel kernel, Reference reference, Shape expectedShape,
                 const CImg<float>& image, int g, int cap) {
  if (g > kMaxDiameter) {
    try {
      kernel(image, g);
    } catch (const CImgArgumentException& e) {
      FUZZ_CHECK_WHY(e.what() == diameterMessage(g), name);
      return;
    }
    fail("diameter above the limit accepted by", name);
  }
  requireSupportedDiameter(g);  // every diameter up to the limit is taken
  if (g > cap) return;
  const CImg<float> result = kernel(image, g);
  expectedShape(result);
  FUZZ_CHECK_WHY(
      sameTerm(result, reference(image, g)),
      std::string(name) + " differs from the reference at diameter " + std::to_string(g));

  // The export: host order, rows fastest, widened exactly.
  const std::array<int, 4> dims = hostDimensionsOfImage(result);
  FUZZ_CHECK(dims[0] == result.height() && dims[1] == result.width() && dims[2] == result.depth() &&
             dims[3] == result.spectrum());
  std::vector<double> host(result.size());
  populate_maltlab_array(result, host.data(), planCall(KernelOptions()));
  const std::size_t w = result.width(), h = result.height(), d = result.depth();
  for (std::size_t k = 0; k < static_cast<std::size_t>(result.spectrum()); ++k)
    for (std::size_t z = 0; z < d; ++z)
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
          const double v = host[y + h * (x + w * (z + d * k))];
          const float p = result(x, y, z, k);
          FUZZ_CHECK(std::isnan(p)
                         ? std::isnan(v)
                         : v == static_cast<double>(p) && std::signbit(v) == std::signbit(p));
        }
}

// Defaults; the ordered sum and the integer path wherever the input
// qualifies, on an instruction set the diameter picks among those this CPU
// has, so that a corpus reaches every set's kernels; and the direct sum.
std::vector<KernelOptions> kernelPaths(int g) {
  std::vector<const InstructionSet*> sets;
  for (const InstructionSet& set : instructionSets())
    if (set.rowKernels.runs()) sets.push_back(&set);
  const InstructionSet* set = sets[static_cast<unsigned>(g) % sets.size()];
  KernelOptions ordered, integer, direct;
  ordered.integerPath = IntegerPath::Never;
  ordered.instructionSet = set;
  integer.integerPath = IntegerPath::WhereExact;
  integer.instructionSet = set;
  direct.kernel = KernelChoice::Direct;
  return {KernelOptions(), ordered, integer, direct};
}

void checkKernels(const CImg<float>& image, int g) {
  const std::uint64_t W = image.width(), H = image.height(), D = image.depth(),
                      C = image.spectrum();
  const auto volumeShape = [&](const CImg<float>& r) {
    const bool empty = W * H * D * C == 0;
    FUZZ_CHECK(empty ? r.is_empty() && hasExtents(r, 0, 0, 0, 0) : hasExtents(r, W, H, D, C));
  };
  const auto planeShape = [&](const CImg<float>& r) {
    const bool empty = W * H * C == 0 || D == 0;
    FUZZ_CHECK(empty ? r.is_empty() && hasExtents(r, 0, 0, 0, 0) : hasExtents(r, W, H, C, 1));
  };
  // The plug-in's own choices, then every other path the kernels have.
  for (const KernelOptions& options : kernelPaths(g)) {
    checkKernel(
        "volumeBallTerm",
        [&](const CImg<float>& i, int d) { return volumeBallTerm(i, d, options); },
        referenceVolumeBallTerm, volumeShape, image, g, kVolumeDiameterCap);
    checkKernel(
        "planeDiscTerm",
        [&](const CImg<float>& i, int d) { return planeDiscTerm(i, d, options); },
        referencePlaneDiscTerm, planeShape, image, g, kPlaneDiameterCap);
  }
}

// The import with one vdata, checked against the table; returns the image.
CImg<float> checkImport(const HostArrayView& view, const std::vector<int>& dims, bool vdata) {
  const int n = view.numberOfDimensions;
  const bool accepted = acceptedClass(view.classId) && n <= 4;
  const Extents e = expectedExtents(dims, n, vdata);
  if (accepted && pastLimits(e)) {
    try {
      makeImageFromView(view, vdata, planCall(KernelOptions()));
    } catch (const CImgArgumentException& ex) {
      FUZZ_CHECK(ex.what() == limitMessage(e));
      return CImg<float>();
    }
    fail("extents past the limits accepted:", limitMessage(e));
  }
  CImg<float> image = makeImageFromView(view, vdata, planCall(KernelOptions()));
  if (!accepted) {
    FUZZ_CHECK(image.is_empty() && hasExtents(image, 0, 0, 0, 0) && !image.data());
    return image;
  }
  FUZZ_CHECK(hasExtents(image, e.w, e.h, e.d, e.s));
  FUZZ_CHECK(!image.is_shared());
  FUZZ_CHECK((e.count() == 0) == (image.data() == nullptr));
  // Pixel (x, y, z, k) holds host element (row y, column x, page z, index k).
  const auto* block = static_cast<const std::uint8_t*>(view.elements);
  const std::size_t w = e.w, h = e.h, d = e.d, s = e.s;
  for (std::size_t k = 0; k < s; ++k)
    for (std::size_t z = 0; z < d; ++z)
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
          const float expected = convertElement(view.classId, block, y + h * (x + w * (z + d * k)));
          FUZZ_CHECK_WHY(sameFloat(image[x + w * (y + h * (z + d * k))], expected),
                         "pixel " + std::to_string(x) + "," + std::to_string(y) + "," +
                             std::to_string(z) + "," + std::to_string(k));
        }
  return image;
}

int decodeDiameter(const Bytes& in, const CImg<float>& asArgument) {
  const std::uint32_t payload = in.word(8);
  switch (in.at(7) % 4) {
    case 0: return static_cast<signed char>(in.at(8)) % 25;  // -24 .. 24
    case 1: {
      static const int kSpecial[] = {std::numeric_limits<int>::min(),
                                     -46341,
                                     -1,
                                     0,
                                     1,
                                     2,
                                     kMaxDiameter + 1,
                                     kMaxDiameter + 2,
                                     1000000000,
                                     std::numeric_limits<int>::max()};
      return kSpecial[payload % (sizeof kSpecial / sizeof kSpecial[0])];
    }
    case 2: {
      float number;
      std::memcpy(&number, &payload, sizeof number);
      const int g = diameterFromNumber(number);
      FUZZ_CHECK_WHY(g == expectedDiameter(number), std::to_string(number));
      return g;
    }
    default: {
      // As the gateway takes it: element 0 of the argument's image.
      if (asArgument.is_empty()) return 0;
      const int g = diameterFromNumber(asArgument[0]);
      FUZZ_CHECK(g == expectedDiameter(asArgument[0]));
      return g;
    }
  }
}

// The gateway's host side in the fuzzer's hands: arguments are views, and
// a result is the dimension vector and block that the export wrote.
struct FuzzHostArray {
  HostArrayView view;
  std::array<int, 4> dims{};
  std::vector<double> block;
};

CImg<float> importFuzzArray(const FuzzHostArray* array, bool vdata, const CallPlan& plan) {
  return importHostArray(HostArrayViewSource{array->view}, vdata, plan);
}

FuzzHostArray* exportFuzzImage(const CImg<float>& image, const CallPlan& plan) {
  auto array = std::make_unique<FuzzHostArray>();
  array->dims = hostDimensionsOfImage(image);
  array->block.resize(image.size());
  populate_maltlab_array(image, array->block.data(), plan);
  return array.release();
}

const char kExpectedCall[] =
    "Osmeric: expected R = Osmeric(I, D), with an image I and a diameter D whose first element "
    "is a logical or numeric value.";

// What the import of one argument must end in, for the gateway: a refusal
// message, or nothing.
std::string importRefusal(const HostArrayView& view, const std::vector<int>& dims, bool vdata) {
  const Extents e = expectedExtents(dims, view.numberOfDimensions, vdata);
  const bool accepted = acceptedClass(view.classId) && view.numberOfDimensions <= 4;
  return accepted && pastLimits(e) ? limitMessage(e) : "";
}

// One whole call R = Osmeric(I, D) of a variant, nrhs 0 .. 3, D either a
// double scalar or I itself, against what each step must give.
template <bool kPlanar, typename Reference>
void checkGateway(const HostArrayView& image, const std::vector<int>& dims, double diameter,
                  bool diameterIsImage, int nrhs, Reference reference, int cap) {
  const int scalarDims[2] = {1, 1};
  const std::vector<int> scalarShape{1, 1};
  const FuzzHostArray imageArray{image, {}, {}};
  const FuzzHostArray scalarArray{{6, 2, scalarDims, &diameter}, {}, {}};
  const FuzzHostArray& diameterArray = diameterIsImage ? imageArray : scalarArray;
  const FuzzHostArray* prhs[3] = {&imageArray, &diameterArray, &imageArray};
  FuzzHostArray* plhs[1] = {nullptr};

  const std::vector<int>& diameterDims = diameterIsImage ? dims : scalarShape;
  const std::string diameterRefusal = importRefusal(diameterArray.view, diameterDims, true);
  const CImg<float> parameter =
      diameterRefusal.empty() ? makeImageFromView(diameterArray.view, true, planCall(KernelOptions())) : CImg<float>();
  const int g = parameter.is_empty() ? 0 : expectedDiameter(parameter[0]);
  // The refusals in the order of the call's steps.
  const std::string refusal = [&]() -> std::string {
    if (nrhs < 2) return kExpectedCall;
    if (std::string r = importRefusal(image, dims, kPlanar); !r.empty()) return r;
    if (!diameterRefusal.empty()) return diameterRefusal;
    if (parameter.is_empty()) return kExpectedCall;
    if (g > kMaxDiameter) return diameterMessage(g);
    return "";
  }();
  if (refusal.empty() && g > cap) return;  // accepted, but too slow to compare

  try {
    osmericCall<kPlanar>(mexCallHost(plhs, nrhs, prhs, importFuzzArray, exportFuzzImage));
  } catch (const CImgArgumentException& ex) {
    FUZZ_CHECK_WHY(ex.what() == refusal, ex.what());
    FUZZ_CHECK(plhs[0] == nullptr);
    return;
  }
  const std::unique_ptr<FuzzHostArray> result(plhs[0]);
  FUZZ_CHECK_WHY(refusal.empty(), "the gateway took a call it must refuse: " + refusal);
  FUZZ_CHECK(result != nullptr);
  const CImg<float> expected = reference(makeImageFromView(image, kPlanar, planCall(KernelOptions())), g);
  const std::array<int, 4> expectedDims{expected.height(), expected.width(), expected.depth(),
                                        expected.spectrum()};
  FUZZ_CHECK(result->dims == expectedDims);
  FUZZ_CHECK(result->block.size() == expected.size());
  const std::size_t w = expected.width(), h = expected.height(), d = expected.depth();
  for (std::size_t k = 0; k < static_cast<std::size_t>(expected.spectrum()); ++k)
    for (std::size_t z = 0; z < d; ++z)
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
          const double v = result->block[y + h * (x + w * (z + d * k))];
          const float r = expected(x, y, z, k);
          FUZZ_CHECK(std::isnan(r) ? std::isnan(v) : sameFloat(static_cast<float>(v), r));
        }
}

// Every instruction set's transposes of one slice of up to 40 x 40, its
// buffers starting anywhere on a cache line, in two bands, cached and
// streamed, against the element formula, bit for bit: raw bytes, so NaNs
// with payloads and subnormals too. The call above meets only the set this
// machine picks, on shapes too small for its blocks.
template <typename T>
void checkTransposesOf(const Bytes& in) {
  const std::size_t w = 1 + in.at(3) % 40, h = 1 + in.at(4) % 40;
  const std::size_t hostOffset = in.at(5) % 16, imageOffset = in.at(6) % 16;
  std::vector<T> hostBuffer(w * h + 16);
  T* columns = hostBuffer.data() + hostOffset % (64 / sizeof(T));
  for (std::size_t i = 0; i < w * h; ++i) {
    std::uint8_t bytes[sizeof(T)];
    for (std::size_t b = 0; b < sizeof(T); ++b)
      bytes[b] = in.at(kHeader + (i * sizeof(T) + b) % std::max<std::size_t>(in.size(), 1));
    std::memcpy(&columns[i], bytes, sizeof(T));
  }
  const std::size_t lineCut = in.at(9) % (h + 1), columnCut = in.at(10) % (w + 1);
  const auto sameBitsAs = [](auto a, auto b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (const InstructionSet& set : instructionSets()) {
    if (!set.transposes.runs()) continue;
    for (TransposeStores stores : {TransposeStores::Cached, TransposeStores::Streamed}) {
      std::vector<float> imageBuffer(w * h + 16);
      float* rows = imageBuffer.data() + imageOffset;
      for (const auto& band : {std::array<std::size_t, 2>{0, lineCut}, {lineCut, h}}) {
        if constexpr (std::is_same_v<T, float>)
          set.transposes.kernels->importSingle(columns, rows, w, h, band[0], band[1], stores);
        else
          set.transposes.kernels->importDouble(columns, rows, w, h, band[0], band[1], stores);
      }
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
          FUZZ_CHECK_WHY(sameBitsAs(rows[x + w * y], static_cast<float>(columns[y + h * x])),
                         std::string(set.name) + " import " + std::to_string(x) + "," +
                             std::to_string(y));
      std::vector<double> backBuffer(w * h + 8);
      double* back = backBuffer.data() + hostOffset % 8;
      for (const auto& band : {std::array<std::size_t, 2>{0, columnCut}, {columnCut, w}})
        set.transposes.kernels->exportDouble(rows, back, w, h, band[0], band[1], stores);
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
          FUZZ_CHECK_WHY(sameBitsAs(back[y + h * x], static_cast<double>(rows[x + w * y])),
                         std::string(set.name) + " export " + std::to_string(x) + "," +
                             std::to_string(y));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Expected refusals would each print the library's line; keep the log clean.
  cimg_library::cimg::exception_mode(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes in(data, size);
  if (in.at(8) & 1)
    checkTransposesOf<float>(in);
  else
    checkTransposesOf<double>(in);
  const int classId = in.at(0) % 18;
  const int n = in.at(1) % 6;

  // The dimension vector: as many entries as dimensions, and at least two.
  std::vector<int> dims(std::max(n, 2));
  for (std::size_t i = 0; i < dims.size(); ++i) {
    static const int kCodes[] = {0, 1, 2, 3, 4, -1, std::numeric_limits<int>::min(), 65536};
    dims[i] = kCodes[in.at(2 + i) % 8];
  }
  // 65536 only where the count then reaches the limit and nothing is made.
  const bool accepted = acceptedClass(classId) && n <= 4;
  if (accepted && !pastLimits(expectedExtents(dims, n, false)))
    for (int& d : dims)
      if (d == 65536) d = 4;

  // The element block, exactly as long as the array's elements: any read
  // past it is a heap overflow. Refused arrays get no block at all.
  std::unique_ptr<std::uint8_t[]> block;
  const Extents e = expectedExtents(dims, n, false);
  if (accepted && !pastLimits(e)) {
    const std::size_t bytes = e.count() * elementBytes(classId);
    const std::size_t available = size > kHeader ? size - kHeader : 0;
    block.reset(new std::uint8_t[bytes]);
    for (std::size_t i = 0; i < bytes; ++i)
      block[i] = available ? data[kHeader + i % available] : 0;
  }
  const HostArrayView view{classId, n, dims.data(), block.get()};

  const CImg<float> volume = checkImport(view, dims, false);
  const CImg<float> planes = checkImport(view, dims, true);
  // The two readings differ in their extents only.
  FUZZ_CHECK(volume.size() == planes.size() &&
             (volume.size() == 0 ||
              std::memcmp(volume.data(), planes.data(), volume.size() * sizeof(float)) == 0));

  const int g = decodeDiameter(in, planes);
  // Each kernel on each reading: a volume of pages and a stack of channels.
  checkKernels(volume, g);
  checkKernels(planes, g);

  // The whole call through the gateway of each variant: bits 2-3 of the
  // diameter mode byte give nrhs, bit 4 makes D the array itself.
  static const int kArgumentCounts[] = {2, 3, 1, 0};
  const int nrhs = kArgumentCounts[(in.at(7) >> 2) % 4];
  const bool diameterIsImage = (in.at(7) >> 4) & 1;
  checkGateway<false>(view, dims, g, diameterIsImage, nrhs, referenceVolumeBallTerm,
                      kVolumeDiameterCap);
  checkGateway<true>(view, dims, g, diameterIsImage, nrhs, referencePlaneDiscTerm,
                     kPlaneDiameterCap);
  return 0;
}
