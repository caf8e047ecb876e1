// Runs the fuzz target once on each file named, or on each file of each
// directory named: the committed corpus as an ordinary test, with any
// compiler.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
// The input being replayed, named when a check aborts.
char currentInput[4096];

void say(const char* text) {
  const ssize_t written = write(2, text, std::strlen(text));
  (void)written;  // nothing more to do if stderr is gone
}

void nameTheInput(int) {
  say("fuzz_corpus_replay: the failing input is ");
  say(currentInput);
  say("\n");
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

void replay(const std::filesystem::path& file) {
  std::snprintf(currentInput, sizeof currentInput, "%s", file.c_str());
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  std::signal(SIGABRT, nameTheInput);
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) replay(entry.path()), ++files;
    } else {
      replay(path), ++files;
    }
  }
  std::printf("replayed %d inputs\n", files);
  return files > 0 ? 0 : 1;
}
