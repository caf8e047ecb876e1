#pragma once
// What Linux tells a process of itself: its threads, and the address space
// it holds (VmSize) and has held at most (VmPeak), in KiB.
#include <dirent.h>

#include <cstdio>
#include <cstring>

inline int threadsOfThisProcess() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

struct AddressSpace {
  long long sizeKiB = -1, peakKiB = -1;
};

inline AddressSpace addressSpaceOfThisProcess() {
  AddressSpace space;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, "VmSize:", 7) == 0) std::sscanf(line + 7, "%lld", &space.sizeKiB);
      if (std::strncmp(line, "VmPeak:", 7) == 0) std::sscanf(line + 7, "%lld", &space.peakKiB);
    }
    std::fclose(status);
  }
  return space;
}
