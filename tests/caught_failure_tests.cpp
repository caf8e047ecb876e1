// Where the gateway stops every exception (the Windows plug-ins): each
// failure leaves the result slot unwritten, the library's line on standard
// error as its only report, and the host process running. The allocation
// failure is made for real, in this process's address space: all of it in a
// 32-bit process, the room under the cap that the test command sets on a
// 64-bit one (prlimit --as).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/host_array.h"
#include "host_call.h"  // brings windows.h through the plug-in loader

namespace {

struct Outcome {
  mxArray* result;
  std::string standardError;
};

Outcome callCapturingStandardError(const MexPlugin& plugin, std::vector<const mxArray*> args) {
  testing::internal::CaptureStderr();
  mxArray* const result = callMexFunction(plugin, std::move(args));
  return {result, testing::internal::GetCapturedStderr()};
}

// A call that must still work after a failure: 1 - I over a 2 x 2 image.
void expectTheHostCarriesOn(const MexPlugin& plugin) {
  const HostArray image = makeArrayOf<double>(mxDOUBLE_CLASS, {2, 2}, {0, 0.25, 0.5, 1});
  const HostArray diameter = makeScalar(1);
  const HostArray result = callPlugin(plugin, {image.get(), diameter.get()});
  ASSERT_TRUE(result);
  EXPECT_EQ(valuesOf(result.get()), (std::vector<double>{1, 0.75, 0.5, 0}));
}

// 400 rows, 250 columns, 400 pages of uint8: a host array of 40 MB and
// input and result images of 160 MB each.
const std::vector<int> kTooLargeForTwoImages{400, 250, 400};
constexpr std::size_t kImageBytes = 400u * 250u * 400u * sizeof(float);

// Room in the address space for one image and not for two, whatever layout
// the system gave the process: a block with room for one image and some
// slack is set aside, every other block of 64 MiB or more is taken as
// address space (reserved, not committed), then the first is given back.
// Smaller blocks stay free for the heap's own needs; the 64-bit heap also
// grows into the slack (32 MiB of it left the second call no room). All is
// released when it goes.
class RoomForOneImage {
 public:
  RoomForOneImage() {
    void* const room = VirtualAlloc(nullptr, kImageBytes + (64u << 20), MEM_RESERVE, PAGE_NOACCESS);
    if (!room) return;
    for (std::size_t size = std::size_t{1} << 30; size >= (64u << 20); size /= 2)
      while (void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
        taken_.push_back(block);
    VirtualFree(room, 0, MEM_RELEASE);
    roomLeft_ = true;
  }
  ~RoomForOneImage() {
    for (void* block : taken_) VirtualFree(block, 0, MEM_RELEASE);
  }
  RoomForOneImage(const RoomForOneImage&) = delete;
  RoomForOneImage& operator=(const RoomForOneImage&) = delete;
  bool roomLeft() const { return roomLeft_; }

 private:
  bool roomLeft_ = false;
  std::vector<void*> taken_;
};

TEST(CaughtFailure, AResultImageThatCannotBeAllocatedIsReportedByTheLibraryLineAlone) {
  // Width first, in both variants: the planar one reads the pages as channels.
  // The null buffer is printed as the C library prints a null %p.
  char nullText[32];
  std::snprintf(nullText, sizeof nullText, "%p", static_cast<void*>(nullptr));
  const std::string message = std::string("[instance(0,0,0,0,") + nullText +
                              ",non-shared)] CImg<float>::CImg() : Failed to allocate memory "
                              "for image (250,400,400,1).";
  const HostArray image = makeArray(mxUINT8_CLASS, kTooLargeForTwoImages);
  ASSERT_TRUE(image);
  const HostArray diameter = makeScalar(3);
  const int liveBefore = mxTestLiveArrays();
  {
    const RoomForOneImage room;
    ASSERT_TRUE(room.roomLeft());
    // Twice each: the second call finds the first one's input image released.
    for (const MexPlugin* plugin : {&volumetric(), &planar(), &volumetric(), &planar()}) {
      const Outcome o = callCapturingStandardError(*plugin, {image.get(), diameter.get()});
      EXPECT_EQ(o.result, kUnwritten);
      EXPECT_EQ(o.standardError, "\n[CImg] *** CImgInstanceException *** " + message + "\n");
      EXPECT_EQ(mxTestLiveArrays(), liveBefore);
    }
  }
  expectTheHostCarriesOn(volumetric());
  expectTheHostCarriesOn(planar());
}

TEST(CaughtFailure, TheHostProcessSurvivesEveryFailure) {
  const HostArray image = makeArray(mxDOUBLE_CLASS, {3, 3});
  const HostArray diameter = makeScalar(3), tooWide = makeScalar(46341);
  // 2^32 elements (2^30 in the 32-bit plug-in), no block behind them
  const std::vector<int> atLimit{65536, static_cast<int>(kMaxHostElements >> 16)};
  const HostArray huge(mxTestCreateShapeOnly(mxUINT8_CLASS, 2, atLimit.data()));
  const HostArray tooLarge = makeArray(mxUINT8_CLASS, kTooLargeForTwoImages);
  ASSERT_TRUE(tooLarge);
  const struct {
    const char* what;
    std::vector<const mxArray*> args;
    int failingCreates;
    const char* className;  // of the library's line; none for std::bad_alloc
  } failures[] = {
      {"no arguments", {}, 0, "CImgArgumentException"},
      {"no diameter", {image.get()}, 0, "CImgArgumentException"},
      {"diameter past the limit", {image.get(), tooWide.get()}, 0, "CImgArgumentException"},
      {"at the element limit", {huge.get(), diameter.get()}, 0, "CImgArgumentException"},
      {"no result image", {tooLarge.get(), diameter.get()}, 0, "CImgInstanceException"},
      {"no result array", {image.get(), diameter.get()}, 1, nullptr},
  };
  for (const MexPlugin* plugin : {&volumetric(), &planar()})
    for (const auto& f : failures) {
      SCOPED_TRACE(f.what);
      const int liveBefore = mxTestLiveArrays();
      std::optional<RoomForOneImage> room;
      if (f.args.size() > 0 && f.args[0] == tooLarge.get()) room.emplace();
      mxTestFailNextCreates(f.failingCreates);
      const Outcome o = callCapturingStandardError(*plugin, f.args);
      mxTestFailNextCreates(0);
      room.reset();
      EXPECT_EQ(o.result, kUnwritten);
      EXPECT_EQ(mxTestLiveArrays(), liveBefore);
      if (f.className)
        EXPECT_NE(messageOfLibraryLine(o.standardError, f.className), "") << o.standardError;
      else
        EXPECT_EQ(o.standardError, "");
      expectTheHostCarriesOn(*plugin);
    }
}

}  // namespace
