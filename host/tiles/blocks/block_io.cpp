/*
 * Moves one contiguous block of memory to or from scattered runs of a file on several threads, and
 * sizes, reserves, zero-fills, syncs and describes files. Transfers are cut into pieces that
 * threads claim from a shared counter; reads and writes give their own file position, so the
 * threads can share one descriptor. Reserving space takes two steps: sizeFile reserves the
 * beginning and may hand back an open descriptor, which reserve then takes over and closes. Most
 * failures are thrown as Failure, with a text that leaves out the path, while fileFacts answers
 * with false.
 */
#include "block_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "term/thread_count.h"

namespace osmeric_blocks {

namespace {

// Pieces of 4 MiB: large enough that a thread's system calls cost little,
// small enough that 15 threads share a slab of 30 MiB.
constexpr std::uint64_t kGrain = std::uint64_t{4} << 20;
// What a piece reads back at a time to compare.
constexpr std::uint64_t kCompareBytes = std::uint64_t{1} << 20;

// Reads errno, so it must run before another call can change it.
std::string systemError() { return std::strerror(errno); }

// Owns one descriptor and closes it on scope exit, also when an exception passes. A negative
// descriptor stands for a failed open, which the users test through fd().
class File {
 public:
  // The mode counts only when the flags create the file, and the process's umask narrows it.
  // O_CLOEXEC keeps the descriptor from programs started meanwhile.
  File(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0666)) {}
  explicit File(int fd) : fd_(fd) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }
  // Gives the descriptor up: the destructor no longer closes it, and the caller must.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, so that the caller learns whether closing failed.
  bool close() {
    const int fd = fd_;
    // Forgotten before closing, so that the destructor cannot close the same number again, which
    // another thread may have been given by then.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The runs that the bytes [first, first + count) of the block fall in,
// each as (memory offset, file offset, length).
template <class Visit>
void eachSegment(const Runs& runs, std::uint64_t first, std::uint64_t count, Visit visit) {
  // Runs have equal length and lie back to back in memory, so a division finds the first one;
  // runBytes must not be 0. With runBytes 100, first 250 and count 120, the visits are 50 bytes at
  // offsets[2] + 50, then 70 bytes at offsets[3].
  std::uint64_t k = first / runs.runBytes;
  std::uint64_t within = first % runs.runBytes;
  while (count > 0) {
    const std::uint64_t length = std::min(runs.runBytes - within, count);
    visit(first, runs.offsets[k] + within, length);
    first += length;
    count -= length;
    ++k;
    within = 0;
  }
}

// pread until all is read; 0 at the end of the file.
std::uint64_t readFully(int fd, unsigned char* into, std::uint64_t length, std::uint64_t at) {
  std::uint64_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd, into + done, length - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    // An error gives the count read so far, just as the end of the file does; the caller sees a
    // short count and consults errno.
    if (got < 0) return done;
    if (got == 0) break;
    done += static_cast<std::uint64_t>(got);
  }
  return done;
}

bool writeFully(int fd, const unsigned char* from, std::uint64_t length, std::uint64_t at) {
  std::uint64_t done = 0;
  while (done < length) {
    const ssize_t put = ::pwrite(fd, from + done, length - done, static_cast<off_t>(at + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that takes no bytes sets no errno; this gives the caller's message a reason.
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::uint64_t>(put);
  }
  return true;
}

// Reverses each element in place. An incomplete element at the end stays as it is: with length 10
// and size 4, bytes 8 and 9 are untouched.
void swapElements(unsigned char* bytes, std::uint64_t length, unsigned size) {
  for (std::uint64_t i = 0; i + size <= length; i += size) std::reverse(bytes + i, bytes + i + size);
}

}  // namespace

unsigned threadCount() { return threadCountAsked(); }

// Calls `work` with (start, length) of each piece, from several threads at once and in no fixed
// order. A total of 10 MiB with a grain of 4 MiB makes pieces of 4, 4 and 2 MiB; a total of 0
// makes none. The grain must not be 0.
void forPieces(std::uint64_t total, std::uint64_t grain, unsigned threads,
               const std::function<void(std::uint64_t, std::uint64_t)>& work) {
  const std::uint64_t pieces = (total + grain - 1) / grain;
  const unsigned crew =
      static_cast<unsigned>(std::min<std::uint64_t>(std::max(1u, threads), pieces));
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr first;
  std::mutex firstLock;
  auto run = [&] {
    for (;;) {
      // The atomic increment gives each piece to exactly one thread. After a failure no new piece
      // starts, but those under way run to their end.
      const std::uint64_t p = next.fetch_add(1);
      if (p >= pieces || stop.load()) return;
      try {
        work(p * grain, std::min(grain, total - p * grain));
      } catch (...) {
        const std::lock_guard<std::mutex> hold(firstLock);
        // Only the first failure is kept; later ones are dropped.
        if (!first) first = std::current_exception();
        stop = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  try {
    // Starts at 1 because the calling thread is one of the crew. The copies of `run` hold
    // references to the counter and the flags here, so all threads share them.
    for (unsigned t = 1; t < crew; ++t) helpers.emplace_back(run);
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones started and this one do it all.
  }
  run();
  // Joined before anything leaves this function, since the helpers use its locals; after that,
  // `first` can be read without the lock.
  for (std::thread& helper : helpers) helper.join();
  if (first) std::rethrow_exception(first);
}

void readRuns(const std::string& path, const Runs& runs, unsigned swapBytes,
              std::uint64_t fileBytes, unsigned char* into, unsigned threads) {
  if (runs.totalBytes() == 0) return;
  File file(path, O_RDONLY);
  if (file.fd() < 0) throw Failure(FailureKind::BadInput, "cannot be opened for reading");
  forPieces(runs.totalBytes(), kGrain, threads, [&](std::uint64_t first, std::uint64_t count) {
    eachSegment(runs, first, count, [&](std::uint64_t memory, std::uint64_t at, std::uint64_t length) {
      const int saved = errno;
      // pread leaves errno alone at the end of the file, so clearing it first lets a short count
      // with errno still 0 mean that the data ends early.
      errno = 0;
      if (readFully(file.fd(), into + memory, length, at) != length) {
        if (errno != 0)
          throw Failure(FailureKind::BadInput, "the read at byte " + std::to_string(at) +
                                                   " failed: " + systemError());
        throw Failure(FailureKind::BadInput, "the data ends before the " +
                                                 std::to_string(fileBytes) + " bytes its header gives");
      }
      errno = saved;
    });
    // Elements are counted from the start of the piece, so kGrain must stay a multiple of the
    // element size, or an element would straddle two pieces. A swapBytes of 0 or 1 leaves the
    // bytes as read.
    if (swapBytes > 1) swapElements(into + first, count, swapBytes);
  });
}

void writeRuns(const std::string& path, const Runs& runs, const unsigned char* from,
               const std::string& label, unsigned threads) {
  if (runs.totalBytes() == 0) return;
  // Opened for reading too, for the comparison below. The file must exist already, and its bytes
  // outside the runs are kept.
  File file(path, O_RDWR);
  if (file.fd() < 0) throw Failure(FailureKind::WriteFailed, "cannot be opened for writing");
  forPieces(runs.totalBytes(), kGrain, threads, [&](std::uint64_t first, std::uint64_t count) {
    eachSegment(runs, first, count, [&](std::uint64_t memory, std::uint64_t at, std::uint64_t length) {
      if (!writeFully(file.fd(), from + memory, length, at))
        throw Failure(FailureKind::WriteFailed, "the write at byte " + std::to_string(at) +
                                                    " failed (" + systemError() + "): the block " +
                                                    label + " is not on disk");
    });
    // Read back what this piece wrote: the file's bytes, compared as bytes.
    std::unique_ptr<unsigned char[]> back(new unsigned char[std::min(count, kCompareBytes)]);
    // Each step covers at most kCompareBytes, so no segment outgrows the buffer: a piece of 2.5
    // MiB is compared as 1, 1 and 0.5 MiB. The source memory must not change until this is done.
    for (std::uint64_t done = 0; done < count; done += kCompareBytes) {
      eachSegment(runs, first + done, std::min(kCompareBytes, count - done),
                  [&](std::uint64_t memory, std::uint64_t at, std::uint64_t length) {
                    if (readFully(file.fd(), back.get(), length, at) != length ||
                        std::memcmp(back.get(), from + memory, length) != 0)
                      throw Failure(FailureKind::WriteFailed, "the block " + label +
                                                                  " written is not on disk (disk full?)");
                  });
    }
  });
  // Some file systems report a failed write only on closing, which the destructor would ignore.
  if (!file.close()) throw Failure(FailureKind::WriteFailed, "closing it after writing failed");
}

// Returns an open descriptor that the caller owns and can pass to reserve, or -1 when there is no
// reservation to continue. An existing file is not emptied first, only cut or extended to `bytes`.
int sizeFile(const std::string& path, std::uint64_t bytes) {
  File file(path, O_WRONLY | O_CREAT);
  if (file.fd() < 0) throw Failure(FailureKind::WriteFailed, "cannot be created: " + systemError());
  if (::ftruncate(file.fd(), static_cast<off_t>(bytes)) != 0)
    throw Failure(FailureKind::WriteFailed, "cannot be made " + std::to_string(bytes) +
                                                " bytes long (" + systemError() + ")");
#if defined(__linux__)
  // fallocate refuses a length of 0, so an empty file skips it. Reserving at most kGrain bytes
  // shows early whether the file system can reserve at all.
  if (bytes == 0 ||
      ::fallocate(file.fd(), 0, 0, static_cast<off_t>(std::min(bytes, kGrain))) == 0)
    return file.release();
  // These two errors mean that reserving is not supported, which is no failure: the file keeps its
  // size without reserved space.
  if (errno != EOPNOTSUPP && errno != ENOSYS)
    throw Failure(FailureKind::WriteFailed, "its first bytes could not be reserved (" +
                                                systemError() + ")");
#endif
  if (!file.close()) throw Failure(FailureKind::WriteFailed, "closing it after writing failed");
  return -1;
}

// Takes over the descriptor and closes it on every path, also when it throws. The -1 of sizeFile
// must not be passed: closing it would fail.
void reserve(int fd, std::uint64_t bytes) {
  File file(fd);
#if defined(__linux__)
  // In pieces: a file system may hold the file's lock for one call, and
  // the links, renames and writes of the file wait for it.
  const std::uint64_t piece = std::uint64_t{16} << 20;
  // 40 MiB are reserved as 16, 16 and 8 MiB. Space that is already reserved or written keeps its
  // contents.
  for (std::uint64_t from = 0; from < bytes; from += piece)
    if (::fallocate(file.fd(), 0, static_cast<off_t>(from),
                    static_cast<off_t>(std::min(piece, bytes - from))) != 0)
      throw Failure(FailureKind::WriteFailed, "its " + std::to_string(bytes) +
                                                  " bytes could not be reserved (" + systemError() +
                                                  "): the disk lacks room for it");
#endif
  if (!file.close()) throw Failure(FailureKind::WriteFailed, "closing it after writing failed");
}

void writeZeros(const std::string& path, std::uint64_t from, std::uint64_t count,
                unsigned threads) {
  File file(path, O_WRONLY);
  if (file.fd() < 0) throw Failure(FailureKind::WriteFailed, "cannot be opened for writing");
  // One zeroed buffer serves all threads, which only read it; it is kGrain long because no piece
  // is longer.
  const std::unique_ptr<unsigned char[]> zeros(new unsigned char[kGrain]());
  forPieces(count, kGrain, threads, [&](std::uint64_t first, std::uint64_t length) {
    if (!writeFully(file.fd(), zeros.get(), length, from + first))
      throw Failure(FailureKind::WriteFailed, "the zeros at byte " + std::to_string(from + first) +
                                                  " could not be written (" + systemError() + ")");
  });
  if (!file.close()) throw Failure(FailureKind::WriteFailed, "closing it after writing failed");
}

void syncPath(const std::string& path, bool dataOnly) {
  // Read-only where it may be, so that a sync is never taken for a write;
  // a file that cannot be read is opened for writing, as coreutils does.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK keeps the open from waiting, as it could on a named pipe.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  File file(fd);
  if (file.fd() < 0) throw Failure(FailureKind::WriteFailed, "error opening it: " + systemError());
  int done;
  do {
    // fdatasync may leave out metadata that reading the data back does not need, such as the
    // modification time.
    done = dataOnly ? ::fdatasync(file.fd()) : ::fsync(file.fd());
  } while (done != 0 && errno == EINTR);
  if (done != 0) throw Failure(FailureKind::WriteFailed, "error syncing it: " + systemError());
  if (!file.close()) throw Failure(FailureKind::WriteFailed, "error closing it: " + systemError());
}

// Follows symbolic links, as stat does. On false, `facts` is left untouched.
bool fileFacts(const std::string& path, FileFacts& facts) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  facts.inode = static_cast<std::uint64_t>(info.st_ino);
  facts.bytes = static_cast<std::uint64_t>(info.st_size);
#if defined(__APPLE__)
  facts.seconds = info.st_mtimespec.tv_sec;
  facts.nanoseconds = info.st_mtimespec.tv_nsec;
#else
  facts.seconds = info.st_mtim.tv_sec;
  facts.nanoseconds = info.st_mtim.tv_nsec;
#endif
  return true;
}

}  // namespace osmeric_blocks
