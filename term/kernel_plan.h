#pragma once
// The kernel step's part of a call's plan: everything the sums will do with
// this image, fixed once on the calling thread before any of them runs. The
// call's plan (call_plan.h) holds what is known before the import; this
// holds what follows from the image and the diameter: the path and the
// facts that chose it, the threads, the rows in flight, the shape of the
// blocks of work and the pieces between two polls. The steps that run it
// (footprint_sums.h) only read it.
//
// The layered kernels are the fast ones, but their ring of padded layers
// grows with the image's layers and the diameter, and their lists with the
// square of the diameter; past a budget the direct sum takes over, so that
// no legal diameter, however large, makes a call ask for memory out of all
// proportion to its image.
#include <cstddef>
#include <vector>

#include "call_plan.h"
#include "layer_geometry.h"
#include "layer_ring.h"
#include "member_runs.h"
#include "row_bands.h"

class CancellationPoll;
struct RowKernels;

enum class KernelPath {
  NoMember,  // the footprint is empty: every sum is the empty one
  Direct,    // pixel by pixel, past the layered kernels' budget (direct_sums.h)
  Ordered,   // layered, each sum in the order of visit
  Integer,   // layered, over running sums, exact for this image (integer_path.h)
};

// What chose the path.
struct PathFacts {
  double workspaceBytes;   // the layered kernels' at the threads they would take
  double workspaceBudget;  // layeredWorkspaceBudget
  int members, runCount;   // of the footprint
  bool integerPays;        // integerPathPays
  bool integerChecked;     // whether the input was looked at
  bool integerExact;       // what that look found
};

struct KernelPlan {
  const CallPlan* call;  // the row kernels, the cancellation
  LayerGeometry geometry;
  Footprint footprint;
  int diameter;
  KernelPath path;
  PathFacts facts;
  std::size_t threads;  // the kernel step's, wanted of the pool
  // The layered paths only, from here on.
  int rowsInFlight;             // output layers per group: the row kernels'
  int reach;                    // of the runs, on every axis
  std::size_t pixels;           // an output row as the kernels see it: whole quanta
  std::size_t pixelsInPlace;    // pixels the kernels write straight into the result
  std::size_t rowLength;        // padded row: pixels + 2 * reach
  int groupsPerChannel;         // of rowsInFlight layers
  RowBands bands;               // how the units of work are numbered
  std::size_t piecePixels;      // pixels of one row call between two polls
  std::size_t segmentsPerPoll;  // of the schedule, for one piece between two polls
  bool pairedRows;              // whether the set adds two middle rows at once here
  bool wideRows;                // whether rowsInFlight is the set's wide shape's
  RingRowsSource ringSource;    // where the threads' rings come from
  std::vector<MemberRun> runs;  // the footprint in visit order
  std::vector<ScheduledSegment> schedule;  // the ordered path's, for rowsInFlight rows
};

// Bytes the layered kernels would ask for, at most: the run lists and
// schedule, and for each thread its ring and scratch rows, for row kernels
// that run rowsInFlight rows together.
double layeredWorkspaceBytes(const LayerGeometry& geometry, Footprint footprint, int diameter,
                             int rowsInFlight, unsigned threads);

// 512 MiB, or twice the input image where that is more.
double layeredWorkspaceBudget(const LayerGeometry& geometry);

// The most threads the layered kernels may use in this call: the plan's,
// or as many as the budget holds rings for; 0 for the direct sum.
unsigned layeredThreads(const LayerGeometry& geometry, Footprint footprint, int diameter,
                        const CallPlan& plan);

bool takeLayeredKernel(const LayerGeometry& geometry, Footprint footprint, int diameter,
                       const CallPlan& plan);

// The plan of the kernel step over an image that is not empty. Where the
// integer path is in question, the input is looked at once, on the call's
// threads, polling `cancel`.
KernelPlan planKernel(const float* input, const LayerGeometry& geometry, Footprint footprint,
                      int diameter, const CallPlan& plan, CancellationPoll& cancel);
