#pragma once
// How both kernels read an image: channels of layers of rows of `width`
// pixels. In the volume the layers are slices and their rows are lines; in
// the plane every line is a layer of one row.
#include <cstddef>

struct LayerGeometry {
  int width, rowsPerLayer, layers, channels;
  // Rows of a layer are `width` apart in both images.
  std::size_t inputLayerStride, inputChannelStride;
  std::size_t outputLayerStride, outputChannelStride;
};
