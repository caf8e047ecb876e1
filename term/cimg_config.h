#pragma once
// The image library as every part of the plug-in uses it: no display, no
// optional libraries, verbosity 2 (so exceptions print one line on stderr).
#ifndef cimg_display
#define cimg_display 0
#endif
#ifndef cimg_verbosity
#define cimg_verbosity 2
#endif
#include <CImg.h>

using cimg_library::CImg;
using cimg_library::CImgArgumentException;
using cimg_library::CImgException;
using cimg_library::CImgInstanceException;
