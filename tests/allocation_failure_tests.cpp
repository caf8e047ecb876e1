// A legal call whose result image cannot be allocated, made for real in a
// child process whose address space is limited.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "term/cimg_config.h"
#include "host_call.h"

namespace {

struct ChildReport {
  int exitCode = -1;
  std::string message;  // what() of the exception the child caught
  std::string standardError;
};

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

std::size_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Child: room for the input image, not for the result image as well.
[[noreturn]] void callWithLimitedMemory(const char* pluginPath, int reportFd, int errorFd) {
  const MexPlugin plugin(pluginPath);
  const HostArray image = makeArray(mxUINT8_CLASS, {512, 400, 300});
  const HostArray diameter = makeScalar(3);
  const std::size_t imageBytes = 512ull * 400 * 300 * sizeof(float);
  const rlimit limit{addressSpaceInUse() + imageBytes + (64u << 20),
                     addressSpaceInUse() + imageBytes + (64u << 20)};
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
  dup2(errorFd, STDERR_FILENO);

  mxArray* plhs[1] = {kUnwritten};
  const mxArray* prhs[2] = {image.get(), diameter.get()};
  int code = 11;
  try {
    plugin.call(1, plhs, 2, prhs);
  } catch (const CImgInstanceException& e) {
    const std::string message = e.what();
    if (write(reportFd, message.data(), message.size()) < 0) _exit(12);
    code = plhs[0] == kUnwritten ? 0 : 13;
  } catch (...) {
    code = 14;
  }
  _exit(code);
}

ChildReport runChild(const char* pluginPath) {
  int report[2], error[2];
  if (pipe(report) != 0 || pipe(error) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    close(error[0]);
    callWithLimitedMemory(pluginPath, report[1], error[1]);
  }
  close(report[1]);
  close(error[1]);
  ChildReport r;
  r.message = readAll(report[0]);
  r.standardError = readAll(error[0]);
  close(report[0]);
  close(error[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  return r;
}

TEST(AllocationFailure, RaisesTheInstanceExceptionWithOneLineOnStandardError) {
  // 512 rows, 400 columns, 300 pages: width first in the message, in both
  // variants (the planar one reads the pages as channels).
  const std::string message =
      "[instance(0,0,0,0,(nil),non-shared)] CImg<float>::CImg() : Failed to allocate memory for "
      "image (400,512,300,1).";
  for (const char* plugin : {OSMERIC_VOLUMETRIC_PLUGIN, OSMERIC_PLANAR_PLUGIN}) {
    const ChildReport r = runChild(plugin);
    EXPECT_EQ(r.exitCode, 0) << plugin;
    EXPECT_EQ(r.message, message) << plugin;
    EXPECT_EQ(r.standardError, "\n[CImg] *** CImgInstanceException *** " + message + "\n")
        << plugin;
  }
}

}  // namespace
