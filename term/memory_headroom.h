#pragma once

#include <cstddef>
#include <string>

// The memory this process may still take: the system's free memory (page
// cache not counted), and no more than its memory control groups allow
// beside what they hold already (a batch job's memory limit is one: the
// machine's free memory says nothing of it). Where nothing can be read, 0.
std::size_t memoryHeadroomBytes();

// The room the control groups of one /proc/self/cgroup text leave, read
// from the hierarchy under cgroupRoot (v2: memory.max and memory.current
// of the group and each group above it; v1: memory.limit_in_bytes and
// memory.usage_in_bytes in the memory hierarchy); SIZE_MAX where none sets
// a limit.
std::size_t cgroupHeadroomBytes(const std::string& procSelfCgroup, const std::string& cgroupRoot);
