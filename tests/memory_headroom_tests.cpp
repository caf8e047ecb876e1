// What a process may still take: the control groups of a batch job bound
// it, whatever the machine has free.
#include "term/memory_headroom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

struct HeadroomCase {
  const char* name;
  const char* procSelfCgroup;
  std::vector<std::pair<const char*, const char*>> files;  // path under the root, content
  std::size_t room;
};

// Control group trees as a batch system leaves them: the job's limit on a
// group above the task's, v2 and v1, and none at all.
const HeadroomCase kCases[] = {
    {"v2 limit on the job above the task", "0::/job/task\n",
     {{"job/memory.max", "1000000\n"}, {"job/memory.current", "400000\n"},
      {"job/task/memory.max", "max\n"}, {"job/task/memory.current", "300000\n"}},
     600000},
    {"v2 the tighter of two", "0::/job/task\n",
     {{"job/memory.max", "1000000\n"}, {"job/memory.current", "400000\n"},
      {"job/task/memory.max", "500000\n"}, {"job/task/memory.current", "300000\n"}},
     200000},
    {"v1 memory hierarchy", "4:memory:/slurm/job\n3:cpuset:/\n",
     {{"memory/slurm/job/memory.limit_in_bytes", "2000000\n"},
      {"memory/slurm/job/memory.usage_in_bytes", "500000\n"}},
     1500000},
    {"v1 without a limit", "4:memory:/user\n",
     {{"memory/user/memory.limit_in_bytes", "9223372036854771712\n"},
      {"memory/user/memory.usage_in_bytes", "500000\n"}},
     SIZE_MAX},
    {"over its limit", "0::/job\n",
     {{"job/memory.max", "1000\n"}, {"job/memory.current", "5000\n"}},
     0},
    {"nothing readable", "0::/gone\n", {}, SIZE_MAX},
};

TEST(MemoryHeadroom, ControlGroupsBoundWhatTheProcessMayTake) {
  for (const HeadroomCase& c : kCases) {
    const fs::path root = fs::temp_directory_path() / ("osmeric-cgroup-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const auto& [path, content] : c.files) {
      fs::create_directories((root / path).parent_path());
      std::ofstream(root / path) << content;
    }
    EXPECT_EQ(cgroupHeadroomBytes(c.procSelfCgroup, root.string()), c.room) << c.name;
    fs::remove_all(root);
  }
}

#if defined(__linux__)
TEST(MemoryHeadroom, NeverMoreThanThisMachineHas) {
  EXPECT_GT(memoryHeadroomBytes(), 0u);
  EXPECT_LT(memoryHeadroomBytes(), std::size_t{1} << 50);
}
#endif

}  // namespace
