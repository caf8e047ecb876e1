// The main job on a bundled example: load the built plug-in through the test
// host, call R = Osmeric(I, D) on a generated noisy ball mask and report.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "mex_plugin.h"
#include "mx_test_host.h"

// Builds a single-precision volume and a 1x1 double, passes them to the plug-in in that order,
// times the one call, then prints the result's shape and four sample values. The command line
// takes a plug-in path first and a diameter second, so setting the diameter means giving the path
// too.
int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : OSMERIC_VOLUMETRIC_PLUGIN;
  const int rows = 128, columns = 128, pages = 96;
  const double diameter = argc > 2 ? std::atof(argv[2]) : 9;

  const int dims[] = {rows, columns, pages};
  mxArray* image = mxTestCreateArray(mxSINGLE_CLASS, 3, dims, 0);
  const int scalar[] = {1, 1};
  mxArray* diameterArg = mxTestCreateArray(mxDOUBLE_CLASS, 2, scalar, 0);
  if (!image || !diameterArg) return 1;
  *mxGetPr(diameterArg) = diameter;

  // A ball of ones in a volume of zeros, with noise on top.
  float* voxels = static_cast<float*>(mxTestRealData(image));
  // The fixed seed repeats the same noise on every run of a given build, so printed values can be
  // compared.
  std::mt19937 noise(7);
  std::uniform_real_distribution<float> jitter(-0.1f, 0.1f);
  for (int p = 0; p < pages; ++p)
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) {
        const double dr = r - rows / 2.0, dc = c - columns / 2.0, dp = p - pages / 2.0;
        const bool inside = dr * dr + dc * dc + dp * dp < 40.0 * 40.0;
        // Column-major layout: the row index varies fastest, then column, then page.
        voxels[r + rows * (c + columns * p)] = (inside ? 1.0f : 0.0f) + jitter(noise);
      }

  const MexPlugin plugin(path);
  mxArray* plhs[1] = {nullptr};
  const mxArray* prhs[2] = {image, diameterArg};
  // The clock starts after the plug-in object is constructed, so that cost is left out.
  const auto start = std::chrono::steady_clock::now();
  plugin.call(1, plhs, 2, prhs);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const int* shape = mxGetDimensions_700(plhs[0]);
  const double* term = mxGetPr(plhs[0]);
  std::printf("Osmeric(I, %g) on a %dx%dx%d single volume (noisy ball mask)\n", diameter, rows,
              columns, pages);
  std::printf("result: %dx%dx%dx%d double\n", shape[0], shape[1], shape[2], shape[3]);
  // The third probe sits 40 columns from the centre: 24 - 64 = -40, and 1600 < 1600 is false, so
  // it is the first voxel outside the ball.
  const int probes[][3] = {{0, 0, 0}, {rows / 2, columns / 2, pages / 2}, {rows / 2, 24, pages / 2},
                           {rows - 1, columns - 1, pages - 1}};
  // With no fourth index in the offset, these values come from the first volume along the fourth
  // dimension.
  for (const auto& at : probes)
    std::printf("R(%d,%d,%d) = %.9g\n", at[0] + 1, at[1] + 1, at[2] + 1,
                term[at[0] + rows * (at[1] + columns * at[2])]);
  std::printf("time: %.3f s\n", seconds);

  mxTestDestroyArray(plhs[0]);
  mxTestDestroyArray(diameterArg);
  mxTestDestroyArray(image);
  return 0;
}
