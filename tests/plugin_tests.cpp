// The built plug-ins, loaded as the host loads them and called through the
// test host's libmx.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "host/host_array.h"
#include "host_call.h"
#include "image_testing.h"
#include "reference_term.h"

namespace {

using Dims = std::vector<int>;

// Host arrays are rows x columns x pages x channels, and each result below is padded with ones to
// four dimensions. The planar variant takes the pages of a three-dimensional image as channels, so
// 4 x 5 x 6 keeps its 6. With four dimensions it computes one page per channel and stores the
// channels as pages: 4 x 5 x 6 x 2 becomes 4 x 5 x 2 x 1.
TEST(Plugin, ResultShapesPerVariant) {
  const struct {
    int classId;
    Dims in, volumetric, planar;
  } cases[] = {
      {6, {4, 5}, {4, 5, 1, 1}, {4, 5, 1, 1}},
      {6, {4, 5, 6}, {4, 5, 6, 1}, {4, 5, 6, 1}},
      {6, {4, 5, 6, 2}, {4, 5, 6, 2}, {4, 5, 2, 1}},
      {9, {1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
  };  // refused and empty arguments: QuietCall in plugin_failure_tests
  const HostArray diameter = makeScalar(3);
  for (const auto& c : cases) {
    const HostArray image = makeArray(c.classId, c.in);
    const HostArray r1 = callPlugin(volumetric(), {image.get(), diameter.get()});
    const HostArray r2 = callPlugin(planar(), {image.get(), diameter.get()});
    EXPECT_EQ(dimensionsOf(r1.get()), c.volumetric) << c.in.size() << "-D class " << c.classId;
    EXPECT_EQ(dimensionsOf(r2.get()), c.planar) << c.in.size() << "-D class " << c.classId;
    EXPECT_EQ(mxGetClassID(r1.get()), mxDOUBLE_CLASS);
  }
}

// The log, compared as one string, fixes both the questions and their order: the image, then the
// diameter, then the new result. Extents are asked for only once the dimension count and class are
// accepted, so the char image (class 4) and the five-dimensional one show the two shape calls
// alone, and no pointer to their elements is taken. Their calls still read the diameter and create
// a result.
TEST(Plugin, AsksTheHostForShapeAndElementsOnlyOfAcceptedArrays) {
  const std::string shape = "mxGetNumberOfDimensions_700 mxGetClassID ";
  const std::string accepted = shape + "mxGetDimensions_700 ";
  const HostArray diameter = makeScalar(3);
  const struct {
    HostArray image;
    std::string calls;
  } cases[] = {
      {makeArray(6, {2, 2}), accepted + "mxGetPr " + accepted + "mxGetPr " +
                                 "mxCreateNumericArray_700 mxGetPr "},
      {makeArray(3, {2, 2}), accepted + "mxGetLogicals " + accepted + "mxGetPr " +
                                 "mxCreateNumericArray_700 mxGetPr "},
      {makeArray(4, {2, 2}), shape + accepted + "mxGetPr mxCreateNumericArray_700 mxGetPr "},
      {makeArray(6, {1, 1, 1, 1, 2}), shape + accepted + "mxGetPr mxCreateNumericArray_700 mxGetPr "},
  };
  for (const auto& c : cases) {
    // Cleared right before the call, so that the comparison sees the host calls of this row alone.
    mxTestClearCallLog();
    callPlugin(volumetric(), {c.image.get(), diameter.get()});
    EXPECT_EQ(mxTestCallLog(), c.calls);
  }
}

// A large one-channel plane goes through its result's host array, a plane
// with a second channel through images of their own: the first channel's
// result is the same, bit for bit, for an even and an odd width (the
// export's halves then differ by a column), doubles and singles. Small
// diameters: memcheck runs these tests too.
TEST(Plugin, LargePlaneThroughItsResultsArrayAsWithImagesOfItsOwn) {
  // Each plane holds slightly more than 2^21 elements: 1024 x 2049 is 2^21 + 1024, the other two
  // are 2^21 + 2048. The width is the column count, so 2050 is the even one.
  const struct {
    int classId;
    int rows, columns;
    double diameter;
  } cases[] = {{6, 1024, 2050, 3}, {7, 1024, 2049, 5}, {6, 2048, 1025, 3}};
  for (const auto& c : cases) {
    const std::size_t plane = static_cast<std::size_t>(c.rows) * c.columns;
    std::vector<double> values(2 * plane);
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<double>((i * 2654435761u) % 1000) / 999.0;
    // Host arrays keep whole channels one after the other, so the first half of the values is
    // exactly the first channel of the two-channel image.
    const std::vector<double> first(values.begin(), values.begin() + plane);
    const HostArray one = c.classId == 6
                              ? makeArrayOf<double>(6, {c.rows, c.columns}, first)
                              : makeArrayOf<float>(7, {c.rows, c.columns},
                                                   std::vector<float>(first.begin(), first.end()));
    const HostArray two =
        c.classId == 6
            ? makeArrayOf<double>(6, {c.rows, c.columns, 2}, values)
            : makeArrayOf<float>(7, {c.rows, c.columns, 2},
                                 std::vector<float>(values.begin(), values.end()));
    const HostArray diameter = makeScalar(c.diameter);
    const HostArray r1 = callPlugin(planar(), {one.get(), diameter.get()});
    const HostArray r2 = callPlugin(planar(), {two.get(), diameter.get()});
    const std::vector<double> through = valuesOf(r1.get()), own = valuesOf(r2.get());
    // Both sizes must hold before the comparison, which runs over the shorter result and would
    // otherwise read past the end of the longer one.
    ASSERT_EQ(through.size(), plane);
    ASSERT_EQ(own.size(), 2 * plane);
    EXPECT_TRUE(std::equal(through.begin(), through.end(), own.begin()))
        << c.rows << " x " << c.columns << ", class " << c.classId << ", D = " << c.diameter;
  }
}

// At D = 3 the ball holds 19 voxels, the 3 x 3 x 3 cube without its corners, and each adds 1 minus
// its value. Neighbours outside the image are mirrored without repeating the edge, so index -1
// reads index 1. Host element 1, image (0, 1, 0), meets the single 1 at four offsets and gives 19
// - 4 = 15; element 5, image (0, 1, 1), would meet it only at the missing corners and keeps 19.
TEST(Plugin, VolumetricHandComputedResultInHostOrder) {
  // Image pixel (1, 0, 0) is host row 0, column 1, page 0.
  const HostArray image = makeArrayOf<double>(6, {2, 2, 2}, {0, 0, 1, 0, 0, 0, 0, 0});
  const HostArray diameter = makeScalar(3);
  const HostArray r = callPlugin(volumetric(), {image.get(), diameter.get()});
  EXPECT_EQ(valuesOf(r.get()), (std::vector<double>{17, 15, 18, 17, 15, 19, 17, 15}));
}

// The disc at D = 3 is the full 3 x 3 square. Image pixel (0, 1) meets the single 1 twice along x
// and twice along y through the mirroring, hence 9 - 4 = 5, while the pixel holding the 1 meets it
// once and gives 8.
TEST(Plugin, PlanarHandComputedResultAndPagesAsChannels) {
  // Two pages: the ones page gives 0, the zeros page with a single 1 the
  // mirrored sums 7 8 / 5 7 (image order), 7 5 8 7 in host order.
  const HostArray image = makeArrayOf<double>(6, {2, 2, 2}, {0, 0, 1, 0, 1, 1, 1, 1});
  const HostArray diameter = makeScalar(3);
  const HostArray r = callPlugin(planar(), {image.get(), diameter.get()});
  EXPECT_EQ(dimensionsOf(r.get()), (Dims{2, 2, 2, 1}));
  EXPECT_EQ(valuesOf(r.get()), (std::vector<double>{7, 5, 8, 7, 0, 0, 0, 0}));
}

TEST(Plugin, PlanarReadsOnlyTheFirstPageOfEachChannel) {
  std::vector<float> values(2 * 2 * 3 * 2, 5.0f);  // pages 1 and 2 of each channel are noise
  // A page has 4 elements and a channel 2 * 2 * 3 = 12, so index i + 12 * k stays in page 0 of
  // channel k. That page is all zeros for the first channel, giving 9, and all ones for the
  // second, giving 0.
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) values[i + 12 * k] = static_cast<float>(k);
  const HostArray image = makeArrayOf<float>(7, {2, 2, 3, 2}, values);
  const HostArray diameter = makeScalar(3);
  const HostArray r = callPlugin(planar(), {image.get(), diameter.get()});
  EXPECT_EQ(dimensionsOf(r.get()), (Dims{2, 2, 2, 1}));
  EXPECT_EQ(valuesOf(r.get()), (std::vector<double>{9, 9, 9, 9, 0, 0, 0, 0}));
}

// The large value adds 1 + 16777215 = 2^24, where single precision can no longer count in ones:
// 2^24 + 1 rounds back to 2^24. Met at the start of the sum, it swallows the ones that follow. Met
// last in the plane, it would come on top of 8 and give 16777224, as would a sum kept in doubles,
// so a change of order or precision shows here.
TEST(Plugin, TheCandidateOrderShowsInTheResult) {
  // Image pixel (1, 0) is host element 3; the centre is host element 4.
  std::vector<double> plane(9, 0.0);
  plane[3] = -16777215;
  const HostArray diameter = makeScalar(3);
  const HostArray image = makeArrayOf<double>(6, {3, 3}, plane);
  EXPECT_EQ(valuesOf(callPlugin(planar(), {image.get(), diameter.get()}).get())[4], 16777216.0);

  std::vector<double> volume(27, 0.0);
  volume[3] = -16777215;  // image (1, 0, 0), read first by the centre voxel
  const HostArray cube = makeArrayOf<double>(6, {3, 3, 3}, volume);
  EXPECT_EQ(valuesOf(callPlugin(volumetric(), {cube.get(), diameter.get()}).get())[13],
            16777216.0);
}

// The plug-in and the reference work from the same values, so the comparison does not depend on
// which numbers the library's distribution draws from the seed.
TEST(Plugin, MatchesTheReferenceOnRandomFourDimensionalInput) {
  const Dims dims{6, 7, 5, 2};
  std::vector<float> values(6 * 7 * 5 * 2);
  std::mt19937 random(5);
  for (float& v : values) v = std::uniform_real_distribution<float>(-1.0f, 2.0f)(random);
  const HostArray image = makeArrayOf<float>(7, dims, values);
  const HostArrayView view{7, 4, dims.data(), values.data()};
  // Even and odd diameters, up to 15, which is more than any extent of the image.
  for (int g : {2, 5, 8, 15}) {
    const HostArray diameter = makeScalar(g);
    const struct {
      const MexPlugin& plugin;
      CImg<float> expected;
    } variants[] = {
        {volumetric(), referenceVolumeBallTerm(makeImageFromView(view, false, planCall(KernelOptions())), g)},
        {planar(), referencePlaneDiscTerm(makeImageFromView(view, true, planCall(KernelOptions())), g)},
    };
    for (const auto& v : variants) {
      const HostArray r = callPlugin(v.plugin, {image.get(), diameter.get()});
      const int* d = mxGetDimensions_700(r.get());
      // Width comes from the host's columns and height from its rows, hence d[1] before d[0]. The
      // planar result has dimensions 6, 7, 2, 1, so its two channels are compared as slices.
      CImg<float> result(d[1], d[0], d[2], d[3]);
      const double* p = mxGetPr(r.get());
      for (int i = 0; i < 4; ++i) ASSERT_GT(d[i], 0);
      // Back to image order through the host layout.
      for (int k = 0; k < d[3]; ++k)
        for (int z = 0; z < d[2]; ++z)
          for (int y = 0; y < d[0]; ++y)
            for (int x = 0; x < d[1]; ++x)
              result(x, y, z, k) = static_cast<float>(p[y + d[0] * (x + d[1] * (z + d[2] * k))]);
      EXPECT_TRUE(sameBits(result, v.expected)) << "g=" << g;
    }
  }
}

// Each array in the list must act as a plain 5: later elements are ignored, 5.8 is cut to 5 and
// not rounded to 6, and the logical byte 5 is not reduced to 1.
TEST(Plugin, TheDiameterIsTheTruncatedFirstElementOfAnyClass) {
  const HostArray image = makeArrayOf<double>(6, {3, 4}, {0, 0.5, 1, 0, 2, 0, 0, 0.25, 0, 1, 0, 0});
  const auto resultWith = [&](const HostArray& diameter) {
    return valuesOf(callPlugin(volumetric(), {image.get(), diameter.get()}).get());
  };
  const HostArray five = makeScalar(5);
  const std::vector<double> byFive = resultWith(five);
  const HostArray fives[] = {
      makeArrayOf<double>(6, {1, 3}, {5, 7, 9}),
      makeArrayOf<double>(6, {2, 2}, {5, 1, 9, 9}),
      makeArrayOf<float>(7, {1, 1}, {5.8f}),
      makeArrayOf<signed char>(8, {1, 1}, {5}),
      makeArrayOf<unsigned short>(11, {1, 1}, {5}),
      makeArrayOf<long long>(14, {1, 1, 1, 1}, {5}),
      makeArrayOf<unsigned char>(3, {1, 2}, {5, 0}),  // a logical byte is taken as it is
  };
  for (const HostArray& d : fives) EXPECT_EQ(resultWith(d), byFive) << mxGetClassID(d.get());

  const HostArray one = makeScalar(1), two = makeScalar(2);
  EXPECT_EQ(resultWith(makeArrayOf<unsigned char>(3, {1, 1}, {1})), resultWith(one));
  EXPECT_EQ(resultWith(makeScalar(2.9)), resultWith(two));
}  // diameters that give zeros: QuietCall in plugin_failure_tests

// Zeros and ones are exact in every class listed, logical included, so one expected result serves
// them all.
TEST(Plugin, EveryClassGivesTheTermOfItsValues) {
  const std::vector<double> asDouble{0, 1, 1, 0, 1, 1};
  const HostArray diameter = makeScalar(3);
  const HostArray reference = makeArrayOf<double>(6, {2, 3}, asDouble);
  const std::vector<double> expected =
      valuesOf(callPlugin(volumetric(), {reference.get(), diameter.get()}).get());
  // The second parameter only carries the element type; its value is not used.
  const auto valuesAs = [&](int classId, auto element) {
    std::vector<decltype(element)> v(asDouble.begin(), asDouble.end());
    return makeArrayOf(classId, {2, 3}, v);
  };
  const HostArray inputs[] = {
      valuesAs(3, static_cast<unsigned char>(0)), valuesAs(7, 0.0f),
      valuesAs(8, static_cast<signed char>(0)),   valuesAs(9, static_cast<unsigned char>(0)),
      valuesAs(10, static_cast<short>(0)),        valuesAs(11, static_cast<unsigned short>(0)),
      valuesAs(12, 0),                            valuesAs(13, 0u),
      valuesAs(14, 0ll),                          valuesAs(15, 0ull),
  };
  for (const HostArray& input : inputs)
    EXPECT_EQ(valuesOf(callPlugin(volumetric(), {input.get(), diameter.get()}).get()), expected)
        << mxGetClassID(input.get());

  // A complex argument: only its real part counts.
  const HostArray complexInput = makeArray(6, {2, 3}, true);
  std::memcpy(mxTestRealData(complexInput.get()), asDouble.data(), 6 * sizeof(double));
  // The imaginary parts run from 7 to 12, unlike any real part, so that reading them would change
  // the sums.
  for (int i = 0; i < 6; ++i) static_cast<double*>(mxTestImagData(complexInput.get()))[i] = 7 + i;
  EXPECT_EQ(valuesOf(callPlugin(volumetric(), {complexInput.get(), diameter.get()}).get()),
            expected);
}

// The extra arguments are chosen to show if they are used: 99 would be another diameter, and the
// null pointer has no array behind it to ask about.
TEST(Plugin, StoresTheResultWhateverNlhsAndIgnoresExtraArguments) {
  const HostArray image = makeArrayOf<double>(6, {2, 2}, {0, 1, 0.5, 0});
  const HostArray diameter = makeScalar(3), extra = makeScalar(99);
  const HostArray plain = callPlugin(volumetric(), {image.get(), diameter.get()});
  const HostArray noOutput = callPlugin(volumetric(), {image.get(), diameter.get()}, 0);
  const HostArray withExtra =
      callPlugin(volumetric(), {image.get(), diameter.get(), extra.get(), nullptr});
  // Asserted first, because the comparisons below read the elements of this result.
  ASSERT_TRUE(noOutput);
  EXPECT_EQ(valuesOf(noOutput.get()), valuesOf(plain.get()));
  EXPECT_EQ(valuesOf(withExtra.get()), valuesOf(plain.get()));
}

}  // namespace
