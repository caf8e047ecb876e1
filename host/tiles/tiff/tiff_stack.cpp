/*
 * Opens a TIFF through libtiff, checks that its pages form one grey volume, and copies boxes of
 * samples out of it. A handle has one current page: page() moves it and vets the tags, and
 * readBox() then decodes strips or tiles of whichever page is current, so page() comes first.
 * describeStack() runs page() over the whole file and leaves the last page current. libtiff's
 * error text collects in lastError_, which page() and readBox() clear at their start and failed()
 * adds to the exception.
 */
#include "tiff_stack.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tiffio.h>

namespace osmeric_tiff {
namespace {

// Declared apart from its definition because GCC takes the attribute only on a declaration; with
// it the compiler checks the arguments of each call against the format.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut off, not overrun: vsnprintf writes at most the buffer's
  // size, with the closing zero.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// libtiff reports through handlers; the first error of a step is kept for
// its message, warnings (unknown private tags, mostly) are dropped.
int keepError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* last = static_cast<std::string*>(user);
  // One failure can raise several errors in libtiff, the later ones mere consequences, so a text
  // already held is not replaced. Whoever starts a new step must clear the string, or an old error
  // would be reported for it.
  if (last->empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *last = text;
  }
  // Nonzero tells libtiff that the message is dealt with, so it does not go on to the process-wide
  // handler, which prints to stderr.
  return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A tag's value, or `absent` when the page does not have it.
std::uint16_t shortTag(TIFF* tif, ttag_t tag, std::uint16_t absent) {
  // TIFFGetField is variadic and writes through the pointer unchecked, so this suits only tags
  // that libtiff hands out as one 16-bit value; a 32-bit tag would overrun the variable.
  std::uint16_t value = absent;
  if (!TIFFGetField(tif, tag, &value)) value = absent;
  return value;
}

// "key=N" on a line of an ImageJ description, or 1.
long imageJCount(const std::string& text, const char* key) {
  // The newline before the key ties the match to the start of a line, so that a longer key ending
  // in the same letters does not match; the one put before the text lets the first line match too.
  const std::string line = std::string("\n") + key + "=";
  const std::size_t at = ("\n" + text).find(line);
  if (at == std::string::npos) return 1;
  // The match was found in a text one character longer, hence the - 1. In "ImageJ=1\nchannels=3"
  // the match is at 9 and the line has 10 characters, so the number is read from 9 + 10 - 1 = 18,
  // the "3".
  return std::strtol(text.c_str() + at + line.size() - 1, nullptr, 10);
}

// The value of the first attribute `name="N"` in OME-XML, or 1.
long omeAttribute(const std::string& xml, const char* name) {
  // The leading space keeps a longer attribute name that ends in this one from matching.
  const std::string key = std::string(" ") + name + "=\"";
  const std::size_t at = xml.find(key);
  if (at == std::string::npos) return 1;
  return std::strtol(xml.c_str() + at + key.size(), nullptr, 10);
}

std::size_t occurrences(const std::string& text, const char* what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// `count` samples from sample `first` of a decoded row into `out`; 1-bit
// samples, packed from the highest bit, become bytes 0 and 1.
void copySamples(const unsigned char* row, const PageLayout& layout, std::uint32_t first,
                 std::uint32_t count, unsigned char* out) {
  if (layout.bits == 1) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t x = first + i;
      // Sample 10, for example, is in byte 10 >> 3 = 1 at bit 7 - (10 & 7) = 5, counted from the
      // lowest.
      out[i] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return;
  }
  const std::size_t bytes = layout.bits / 8;
  // Widened before the multiplication, so that an offset in a very wide row does not wrap at 32
  // bits.
  std::memcpy(out, row + std::size_t{first} * bytes, std::size_t{count} * bytes);
}

}  // namespace

bool operator==(const PageLayout& a, const PageLayout& b) {
  return a.width == b.width && a.height == b.height && a.bits == b.bits && a.kind == b.kind;
}

// Relies on the pairs of kind and depth that page() lets through: a float that is not 32-bit is
// taken as double, and an integer of no listed depth as 64-bit.
const char* className(const PageLayout& layout) {
  switch (layout.kind) {
    case SampleKind::Float:
      return layout.bits == 32 ? "single" : "double";
    case SampleKind::Signed:
      switch (layout.bits) {
        case 8: return "int8";
        case 16: return "int16";
        case 32: return "int32";
        default: return "int64";
      }
    case SampleKind::Unsigned:
      break;
  }
  switch (layout.bits) {
    case 1:
    case 8: return "uint8";
    case 16: return "uint16";
    case 32: return "uint32";
    default: return "uint64";
  }
}

std::size_t elementBytes(const PageLayout& layout) {
  // A 1-bit sample takes a whole byte once copySamples has unpacked it; 1 / 8 would give 0.
  return layout.bits == 1 ? 1 : layout.bits / 8;
}

// The "1-bit" mark matters when two pages are compared: 1-bit and 8-bit pages differ in layout but
// share the class uint8, and the message would otherwise show them as equal.
std::string describe(const PageLayout& layout) {
  return formatted("%u x %u (width x height) %s%s", layout.width, layout.height,
                   layout.bits == 1 ? "1-bit " : "", className(layout));
}

void TiffStack::Closer::operator()(tiff* handle) const { TIFFClose(handle); }

TiffStack::TiffStack(const std::string& file) {
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                      TIFFOpenOptionsFree);
  if (!options) throw std::bad_alloc();
  // The handle keeps this pointer to lastError_ after the options are freed, so the object must
  // stay where it is. lastError_ is declared before tif_ and thus outlives it: an error raised
  // while closing still finds the string.
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &lastError_);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropWarning, nullptr);
  // "m": read(), not a mapping, so that a file cut short while it is read
  // gives an error instead of a bus error.
  tif_.reset(TIFFOpenExt(file.c_str(), "rm", options.get()));
  if (!tif_) failed("cannot be opened as a TIFF file");
}

TiffStack::~TiffStack() = default;

void TiffStack::failed(const std::string& what) const {
  if (lastError_.empty()) throw Refused(what);
  throw Refused(what + " (libtiff: " + lastError_ + ")");
}

std::uint32_t TiffStack::pageCount() { return TIFFNumberOfDirectories(tif_.get()); }

PageLayout TiffStack::page(std::uint32_t index) {
  TIFF* tif = tif_.get();
  lastError_.clear();
  // Reading the next directory follows the link from the current one, while TIFFSetDirectory may
  // walk the chain from the start; a stack read in order so avoids a walk for each page. The page
  // already current, as page 0 is after opening, is not read again.
  const bool next = index == TIFFCurrentDirectory(tif) + 1u;
  if (index != TIFFCurrentDirectory(tif) && !(next ? TIFFReadDirectory(tif) : TIFFSetDirectory(tif, index)))
    failed(formatted("page %u cannot be read", index + 1));
  const unsigned number = index + 1;

  std::uint16_t subIfdCount = 0;
  void* subIfds = nullptr;
  if (TIFFGetField(tif, TIFFTAG_SUBIFD, &subIfdCount, &subIfds) && subIfdCount > 0)
    throw Refused(formatted("page %u has %u SubIFDs (reduced resolutions or other images): "
                            "only a file that holds one volume is read", number, subIfdCount));
  // The tag is a set of bits. The bit for a page of a multi-page document is let through; with
  // both refused bits set, the message names the mask.
  std::uint32_t subfileType = 0;
  if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfileType) &&
      (subfileType & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)))
    throw Refused(formatted("page %u is a %s, not a slice of the volume", number,
                            (subfileType & FILETYPE_MASK) ? "transparency mask"
                                                          : "reduced-resolution image"));

  const std::uint16_t samples = shortTag(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  if (samples != 1)
    throw Refused(formatted("page %u has %u samples per pixel (colour or extra channels): "
                            "only grey pages of one sample are read", number, samples));
  const std::uint16_t photometric = shortTag(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  if (photometric == PHOTOMETRIC_PALETTE)
    throw Refused(formatted("page %u is a palette image: only grey pages are read", number));
  // MinIsWhite pages pass with their values as stored: nothing here inverts them.
  if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE)
    throw Refused(formatted("page %u has photometric interpretation %u: only grey pages "
                            "(MinIsBlack or MinIsWhite) are read", number, photometric));
  const std::uint16_t compression = shortTag(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // Tested before the codec check, since a libtiff that can decode JPEG would let these pages
  // through with altered values.
  if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG)
    throw Refused(formatted("page %u is JPEG-compressed, which does not keep the values: "
                            "use no compression, LZW, Deflate or PackBits", number));
  if (!TIFFIsCODECConfigured(compression))
    throw Refused(formatted("page %u has compression %u, which this libtiff cannot decode",
                            number, compression));

  PageLayout layout;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height) || layout.width == 0 ||
      layout.height == 0)
    throw Refused(formatted("page %u has no width or height", number));
  // TIFF's own defaults for missing tags: one bit per sample, and unsigned integers for the format
  // below.
  layout.bits = shortTag(tif, TIFFTAG_BITSPERSAMPLE, 1);
  const std::uint16_t format = shortTag(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  bool known = false;
  switch (format) {
    case SAMPLEFORMAT_UINT:
      layout.kind = SampleKind::Unsigned;
      known = layout.bits == 1 || layout.bits == 8 || layout.bits == 16 || layout.bits == 32 ||
              layout.bits == 64;
      break;
    case SAMPLEFORMAT_INT:
      layout.kind = SampleKind::Signed;
      known = layout.bits == 8 || layout.bits == 16 || layout.bits == 32 || layout.bits == 64;
      break;
    case SAMPLEFORMAT_IEEEFP:
      layout.kind = SampleKind::Float;
      known = layout.bits == 32 || layout.bits == 64;
      break;
    default:
      break;
  }
  // Reached with a format outside the three cases or a depth its case does not list, such as
  // 16-bit floats. A format number past the table's end is shown as "?".
  if (!known) {
    const char* formats[] = {"?", "unsigned integer", "signed integer", "floating-point",
                             "untyped", "complex integer", "complex floating-point"};
    throw Refused(formatted("page %u holds %u-bit %s samples: only 8-, 16-, 32- and 64-bit "
                            "integers, 32- and 64-bit floats and 1-bit samples are read",
                            number, layout.bits, formats[format < 7 ? format : 0]));
  }
  return layout;
}

// Reads the description of the current page, so page 0 must be current, as describeStack() sees
// to. A page without a description passes.
void TiffStack::refuseOtherVolumes(std::uint32_t pages) {
  char* text = nullptr;
  if (!TIFFGetField(tif_.get(), TIFFTAG_IMAGEDESCRIPTION, &text) || !text) return;
  const std::string description = text;
  if (description.rfind("ImageJ=", 0) == 0) {
    const long channels = imageJCount(description, "channels");
    const long frames = imageJCount(description, "frames");
    if (channels > 1 || frames > 1)
      throw Refused(formatted("an ImageJ hyperstack of %ld channels and %ld frames: "
                              "save one channel at one time point as the stack", channels, frames));
    // ImageJ's own text settles the matter; the OME-XML tests are for other descriptions.
    return;
  }
  if (description.find("<OME") == std::string::npos) return;
  // The space after the name keeps out elements whose longer names merely begin with Image.
  const std::size_t images = occurrences(description, "<Image ");
  const long channels = omeAttribute(description, "SizeC");
  const long times = omeAttribute(description, "SizeT");
  const long planes = omeAttribute(description, "SizeZ");
  // The planes must account for every page: SizeZ="40" in a file of 41 pages is refused. A missing
  // SizeZ counts as 1 and so passes only with a single page.
  if (images > 1 || channels > 1 || times > 1 || planes != static_cast<long>(pages))
    throw Refused(formatted("an OME-TIFF of %zu series, the first of %ld planes, %ld channels "
                            "and %ld time points, in %u pages: only a file of one series of "
                            "one channel at one time point is read", images, planes, channels,
                            times, pages));
}

StackInfo TiffStack::describeStack() {
  StackInfo info;
  info.pages = pageCount();
  if (info.pages == 0) failed("holds no page");
  info.layout = page(0);
  // Must come before the loop, which moves the handle off page 0.
  refuseOtherVolumes(info.pages);
  info.bigTiff = TIFFIsBigTIFF(tif_.get()) != 0;
  info.bigEndian = TIFFIsBigEndian(tif_.get()) != 0;
  for (std::uint32_t k = 1; k < info.pages; ++k) {
    const PageLayout layout = page(k);
    if (!(layout == info.layout))
      throw Refused(formatted("page %u is %s, page 1 is %s: every page must be alike", k + 1,
                              describe(layout).c_str(), describe(info.layout).c_str()));
  }
  return info;
}

void TiffStack::readBox(const PageLayout& layout, Span rows, Span columns, unsigned char* out) {
  if (rows.count == 0 || columns.count == 0) return;
  // Summed in 64 bits: first 4294967295 with count 2 would wrap to 1 in 32 bits and pass. The
  // helpers rely on this test and on counts above zero when they compute first + count - 1.
  if (std::uint64_t{rows.first} + rows.count > layout.height ||
      std::uint64_t{columns.first} + columns.count > layout.width)
    throw Refused("the rows or columns asked for lie outside the page");
  lastError_.clear();
  if (TIFFIsTiled(tif_.get()))
    readTiles(layout, rows, columns, out);
  else
    readStrips(layout, rows, columns, out);
}

void TiffStack::readStrips(const PageLayout& layout, Span rows, Span columns,
                           unsigned char* out) {
  TIFF* tif = tif_.get();
  std::uint32_t perStrip = layout.height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
  // A missing tag defaults to a huge number, meaning one strip for the page, and is cut to the
  // height; the lower bound of 1 keeps the divisions below from dividing by zero.
  perStrip = std::max<std::uint32_t>(1, std::min(perStrip, layout.height));
  const std::uint64_t rowBytes = TIFFScanlineSize64(tif);
  std::vector<unsigned char> strip(TIFFStripSize64(tif));
  const std::size_t outRow = std::size_t{columns.count} * elementBytes(layout);
  const std::uint32_t last = rows.first + rows.count - 1;
  // Only strips that touch the box are decoded. With 8 rows per strip, rows 10 to 20 need strips 1
  // and 2: rows 10 to 15 come from the first, 16 to 20 from the second.
  for (std::uint32_t s = rows.first / perStrip; s <= last / perStrip; ++s) {
    const std::uint32_t top = s * perStrip;
    // The last strip may be shorter: a page of 20 rows in strips of 8 ends with one of 4.
    const std::uint32_t height = std::min(perStrip, layout.height - top);
    const tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
    // A short result is refused too, because the buffer is shared by all strips and would still
    // hold rows of the one before.
    if (got < 0 || static_cast<std::uint64_t>(got) < height * rowBytes)
      failed(formatted("strip %u of page %u cannot be decoded", s, TIFFCurrentDirectory(tif) + 1u));
    const std::uint32_t from = std::max(top, rows.first), to = std::min(top + height - 1, last);
    for (std::uint32_t y = from; y <= to; ++y)
      copySamples(strip.data() + (y - top) * rowBytes, layout, columns.first, columns.count,
                  out + (y - rows.first) * outRow);
  }
}

void TiffStack::readTiles(const PageLayout& layout, Span rows, Span columns, unsigned char* out) {
  TIFF* tif = tif_.get();
  std::uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
  if (tileWidth == 0 || tileHeight == 0) failed("the page's tiles have no size");
  const std::uint64_t rowBytes = TIFFTileRowSize64(tif);
  std::vector<unsigned char> tile(TIFFTileSize64(tif));
  const std::size_t bytes = elementBytes(layout);
  const std::size_t outRow = std::size_t{columns.count} * bytes;
  const std::uint32_t lastRow = rows.first + rows.count - 1;
  const std::uint32_t lastColumn = columns.first + columns.count - 1;
  // 64-bit positions: the last tile may end past 2^32.
  for (std::uint64_t top = rows.first / tileHeight * tileHeight; top <= lastRow; top += tileHeight) {
    for (std::uint64_t left = columns.first / tileWidth * tileWidth; left <= lastColumn;
         left += tileWidth) {
      const std::uint32_t index = TIFFComputeTile(tif, static_cast<std::uint32_t>(left),
                                                  static_cast<std::uint32_t>(top), 0, 0);
      const tmsize_t got = TIFFReadEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tile.size()));
      // Unlike the last strip, a tile at the page's edge is stored whole, with padding, so the
      // full size is required everywhere.
      if (got < 0 || static_cast<std::uint64_t>(got) < tile.size())
        failed(formatted("tile %u of page %u cannot be decoded", index, TIFFCurrentDirectory(tif) + 1u));
      // The part of the tile inside the box, both ends included. For columns 300 to 599, the tile
      // at 256 gives x0 = 300 and x1 = 511, the one at 512 gives 512 to 599, written from element
      // 212 of each output row.
      const auto x0 = static_cast<std::uint32_t>(std::max<std::uint64_t>(left, columns.first));
      const auto x1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(left + tileWidth - 1, lastColumn));
      const auto y0 = static_cast<std::uint32_t>(std::max<std::uint64_t>(top, rows.first));
      const auto y1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(top + tileHeight - 1, lastRow));
      for (std::uint32_t y = y0; y <= y1; ++y)
        copySamples(tile.data() + (y - top) * rowBytes, layout, x0 - left, x1 - x0 + 1,
                    out + (y - rows.first) * outRow + std::size_t{x0 - columns.first} * bytes);
    }
  }
}

}  // namespace osmeric_tiff
