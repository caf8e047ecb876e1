#pragma once
// The result of an Octave call: a new real double array [height, width,
// depth, spectrum] of the image, each element written once. Octave drops
// its trailing singleton dimensions.
#include <octave/oct.h>

#include "term/call_plan.h"
#include "term/cimg_config.h"

// Written on the plan's threads; std::bad_alloc when the array's block
// cannot be allocated.
octave_value makeOctaveArrayFromImage(const CImg<float>& image, const CallPlan& plan);
