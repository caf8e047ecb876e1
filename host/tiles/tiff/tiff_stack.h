#pragma once
// A TIFF file read as a stack of grey pages, through libtiff, exactly: the
// samples as the file stores them, in the machine's byte order. Knows
// nothing of a host: the Octave function osmericTiff is a thin gateway over
// it. Whatever cannot be read as one volume is refused with the reason.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

struct tiff;  // libtiff's TIFF

namespace osmeric_tiff {

// A refusal or a failure of the file; what() names no file, the caller does.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SampleKind { Unsigned, Signed, Float };

// What a page holds, as far as its values go.
struct PageLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 0;  // 1, 8, 16, 32 or 64
  SampleKind kind = SampleKind::Unsigned;
};

bool operator==(const PageLayout& a, const PageLayout& b);

// The host class the samples read as: a 1-bit page as uint8 0 and 1.
const char* className(const PageLayout& layout);
std::size_t elementBytes(const PageLayout& layout);
// "512 x 256 (width x height) uint16", as messages give a page.
std::string describe(const PageLayout& layout);

struct StackInfo {
  PageLayout layout;
  std::uint32_t pages = 0;
  bool bigTiff = false;
  bool bigEndian = false;
};

// Rows first..first+count-1 and columns likewise, 0-based.
struct Span {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

class TiffStack {
 public:
  explicit TiffStack(const std::string& file);  // throws Refused
  ~TiffStack();
  TiffStack(const TiffStack&) = delete;
  TiffStack& operator=(const TiffStack&) = delete;

  std::uint32_t pageCount();
  // Every page checked, and the file's description (ImageJ, OME-TIFF):
  // pages that are channels, time points or other series are refused.
  StackInfo describeStack();
  // Makes page `index` (0-based) current and returns its layout, refusing
  // what cannot be read exactly.
  PageLayout page(std::uint32_t index);
  // The current page's rows x columns into `out`, columns fastest: element
  // (column c, row r) at (r * columns.count + c) * elementBytes.
  void readBox(const PageLayout& layout, Span rows, Span columns, unsigned char* out);

 private:
  struct Closer {
    void operator()(tiff* handle) const;
  };
  [[noreturn]] void failed(const std::string& what) const;
  void refuseOtherVolumes(std::uint32_t pages);
  void readStrips(const PageLayout& layout, Span rows, Span columns, unsigned char* out);
  void readTiles(const PageLayout& layout, Span rows, Span columns, unsigned char* out);

  std::string lastError_;  // the first libtiff error since the last check
  std::unique_ptr<tiff, Closer> tif_;
};

}  // namespace osmeric_tiff
