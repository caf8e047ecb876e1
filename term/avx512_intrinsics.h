#pragma once
// <immintrin.h> for the files built with -mavx512f. GCC 12 warns inside its
// own avx512fintrin.h about the undefined source of unmasked conversions;
// the warnings stay off for the rest of the including file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
