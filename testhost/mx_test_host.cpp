// libmx of the test host: arrays as a struct of this library's own. The
// dimension vector is kept exactly as created, so tests see what a plug-in
// asked for.
#define OSMERIC_HOST_API OSMERIC_EXPORT
#include "mx_test_host.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Owns both element blocks, which come from calloc and are freed in mxTestDestroyArray. They stay
// null for shape-only arrays, arrays without elements and classes of element size 0.
struct mxArray_tag {
  int classId = 0;
  std::vector<int> dimensions;
  size_t count = 0;
  void* real = nullptr;
  void* imag = nullptr;
};

namespace {

int failingCreates = 0;
// Grows with each logged query or create until mxTestClearCallLog empties it.
std::string callLog;
int liveArrays = 0;
const mxArray* queryWatched = nullptr;
void (*queryAction)(void) = nullptr;

size_t elementSize(int classId) {
  switch (classId) {
    case mxLOGICAL_CLASS: case mxINT8_CLASS: case mxUINT8_CLASS: return 1;
    case mxCHAR_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    default: return 0;  // cells, structures and the rest hold no numeric block
  }
}

}  // namespace

extern "C" {

mxArray* mxTestCreateShapeOnly(int classId, int numberOfDimensions, const int* dimensions) {
  mxArray* array = new (std::nothrow) mxArray_tag;
  if (!array) return nullptr;
  array->classId = classId;
  // Trailing ones are kept, so {3, 4, 1} stays three dimensions; only short vectors are padded,
  // {5} becoming 5 x 1.
  array->dimensions.assign(dimensions, dimensions + numberOfDimensions);
  while (array->dimensions.size() < 2) array->dimensions.push_back(1);
  array->count = 1;
  // Widening each factor first keeps the product out of int: 65536 x 65536 gives 2^32 where size_t
  // has 64 bits. A zero extent makes the count 0.
  for (int d : array->dimensions) array->count *= static_cast<size_t>(d);
  ++liveArrays;
  return array;
}

mxArray* mxTestCreateArray(int classId, int numberOfDimensions, const int* dimensions,
                           int isComplex) {
  mxArray* array = mxTestCreateShapeOnly(classId, numberOfDimensions, dimensions);
  if (!array) return nullptr;
  const size_t bytes = array->count * elementSize(classId);
  // calloc may return null for zero bytes, which the check below would take for a failed
  // allocation.
  if (bytes) {
    array->real = std::calloc(bytes, 1);
    array->imag = isComplex ? std::calloc(bytes, 1) : nullptr;
    if (!array->real || (isComplex && !array->imag)) {
      // Also undoes the live count raised by mxTestCreateShapeOnly; freeing the block that is
      // still null does nothing.
      mxTestDestroyArray(array);
      return nullptr;
    }
  }
  return array;
}

// There is one watch at a time: a second call replaces the first.
void mxTestOnFirstQuery(const mxArray* array, void (*action)(void)) {
  queryWatched = array;
  queryAction = action;
}

void mxTestDestroyArray(mxArray* array) {
  if (!array) return;
  std::free(array->real);
  std::free(array->imag);
  delete array;
  --liveArrays;
}

void* mxTestRealData(const mxArray* array) { return array->real; }
void* mxTestImagData(const mxArray* array) { return array->imag; }
size_t mxTestElementCount(const mxArray* array) { return array->count; }
void mxTestFailNextCreates(int count) { failingCreates = count; }
int mxTestLiveArrays(void) { return liveArrays; }
// The pointer holds only until the log next changes, so copy the text to keep it.
const char* mxTestCallLog(void) { return callLog.c_str(); }
void mxTestClearCallLog(void) { callLog.clear(); }

int mxGetNumberOfDimensions_700(const mxArray* array) {
  callLog += "mxGetNumberOfDimensions_700 ";
  if (array == queryWatched && queryAction) {
    // The watch is cleared before the action runs, so the action may query this array without
    // starting itself again, or set a new watch that survives.
    void (*action)(void) = queryAction;
    queryWatched = nullptr;
    queryAction = nullptr;
    action();
  }
  return static_cast<int>(array->dimensions.size());
}
mxClassID mxGetClassID(const mxArray* array) {
  callLog += "mxGetClassID ";
  return static_cast<mxClassID>(array->classId);
}
const int* mxGetDimensions_700(const mxArray* array) {
  callLog += "mxGetDimensions_700 ";
  return array->dimensions.data();
}
mxLogical* mxGetLogicals(const mxArray* array) {
  callLog += "mxGetLogicals ";
  return array->classId == mxLOGICAL_CLASS ? static_cast<mxLogical*>(array->real) : nullptr;
}
double* mxGetPr(const mxArray* array) {
  callLog += "mxGetPr ";
  // Hands out the block whatever the class, so for other classes than double the pointer is only
  // an address to cast.
  return static_cast<double*>(array->real);
}

mxArray* mxCreateNumericArray_700(int numberOfDimensions, const int* dimensions,
                                  mxClassID classId, mxComplexity complexity) {
  callLog += "mxCreateNumericArray_700 ";
  // A refused call is already in the log but makes no array, so the live count stays put. After
  // mxTestFailNextCreates(2), the third call gets through to mxTestCreateArray, which tests can
  // call directly without using up the counter.
  if (failingCreates > 0) {
    --failingCreates;
    return nullptr;
  }
  return mxTestCreateArray(classId, numberOfDimensions, dimensions, complexity == mxCOMPLEX);
}

}  // extern "C"
