#pragma once
// The part of the host's MEX interface this plug-in speaks: an opaque array
// handle, the class numbers, and the six array functions of the 7.0 API
// (32-bit dimensions). Written here from what the plug-in needs of the host.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS = 1,
  mxSTRUCT_CLASS = 2,
  mxLOGICAL_CLASS = 3,
  mxCHAR_CLASS = 4,
  mxVOID_CLASS = 5,
  mxDOUBLE_CLASS = 6,
  mxSINGLE_CLASS = 7,
  mxINT8_CLASS = 8,
  mxUINT8_CLASS = 9,
  mxINT16_CLASS = 10,
  mxUINT16_CLASS = 11,
  mxINT32_CLASS = 12,
  mxUINT32_CLASS = 13,
  mxINT64_CLASS = 14,
  mxUINT64_CLASS = 15,
  mxFUNCTION_CLASS = 16
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

typedef unsigned char mxLogical;

#if defined(_WIN32)
#define OSMERIC_HOST_IMPORT __declspec(dllimport)
#define OSMERIC_EXPORT __declspec(dllexport)
#else
#define OSMERIC_HOST_IMPORT
#define OSMERIC_EXPORT __attribute__((visibility("default")))
#endif

#ifndef OSMERIC_HOST_API
#define OSMERIC_HOST_API OSMERIC_HOST_IMPORT
#endif

OSMERIC_HOST_API int mxGetNumberOfDimensions_700(const mxArray* array);
OSMERIC_HOST_API mxClassID mxGetClassID(const mxArray* array);
OSMERIC_HOST_API const int* mxGetDimensions_700(const mxArray* array);
OSMERIC_HOST_API mxLogical* mxGetLogicals(const mxArray* array);
OSMERIC_HOST_API double* mxGetPr(const mxArray* array);
OSMERIC_HOST_API mxArray* mxCreateNumericArray_700(int numberOfDimensions, const int* dimensions,
                                                   mxClassID classId, mxComplexity complexity);

// The gateway every plug-in exports.
typedef void (*MexFunctionPointer)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif
