/*
 * Takes the smaller of the system's free memory and the tightest room left by the process's
 * control groups. The group text is parsed line by line, and each relevant path is walked upwards,
 * comparing limit with usage at every level. SIZE_MAX stands for "no limit" throughout, so it
 * drops out of each minimum.
 */
#include "memory_headroom.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

// A number in a control group's file; SIZE_MAX for "max", an unreadable
// file, or v1's "no limit" (a value near 2^63).
std::size_t limitIn(const std::string& path) {
  std::ifstream in(path);
  unsigned long long value = 0;
  if (!(in >> value) || value >= (1ULL << 62)) return SIZE_MAX;
  return static_cast<std::size_t>(value);
}

// An unreadable usage counts as 0, which leaves the group's whole limit as room.
std::size_t usageIn(const std::string& path) {
  std::ifstream in(path);
  unsigned long long value = 0;
  return in >> value ? static_cast<std::size_t>(value) : 0;
}

// The least room the group at `group` and each one above it leave.
std::size_t roomAlong(std::string group, const std::string& limitFile, const std::string& usageFile) {
  std::size_t room = SIZE_MAX;
  while (true) {
    const std::size_t limit = limitIn(group + "/" + limitFile);
    if (limit != SIZE_MAX) {
      const std::size_t used = usageIn(group + "/" + usageFile);
      // The comparison keeps the unsigned difference from wrapping: limit 100 with 130 used gives
      // 0, not a huge number.
      room = std::min(room, limit > used ? limit - used : 0);
    }
    const std::size_t slash = group.find_last_of('/');
    // From /sys/fs/cgroup/a the walk goes on through /sys/fs/cgroup and /sys/fs to /sys; a
    // directory without the limit file changes nothing.
    if (slash == std::string::npos || slash == 0) return room;
    group.erase(slash);
  }
}

}  // namespace

std::size_t cgroupHeadroomBytes(const std::string& procSelfCgroup, const std::string& cgroupRoot) {
  std::istringstream lines(procSelfCgroup);
  std::string line;
  std::size_t room = SIZE_MAX;
  while (std::getline(lines, line)) {
    // id:controllers:path
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    // An empty controller list marks the v2 line, as in "0::/a". For v1, the added commas make
    // "cpu,memory" match only on a whole controller name.
    if (controllers.empty())
      room = std::min(room, roomAlong(cgroupRoot + path, "memory.max", "memory.current"));
    else if (("," + controllers + ",").find(",memory,") != std::string::npos)
      room = std::min(room, roomAlong(cgroupRoot + "/memory" + path, "memory.limit_in_bytes",
                                      "memory.usage_in_bytes"));
  }
  return room;
}

std::size_t memoryHeadroomBytes() {
#if defined(__linux__)
  const long pages = sysconf(_SC_AVPHYS_PAGES), pageBytes = sysconf(_SC_PAGESIZE);
  // A failed sysconf gives 0 here, and so 0 as the final result.
  const std::size_t free = pages > 0 && pageBytes > 0 ? static_cast<std::size_t>(pages) * pageBytes : 0;
  std::ifstream in("/proc/self/cgroup");
  std::stringstream text;
  text << in.rdbuf();
  return std::min(free, cgroupHeadroomBytes(text.str(), "/sys/fs/cgroup"));
#else
  return 0;
#endif
}
