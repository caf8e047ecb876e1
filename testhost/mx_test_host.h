#pragma once
// The test host's own side of libmx: how tests make argument arrays, read
// results and provoke host failures. The plug-in never calls these.
#include <stddef.h>

#include "host/mex_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// A zero-filled array of any class number (cell, struct and char included),
// with an imaginary block when isComplex. NULL when it cannot be allocated.
OSMERIC_HOST_API mxArray* mxTestCreateArray(int classId, int numberOfDimensions,
                                            const int* dimensions, int isComplex);
OSMERIC_HOST_API void mxTestDestroyArray(mxArray* array);
OSMERIC_HOST_API void* mxTestRealData(const mxArray* array);
OSMERIC_HOST_API void* mxTestImagData(const mxArray* array);
OSMERIC_HOST_API size_t mxTestElementCount(const mxArray* array);
// An array of the given class and dimensions with no element block, so that
// any read of its elements faults: for shapes past the plug-in's limits,
// which it must refuse before reading any element. Destroyed with
// mxTestDestroyArray.
OSMERIC_HOST_API mxArray* mxTestCreateShapeOnly(int classId, int numberOfDimensions,
                                                const int* dimensions);
// Runs `action` once, when a plug-in first asks `array` for its number of
// dimensions (the first question of its import): a test can change the
// process between the import of one argument and the next.
OSMERIC_HOST_API void mxTestOnFirstQuery(const mxArray* array, void (*action)(void));
// The next `count` calls of mxCreateNumericArray_700 return NULL.
OSMERIC_HOST_API void mxTestFailNextCreates(int count);
// The names of the six array functions called since the last clear, each
// followed by a space.
OSMERIC_HOST_API const char* mxTestCallLog(void);
OSMERIC_HOST_API void mxTestClearCallLog(void);
// Arrays made and not yet destroyed, both by tests and by plug-ins.
OSMERIC_HOST_API int mxTestLiveArrays(void);

#ifdef __cplusplus
}
#endif
