// A call's memory, made for real in child processes whose address space is
// capped once the input image exists (when the plug-in first looks at the
// diameter argument): a result image that cannot be allocated, the address
// space such a call leaves after one that succeeded, the check that keeps
// it as it was, and the peak of a call that succeeds. Each child sends its
// outcome back through a pipe. POSIX processes: Linux only (the Windows
// plug-in's failure is in caught_failure_tests). Memcheck runs it too.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "host_call.h"
#include "process_status.h"
#include "term/address_space_room.h"
#include "term/cimg_config.h"
#include "term/kernel_plan.h"
#include "term/member_runs.h"
#include "term/instruction_sets.h"

namespace {

// Room for 32 MiB more than the process holds once the input image exists,
// or for that much more than a given size: less than any image below.
constexpr unsigned long long kHeadroom = 32ull << 20;
unsigned long long roomBeyondHeadroom = 0;

void capAddressSpaceWithRoom(unsigned long long room) {
  std::ifstream status("/proc/self/status");
  unsigned long long kib = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) kib = std::strtoull(line.c_str() + 7, nullptr, 10);
  const unsigned long long limit = kib * 1024 + room;
  const rlimit cap{limit, limit};
  if (kib == 0 || setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
}

void capAddressSpace() { capAddressSpaceWithRoom(roomBeyondHeadroom + kHeadroom); }

// Runs report() in a child process and returns what it wrote, with the
// child's exit status checked.
template <class Report>
std::string inChild(Report report) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(pipeEnds[0]);
    int status = 0;
    {
      const std::string text = report();
      if (write(pipeEnds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        status = 4;
      if (::testing::Test::HasFailure()) status = 5;
    }
    close(pipeEnds[1]);
    std::exit(status);  // destructors of statics run, so memcheck sees a clean exit
  }
  close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child ended with status " << status << ": " << text;
  return text;
}

struct TooLarge {
  const char* name;
  bool planar;
  std::vector<int> imageDims;  // uint8
  const char* extents;         // that the message names, width first
};

void PrintTo(const TooLarge& c, std::ostream* os) { *os << c.name; }

// 2^25 elements (128 MiB as floats) in four channels, so that the variants'
// result extents differ; and 512 rows, 400 columns, 300 pages, whose pages
// the planar variant reads as channels.
const TooLarge kTooLarge[] = {
    {"volumetric_FourChannels", false, {4096, 2048, 1, 4}, "2048,4096,1,4"},
    {"planar_FourChannels", true, {4096, 2048, 1, 4}, "2048,4096,4,1"},
    {"volumetric_300Pages", false, {512, 400, 300}, "400,512,300,1"},
    {"planar_300Pages", true, {512, 400, 300}, "400,512,300,1"},
};

std::string libraryLine(const std::string& className, const std::string& message) {
  return "\n[CImg] *** " + className + " *** " + message + "\n";
}

// In the child: the call, and what it showed, as one text.
std::string reportOfCall(const TooLarge& c) {
  const HostArray image = makeArray(mxUINT8_CLASS, c.imageDims);
  const HostArray diameter = makeScalar(3);
  const MexPlugin& plugin = c.planar ? planar() : volumetric();
  const int liveBefore = mxTestLiveArrays();
  mxTestOnFirstQuery(diameter.get(), capAddressSpace);
  std::string report = "no exception\n";
  mxArray* result = kUnwritten;
  ::testing::internal::CaptureStderr();
  try {
    result = callMexFunction(plugin, {image.get(), diameter.get()});
  } catch (const CImgInstanceException& e) {
    report = std::string("CImgInstanceException\n") + e.what() + "\n";
  } catch (const std::exception& e) {
    report = std::string("another exception\n") + e.what() + "\n";
  }
  report += ::testing::internal::GetCapturedStderr();
  report += result == kUnwritten ? "untouched" : "written";
  if (mxTestLiveArrays() != liveBefore) report += ", a host array left behind";
  return report;
}

class ResultAllocationFailure : public ::testing::TestWithParam<TooLarge> {};

TEST_P(ResultAllocationFailure, IsInstanceExceptionNamingTheExtents) {
  const std::string report = inChild([&] { return reportOfCall(GetParam()); });

  // The image library's own wording for a failed image allocation; the null
  // buffer as this C library prints a null %p.
  char nullText[32];
  std::snprintf(nullText, sizeof nullText, "%p", static_cast<void*>(nullptr));
  const std::string message = std::string("[instance(0,0,0,0,") + nullText +
                              ",non-shared)] CImg<float>::CImg() : Failed to allocate memory "
                              "for image (" +
                              GetParam().extents + ").";
  EXPECT_EQ(report, "CImgInstanceException\n" + message + "\n" +
                        libraryLine("CImgInstanceException", message) + "untouched");
}

INSTANTIATE_TEST_SUITE_P(BothVariants, ResultAllocationFailure, ::testing::ValuesIn(kTooLarge),
                         [](const ::testing::TestParamInfo<TooLarge>& info) {
                           return std::string(info.param.name);
                         });

// In the child: a call that succeeds, which starts the parallel build's
// workers, then the same call under a cap with room for one of glibc's
// heap arenas (64 MiB, mapped as 128 MiB first) and not for the result. A
// block refused in a process with threads would make malloc retry in a new
// arena kept for the life of the process: what the failed call leaves in
// the address space, beside how it failed.
std::string addressSpaceLeftByFailedCall(const TooLarge& c) {
  const HostArray image = makeArray(mxUINT8_CLASS, c.imageDims);
  const HostArray diameter = makeScalar(3);
  const MexPlugin& plugin = c.planar ? planar() : volumetric();
  if (!callPlugin(plugin, {image.get(), diameter.get()})) return "the first call failed";
  roomBeyondHeadroom = 128ull << 20;
  mxTestOnFirstQuery(diameter.get(), capAddressSpace);
  std::string outcome = "no exception";
  ::testing::internal::CaptureStderr();
  const long long before = addressSpaceOfThisProcess().sizeKiB;
  try {
    callMexFunction(plugin, {image.get(), diameter.get()});
  } catch (const CImgInstanceException&) {
    outcome = "CImgInstanceException";
  } catch (const std::exception& e) {
    outcome = std::string("another exception: ") + e.what();
  }
  const long long after = addressSpaceOfThisProcess().sizeKiB;
  ::testing::internal::GetCapturedStderr();
  return outcome + ", " + std::to_string(after - before) + " KiB more";
}

class AllocationFailureAddressSpace : public ::testing::TestWithParam<TooLarge> {};

TEST_P(AllocationFailureAddressSpace, IsAsTheFailedCallFoundIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator is not glibc's";
#endif
  if (const char* preload = std::getenv("LD_PRELOAD"))
    if (std::strstr(preload, "vgpreload")) GTEST_SKIP() << "memcheck's allocator is not glibc's";
  const std::string report = inChild([&] { return addressSpaceLeftByFailedCall(GetParam()); });
  EXPECT_EQ(report, "CImgInstanceException, 0 KiB more");
}

// Results of 234 MiB: more than the cap's room, which holds an arena.
INSTANTIATE_TEST_SUITE_P(BothVariants, AllocationFailureAddressSpace,
                         ::testing::Values(kTooLarge[2], kTooLarge[3]),
                         [](const ::testing::TestParamInfo<TooLarge>& info) {
                           return std::string(info.param.name);
                         });

// The check before a block of 32 MiB or more agrees with malloc (a smaller
// one is not asked about), in a child under a cap with some room, whose
// heap may hold free bytes (a block made there with no mapping of its own,
// freed and not given back).
struct HeapCase {
  const char* name;
  unsigned freeMiB, roomMiB, blockMiB;
  const char* outcome;  // the check's answer, then malloc's
};

void PrintTo(const HeapCase& c, std::ostream* os) { *os << c.name; }

class HeapBlockRoom : public ::testing::TestWithParam<HeapCase> {};

TEST_P(HeapBlockRoom, AgreesWithMalloc) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator is not glibc's";
#endif
  if (const char* preload = std::getenv("LD_PRELOAD"))
    if (std::strstr(preload, "vgpreload")) GTEST_SKIP() << "memcheck's allocator is not glibc's";
  const HeapCase& c = GetParam();
  const std::string report = inChild([&] {
    if (c.freeMiB) {  // this child's heap alone
      mallopt(M_MMAP_MAX, 0);
      mallopt(M_TRIM_THRESHOLD, INT_MAX);
      void* volatile freed = std::malloc(std::size_t{c.freeMiB} << 20);  // volatile: kept
      std::free(freed);
    }
    capAddressSpaceWithRoom(static_cast<unsigned long long>(c.roomMiB) << 20);
    const bool room = roomForHeapBlock(std::size_t{c.blockMiB} << 20);
    void* volatile block = std::malloc(std::size_t{c.blockMiB} << 20);
    const std::string outcome = std::string(room ? "room" : "none") + ", " +
                                (block ? "given" : "refused");
    std::free(block);
    return outcome;
  });
  EXPECT_EQ(report, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeapBlockRoom,
    ::testing::Values(HeapCase{"SmallBlockNotAsked", 0, 8, 16, "room, refused"},
                      HeapCase{"MappingFits", 0, 96, 80, "room, given"},
                      HeapCase{"MappingRefused", 0, 96, 128, "none, refused"},
                      HeapCase{"FreeInsideTheHeap", 160, 96, 128, "room, given"},
                      HeapCase{"FreeBytesAndRoomTogether", 160, 96, 224, "room, given"},
                      HeapCase{"MoreThanBothTogether", 160, 96, 320, "none, refused"}),
    [](const ::testing::TestParamInfo<HeapCase>& info) { return std::string(info.param.name); });

// A call adds at most the result image and the host array, 12 bytes per
// element, never the 16 of those and the input image together. The cap
// comes when the plug-in first looks at the diameter argument. A volumetric
// input has an image of its own by then, released before the host array is
// made: the cap leaves room for the host array (and 32 MiB), which the
// result image fits in while the input image is still there (2^25
// elements, images of 128 MiB and a 256 MiB array). A one-channel plane
// goes through its result's host array, made once the diameter is read,
// with a buffer for the result's last half of columns: the cap leaves room
// for the array and that buffer (256 and 64 MiB), 10 bytes per element.
struct PeakCase {
  const char* name;
  bool planar;
  std::vector<int> imageDims;  // uint8
  unsigned long long roomMiB;  // beyond the headroom and the rings
  LayerGeometry geometry;      // of the kernel's rings
};

void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }

constexpr std::size_t kPlane = 2048u * 4096;

class CallMemory : public ::testing::TestWithParam<PeakCase> {};

TEST_P(CallMemory, HoldsAtMostTheResultImageAndTheHostArray) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator holds freed blocks in quarantine";
#endif
  if (const char* preload = std::getenv("LD_PRELOAD"))
    if (std::strstr(preload, "vgpreload"))
      GTEST_SKIP() << "memcheck's allocator keeps freed blocks in the address space";
  const PeakCase& c = GetParam();
#if defined(__SANITIZE_THREAD__)
  // Its blocks come from the sanitizer's allocator, not glibc's: the plane's
  // call is refused one within the 32 MiB of room there (the volume's
  // call, whose input image exists before the cap, is not).
  if (c.planar) GTEST_SKIP() << "the sanitizer's allocator is not glibc's";
#endif
  const std::string report = inChild([&] {
    const HostArray image = makeArray(mxUINT8_CLASS, c.imageDims);
    const HostArray diameter = makeScalar(3);
    roomBeyondHeadroom = c.roomMiB << 20;
    // The parallel build's other threads each hold a ring of their own
    // (address space reserved, touched only where a thread works).
    const Footprint footprint = c.planar ? Footprint::Disc : Footprint::Ball;
    const int rows = planCall(KernelOptions()).rowKernels->rowsInFlight;
    roomBeyondHeadroom += static_cast<unsigned long long>(
        layeredWorkspaceBytes(c.geometry, footprint, 3, rows, defaultThreadCount()) -
        layeredWorkspaceBytes(c.geometry, footprint, 3, rows, 1));
    mxTestOnFirstQuery(diameter.get(), capAddressSpace);
    try {
      const HostArray result =
          callPlugin(c.planar ? planar() : volumetric(), {image.get(), diameter.get()});
      return std::string(result ? "result" : "no result");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
  EXPECT_EQ(report, "result");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallMemory,
    ::testing::Values(
        PeakCase{"volumetric_AnImageOfItsOwn", false, {4096, 2048, 1, 4}, 256,
                 LayerGeometry{2048, 4096, 1, 4, kPlane, kPlane, kPlane, kPlane}},
        PeakCase{"planar_ThroughTheResultsArray", true, {4096, 8192}, 320,
                 LayerGeometry{8192, 1, 4096, 1, 8192, kPlane * 4, 8192, kPlane * 4}}),
    [](const ::testing::TestParamInfo<PeakCase>& info) { return std::string(info.param.name); });

}  // namespace
