// Large blocks of a raw file read and written on several threads, with no
// host: what osmericBlocks, OsmericFile's block reader and writer, runs.
// A block is a list of runs, each `runBytes` long at its own offset in the
// file, laid end to end in memory in the order of the list.
#ifndef OSMERIC_BLOCK_IO_H
#define OSMERIC_BLOCK_IO_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace osmeric_blocks {

struct Runs {
  std::vector<std::uint64_t> offsets;  // bytes from the file's start
  std::uint64_t runBytes = 0;
  std::uint64_t totalBytes() const { return offsets.size() * runBytes; }
};

// What the host reports: which error, and its text after the file's name.
enum class FailureKind { BadInput, WriteFailed };
struct Failure : std::runtime_error {
  Failure(FailureKind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
  FailureKind kind;
};

// The CPUs this process may run on, lowered by OSMERIC_NUM_THREADS when
// that holds a positive integer, as the parallel plug-in counts them.
unsigned threadCount();

// Reads the runs into `into`; each element of `swapBytes` bytes (2, 4 or
// 8; 0 or 1: none) has its bytes reversed after reading. A file shorter
// than a run raises BadInput saying it ends before `fileBytes`.
void readRuns(const std::string& path, const Runs& runs, unsigned swapBytes,
              std::uint64_t fileBytes, unsigned char* into, unsigned threads);

// Writes `from` as the runs of an existing file, then reads each piece
// back and compares it: a write that did not reach the file raises
// WriteFailed, which names the block as `label`.
void writeRuns(const std::string& path, const Runs& runs, const unsigned char* from,
               const std::string& label, unsigned threads);

// A file made (if it is not there) `bytes` long, reading as zeros. Where
// its file system reserves blocks without writing them (fallocate), an
// open descriptor for reserve(), which claims them all and closes it: that
// never changes the data, so it may run while others write into the file,
// and after the file is renamed. Else -1: zeros must then be written
// (writeZeros) for the blocks to be there.
int sizeFile(const std::string& path, std::uint64_t bytes);
void reserve(int fd, std::uint64_t bytes);

// Zeros written over the bytes [from, from + count) of the file.
void writeZeros(const std::string& path, std::uint64_t from, std::uint64_t count,
                unsigned threads);

// The file's data (dataOnly: fdatasync) or the file or folder with its
// entries (fsync) on stable storage, as coreutils' sync does it, without
// a process to start: WriteFailed with the system's reason otherwise.
void syncPath(const std::string& path, bool dataOnly);

// What stat(2) tells of the file a path leads to, links followed; false
// when it cannot be told.
struct FileFacts {
  std::uint64_t inode = 0;
  std::uint64_t bytes = 0;
  std::int64_t seconds = 0;  // the modification time
  long nanoseconds = 0;
};
bool fileFacts(const std::string& path, FileFacts& facts);

// Calls work(first, count) over [0, total) in pieces of at least `grain`,
// on up to `threads` threads, the caller's among them; the first exception
// a piece throws is rethrown once every thread is joined.
void forPieces(std::uint64_t total, std::uint64_t grain, unsigned threads,
               const std::function<void(std::uint64_t first, std::uint64_t count)>& work);

}  // namespace osmeric_blocks

#endif
