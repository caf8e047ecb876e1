#pragma once
// The engine of both kernels. An image is read as channels of layers of rows
// of `width` pixels: in the volume the layers are slices and their rows are
// lines; in the plane every line is a layer of one row. Each output row is
// the sum, in the order of visit, of the footprint's runs of members.
#include <cstddef>
#include <vector>

#include "kernel_options.h"
#include "member_runs.h"

struct LayerGeometry {
  int width, rowsPerLayer, layers, channels;
  // Rows of a layer are `width` apart in both images.
  std::size_t inputLayerStride, inputChannelStride;
  std::size_t outputLayerStride, outputChannelStride;
};

// Writes every output pixel. `runs` is a non-empty footprint in visit order.
void layerTerm(const float* input, float* output, const LayerGeometry& geometry,
               const std::vector<MemberRun>& runs, const KernelOptions& options);
