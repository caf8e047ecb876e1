// osmericTiff: the TIFF reader of OsmericFile, for GNU Octave, whose imread
// misreads float, int16 and uint32 TIFF. A thin gateway over TiffStack:
// arguments checked, the stack read, one Octave error (Osmeric:badInput,
// naming the file) once everything is released.
#include <cmath>
#include <new>
#include <string>

#include <octave/oct.h>
#include <octave/ov-struct.h>

#include "tiff_stack.h"

namespace {

using osmeric_tiff::PageLayout;
using osmeric_tiff::SampleKind;
using osmeric_tiff::Span;
using osmeric_tiff::TiffStack;

// [first last], 1-based, of an extent, as a 0-based span.
Span spanOf(const octave_value& value, double extent, const char* what) {
  // A range is refused by throwing Refused, not by raising Octave's error here, so that
  // osmericTiff's handler adds the file's name and the stack is closed first.
  const NDArray pair = value.array_value();
  // The comparisons are negated so that a NaN, for which each of them is false, is refused too.
  // The element count is tested first because pair(0) and pair(1) may be read only when both
  // exist.
  if (pair.numel() != 2 || !(pair(0) >= 1) || !(pair(1) >= pair(0)) || !(pair(1) <= extent) ||
      pair(0) != std::floor(pair(0)) || pair(1) != std::floor(pair(1)))
    throw osmeric_tiff::Refused(std::string("the ") + what + " asked for are not [first last] within the file's");
  // [3 7] becomes first 2 and count 5. As the last is never below the first, a count is at least
  // 1.
  return {static_cast<std::uint32_t>(pair(0) - 1), static_cast<std::uint32_t>(pair(1) - pair(0) + 1)};
}

octave_value infoOf(TiffStack& stack) {
  const osmeric_tiff::StackInfo info = stack.describeStack();
  octave_scalar_map map;
  map.assign("width", static_cast<double>(info.layout.width));
  map.assign("height", static_cast<double>(info.layout.height));
  map.assign("pages", static_cast<double>(info.pages));
  map.assign("class", osmeric_tiff::className(info.layout));
  map.assign("bits", static_cast<double>(info.layout.bits));
  map.assign("bigTiff", info.bigTiff);
  map.assign("bigEndian", info.bigEndian);
  return map;
}

// Pages, rows and columns into an array of the pages' class, columns x
// rows x pages: a page's row is contiguous in the file and in the array.
template <class Array>
octave_value readInto(TiffStack& stack, const PageLayout& first, Span pages, Span rows,
                      Span columns) {
  Array values(dim_vector(columns.count, rows.count, pages.count));
  auto* out = reinterpret_cast<unsigned char*>(values.fortran_vec());
  // The first factor is widened to size_t so that the product is not formed in 32 bits: 70000 x
  // 70000 elements already exceed 2^32.
  const std::size_t pageBytes =
      std::size_t{columns.count} * rows.count * osmeric_tiff::elementBytes(first);
  for (std::uint32_t k = 0; k < pages.count; ++k) {
    // Ctrl-C is honoured between pages. The exception it raises is none of those osmericTiff
    // catches, so it unwinds through the stack's destructor.
    OCTAVE_QUIT;
    // readPages has already fetched the first page to choose the array's class, so only later
    // pages are fetched here.
    const PageLayout layout = k == 0 ? first : stack.page(pages.first + k);
    // The array's class, pageBytes and the checks of rows and columns all rest on the first page,
    // so a page of another layout must be refused before it is read into the array. The message
    // counts pages from 1, hence the + 1.
    if (!(layout == first))
      throw osmeric_tiff::Refused("page " + std::to_string(pages.first + k + 1) + " is " +
                                  describe(layout) + ", page " + std::to_string(pages.first + 1) +
                                  " is " + describe(first) + ": every page must be alike");
    // For pages [3 5], k = 2 reads the page of index 4 to 2 * pageBytes past the array's start.
    stack.readBox(layout, rows, columns, out + k * pageBytes);
  }
  return octave_value(values);
}

// The one switch over the classes a page reads as.
octave_value readPages(TiffStack& stack, const octave_value_list& args) {
  const double pageCount = stack.pageCount();
  // The order matters: the page range must be checked before its first page is fetched, and that
  // page gives the height and width that bound the other two ranges.
  const Span pages = spanOf(args(1), pageCount, "pages");
  const PageLayout first = stack.page(pages.first);
  const Span rows = spanOf(args(2), first.height, "rows");
  const Span columns = spanOf(args(3), first.width, "columns");
  const bool wide = first.bits == 64;
  switch (first.kind) {
    case SampleKind::Float:
      return wide ? readInto<NDArray>(stack, first, pages, rows, columns)
                  : readInto<FloatNDArray>(stack, first, pages, rows, columns);
    case SampleKind::Signed:
      switch (first.bits) {
        case 8: return readInto<int8NDArray>(stack, first, pages, rows, columns);
        case 16: return readInto<int16NDArray>(stack, first, pages, rows, columns);
        case 32: return readInto<int32NDArray>(stack, first, pages, rows, columns);
        default: return readInto<int64NDArray>(stack, first, pages, rows, columns);
      }
    // Unsigned samples leave this switch for the one below, as every other case returns.
    case SampleKind::Unsigned:
      break;
  }
  switch (first.bits) {
    // A 1-bit page shares the uint8 array, one element to a sample.
    case 1:
    case 8: return readInto<uint8NDArray>(stack, first, pages, rows, columns);
    case 16: return readInto<uint16NDArray>(stack, first, pages, rows, columns);
    case 32: return readInto<uint32NDArray>(stack, first, pages, rows, columns);
    default: return readInto<uint64NDArray>(stack, first, pages, rows, columns);
  }
}

}  // namespace

DEFUN_DLD(osmericTiff, args, ,
          "-*- texinfo -*-\n"
          "@deftypefn {} {@var{info} =} osmericTiff (@var{file})\n"
          "@deftypefnx {} {@var{V} =} osmericTiff (@var{file}, @var{pages}, @var{rows}, @var{cols})\n"
          "The TIFF reader of OsmericFile, through libtiff.\n\n"
          "@var{info} has the fields width, height, pages, class, bits, bigTiff and\n"
          "bigEndian, once every page is checked to be alike and readable exactly.\n"
          "@var{V}, of that class, is @var{cols} x @var{rows} x @var{pages}: element\n"
          "(x, y, z) is column x of row y of page z, each range [first last], 1-based.\n"
          "A 1-bit page gives uint8 0 and 1. What cannot be read exactly raises\n"
          "Osmeric:badInput, naming the file and the reason.\n"
          "@end deftypefn") {
  const int nargin = args.length();
  // With no arguments the count test already decides, so args(0) is not touched.
  if ((nargin != 1 && nargin != 4) || !args(0).is_string())
    error_with_id("Osmeric:badArgument",
                  "osmericTiff: call it as osmericTiff(file) or osmericTiff(file, pages, rows, cols)");
  const std::string file = args(0).string_value();
  std::string failure;
  const char* identifier = "Osmeric:badInput";
  octave_value result;
  try {
    // The stack lives inside the try block, so it is destroyed before a handler runs.
    TiffStack stack(file);
    result = nargin == 1 ? infoOf(stack) : readPages(stack, args);
  } catch (const osmeric_tiff::Refused& refused) {
    failure = refused.what();
  } catch (const std::bad_alloc&) {
    identifier = "Osmeric:outOfMemory";
    failure = "not enough memory to read it";
  }
  // The file is closed and every buffer released before Octave's error.
  if (!failure.empty()) error_with_id(identifier, "%s: %s", file.c_str(), failure.c_str());
  return result;
}
