// osmericBlocks: OsmericFile's reader and writer of large blocks of raw
// files, for GNU Octave. A block read or written is a job: started, it
// runs on a thread of its own (its pieces on all the CPUs this process may
// use) while Octave goes on; 'wait' joins it and returns the block read,
// or raises the job's error once everything is released. With one thread
// a job runs when it is started.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <octave/oct.h>

#include "block_io.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "osmericBlocks writes the output's little-endian values as they are in memory"
#endif

namespace {

using osmeric_blocks::Failure;
using osmeric_blocks::FailureKind;
using osmeric_blocks::Runs;

struct Job {
  std::thread thread;
  std::string file;
  std::function<octave_value()> block;  // what a read fills
  std::unique_ptr<unsigned char[]> data;  // what a write writes
  std::uint64_t capacity = 0;
  bool failed = false;
  bool outOfMemory = false;
  FailureKind kind = FailureKind::BadInput;
  std::string failure;
};

// The jobs not yet waited for, and one write buffer kept for the next
// write, so that slabs of the same size fault no fresh memory. The table
// joins every thread before the plug-in's code is unloaded.
struct Jobs {
  std::map<double, std::unique_ptr<Job>> running;
  std::unique_ptr<unsigned char[]> spare;
  std::uint64_t spareCapacity = 0;
  double lastId = 0;
  ~Jobs() {
    for (auto& job : running)
      if (job.second->thread.joinable()) job.second->thread.join();
  }
};
Jobs jobs;

[[noreturn]] void internal(const std::string& what) {
  error_with_id("Osmeric:internal", "osmericBlocks: %s", what.c_str());
}

std::uint64_t whole(const octave_value& value, const char* what) {
  const double v = value.double_value();
  if (!(v >= 0) || v != static_cast<double>(static_cast<std::uint64_t>(v)))
    internal(std::string(what) + " must be a whole number of 0 or more");
  return static_cast<std::uint64_t>(v);
}

// 1x4 whole numbers, each at least `least`.
void fourOf(const octave_value& value, std::uint64_t least, std::uint64_t (&into)[4],
            const char* what) {
  const NDArray v = value.array_value();
  if (v.numel() != 4) internal(std::string(what) + " must hold 4 values");
  for (int a = 0; a < 4; ++a) {
    into[a] = whole(v(a), what);
    if (into[a] < least) internal(std::string(what) + " are out of range");
  }
}

Runs runsOf(const octave_value& starts, const octave_value& runBytes) {
  Runs runs;
  runs.runBytes = whole(runBytes, "the run's bytes");
  const NDArray offsets = starts.array_value();
  runs.offsets.reserve(offsets.numel());
  for (octave_idx_type k = 0; k < offsets.numel(); ++k)
    runs.offsets.push_back(whole(offsets(k), "the runs' offsets"));
  if (runs.runBytes == 0 && !runs.offsets.empty()) internal("a run must hold bytes");
  return runs;
}

// Runs `work` as the job, on a thread of its own unless there is one thread.
template <class Work>
void launch(Job& job, unsigned threads, Work work) {
  auto body = [&job, threads, work] {
    try {
      work(threads);
    } catch (const Failure& failure) {
      job.failed = true;
      job.kind = failure.kind;
      job.failure = failure.what();
    } catch (const std::bad_alloc&) {
      job.failed = true;
      job.outOfMemory = true;
      job.failure = "not enough memory for the block";
    } catch (const std::exception& other) {
      job.failed = true;
      job.kind = FailureKind::WriteFailed;
      job.failure = other.what();
    }
  };
  if (threads > 1) {
    try {
      job.thread = std::thread(body);
      return;
    } catch (const std::system_error&) {
      // No thread to be had: the job runs now.
    }
  }
  body();
}

double enter(std::unique_ptr<Job> job) {
  const double id = ++jobs.lastId;
  jobs.running.emplace(id, std::move(job));
  return id;
}

// The array of a block, made on the job's thread (its allocation and
// first touch then overlap the caller's work too); the Octave value is
// made from it only once the job is waited for, on the caller's thread.
struct Block {
  std::function<octave_value()> value;
  unsigned char* data = nullptr;
};

// Its memory is left as it comes, for the reading threads to touch first
// (fresh memory is slow to touch on some machines, and zeros would be
// written for nothing); the array frees it as its own.
template <class ArrayType>
Block arrayOf(const dim_vector& shape) {
  using Element = typename ArrayType::element_type;
  Element* data = std::allocator<Element>().allocate(shape.safe_numel());
  const ArrayType values{Array<Element>(data, shape)};
  Block block;
  block.data = reinterpret_cast<unsigned char*>(data);
  block.value = [values] { return octave_value(values); };
  return block;
}

// The one switch over the classes a block reads as.
struct Kind {
  const char* name;
  std::uint64_t bytes;
  Block (*make)(const dim_vector&);
};

const Kind& kindOf(const std::string& cls) {
  static const Kind kinds[] = {
      {"int8", 1, arrayOf<int8NDArray>},     {"uint8", 1, arrayOf<uint8NDArray>},
      {"int16", 2, arrayOf<int16NDArray>},   {"uint16", 2, arrayOf<uint16NDArray>},
      {"int32", 4, arrayOf<int32NDArray>},   {"uint32", 4, arrayOf<uint32NDArray>},
      {"int64", 8, arrayOf<int64NDArray>},   {"uint64", 8, arrayOf<uint64NDArray>},
      {"single", 4, arrayOf<FloatNDArray>},  {"double", 8, arrayOf<NDArray>},
  };
  for (const Kind& kind : kinds)
    if (cls == kind.name) return kind;
  internal("no block of class " + cls);
}

// osmericBlocks('read', file, starts, runBytes, class, extent, swapBytes, fileBytes)
double startRead(const octave_value_list& args) {
  if (args.length() != 8) internal("'read' takes 7 arguments");
  auto job = std::make_unique<Job>();
  job->file = args(1).string_value();
  const Runs runs = runsOf(args(2), args(3));
  std::uint64_t extent[4];
  fourOf(args(5), 0, extent, "the extents");
  const unsigned swapBytes = static_cast<unsigned>(whole(args(6), "the bytes to swap"));
  const std::uint64_t fileBytes = whole(args(7), "the file's bytes");
  const Kind& kind = kindOf(args(4).string_value());
  if (extent[0] * extent[1] * extent[2] * extent[3] * kind.bytes != runs.totalBytes())
    internal("the runs do not hold the block");
  const dim_vector shape(extent[0], extent[1], extent[2], extent[3]);
  shape.safe_numel();  // Octave's own error here, not on the job's thread
  const std::string file = job->file;
  Job* const into = job.get();
  launch(*job, osmeric_blocks::threadCount(), [=, &kind](unsigned threads) {
    Block block = kind.make(shape);
    into->block = block.value;
    osmeric_blocks::readRuns(file, runs, swapBytes, fileBytes, block.data, threads);
  });
  return enter(std::move(job));
}

// The core of a tile's double result, converted to the output's class, in
// the core's own order: lines along the first axis on all threads.
template <class To>
void copyCore(const double* from, const std::uint64_t (&size)[4], const std::uint64_t (&first)[4],
              const std::uint64_t (&extent)[4], To* into, unsigned threads) {
  const std::uint64_t lines = extent[1] * extent[2] * extent[3];
  const std::uint64_t perPiece = std::max<std::uint64_t>(1, (std::uint64_t{1} << 18) / extent[0]);
  osmeric_blocks::forPieces(lines, perPiece, threads, [&](std::uint64_t line, std::uint64_t count) {
    for (std::uint64_t n = line; n < line + count; ++n) {
      const std::uint64_t y = n % extent[1], z = n / extent[1] % extent[2],
                          c = n / (extent[1] * extent[2]);
      const double* source =
          from + first[0] +
          size[0] * ((first[1] + y) + size[1] * ((first[2] + z) + size[2] * (first[3] + c)));
      To* target = into + n * extent[0];
      for (std::uint64_t x = 0; x < extent[0]; ++x) target[x] = static_cast<To>(source[x]);
    }
  });
}

// osmericBlocks('write', file, R, first, extent, class, starts, runBytes, label)
double startWrite(const octave_value_list& args) {
  if (args.length() != 9) internal("'write' takes 8 arguments");
  if (!args(2).is_double_type() || args(2).iscomplex()) internal("a block written must be real double");
  const NDArray result = args(2).array_value();
  const dim_vector shape = result.dims();
  if (shape.ndims() > 4) internal("a block written has at most 4 dimensions");
  std::uint64_t size[4], first[4], extent[4];
  for (int a = 0; a < 4; ++a) size[a] = a < shape.ndims() ? shape(a) : 1;
  fourOf(args(3), 1, first, "the core's first elements");
  fourOf(args(4), 1, extent, "the core's extents");
  for (int a = 0; a < 4; ++a) {
    first[a] -= 1;
    if (first[a] + extent[a] > size[a]) internal("the core lies outside the block");
  }
  const std::string cls = args(5).string_value();
  if (cls != "single" && cls != "double") internal("the output is single or double");
  const std::uint64_t bytes = cls == "single" ? 4 : 8;
  const Runs runs = runsOf(args(6), args(7));
  const std::uint64_t total = extent[0] * extent[1] * extent[2] * extent[3] * bytes;
  if (total != runs.totalBytes()) internal("the runs do not hold the core");

  auto job = std::make_unique<Job>();
  job->file = args(1).string_value();
  if (jobs.spareCapacity >= total) {
    job->data = std::move(jobs.spare);
    job->capacity = jobs.spareCapacity;
    jobs.spareCapacity = 0;
  } else {
    jobs.spare.reset();
    jobs.spareCapacity = 0;
    job->data.reset(new unsigned char[total]);
    job->capacity = total;
  }
  const unsigned threads = osmeric_blocks::threadCount();
  if (bytes == 4)
    copyCore(result.data(), size, first, extent, reinterpret_cast<float*>(job->data.get()), threads);
  else
    copyCore(result.data(), size, first, extent, reinterpret_cast<double*>(job->data.get()), threads);
  const std::string file = job->file, label = args(8).string_value();
  const unsigned char* data = job->data.get();
  launch(*job, threads, [=](unsigned crew) {
    osmeric_blocks::writeRuns(file, runs, data, label, crew);
  });
  return enter(std::move(job));
}

// osmericBlocks('size', file, bytes, name): the file made that long at
// once; the id of the job that reserves its blocks, whose error names the
// file as `name` (the one it will have), or 0 when its file system
// reserves none and 'zeros' must write them.
double sizeFile(const octave_value_list& args) {
  if (args.length() != 4) internal("'size' takes 3 arguments");
  const std::string file = args(1).string_value();
  const std::uint64_t bytes = whole(args(2), "the bytes");
  std::string failure;
  int fd = -1;
  try {
    fd = osmeric_blocks::sizeFile(file, bytes);
  } catch (const Failure& failed) {
    failure = failed.what();
  }
  if (!failure.empty()) error_with_id("Osmeric:writeFailed", "%s: %s", file.c_str(), failure.c_str());
  if (fd < 0) return 0;
  auto job = std::make_unique<Job>();
  job->file = args(3).string_value();
  launch(*job, osmeric_blocks::threadCount(), [=](unsigned) { osmeric_blocks::reserve(fd, bytes); });
  return enter(std::move(job));
}

// osmericBlocks('zeros', file, from, bytes): now, on all threads; the
// caller's lock shows progress between calls.
octave_value_list writeZeros(const octave_value_list& args) {
  if (args.length() != 4) internal("'zeros' takes 3 arguments");
  const std::string file = args(1).string_value();
  std::string failure;
  try {
    osmeric_blocks::writeZeros(file, whole(args(2), "the first byte"), whole(args(3), "the bytes"),
                               osmeric_blocks::threadCount());
  } catch (const Failure& failed) {
    failure = failed.what();
  }
  if (!failure.empty()) error_with_id("Osmeric:writeFailed", "%s: %s", file.c_str(), failure.c_str());
  return octave_value_list();
}

// The names of a cell of strings, or of one string.
std::vector<std::string> pathsOf(const octave_value& value) {
  if (value.is_string()) return {value.string_value()};
  if (!value.iscellstr()) internal("the paths must be a cell of strings");
  const Array<std::string> names = value.cellstr_value();
  return std::vector<std::string>(names.data(), names.data() + names.numel());
}

// osmericBlocks('sync', paths, dataOnly): each path in turn, as coreutils'
// sync (--data) does, in this process; the first that fails is named.
octave_value_list syncPaths(const octave_value_list& args) {
  if (args.length() != 3) internal("'sync' takes 2 arguments");
  const bool dataOnly = args(2).bool_value();
  std::string failed, failure;
  for (const std::string& path : pathsOf(args(1))) {
    try {
      osmeric_blocks::syncPath(path, dataOnly);
    } catch (const Failure& reason) {
      if (failed.empty()) failed = path, failure = reason.what();
    }
  }
  if (!failed.empty())
    error_with_id("Osmeric:writeFailed", "%s: could not be synced to disk: %s", failed.c_str(),
                  failure.c_str());
  return octave_value_list();
}

// osmericBlocks('stat', paths): per path its inode, bytes and modification
// time, as coreutils' stat -L -c '%i %s %.9Y' writes them; '' where there
// is no such file.
octave_value statPaths(const octave_value_list& args) {
  if (args.length() != 2) internal("'stat' takes 1 argument");
  const std::vector<std::string> paths = pathsOf(args(1));
  Cell rows(dim_vector(static_cast<octave_idx_type>(paths.size()), 1));
  for (std::size_t k = 0; k < paths.size(); ++k) {
    osmeric_blocks::FileFacts facts;
    std::string row;
    if (osmeric_blocks::fileFacts(paths[k], facts)) {
      char time[48];
      std::snprintf(time, sizeof time, "%lld.%09ld", static_cast<long long>(facts.seconds),
                    facts.nanoseconds);
      row = std::to_string(facts.inode) + " " + std::to_string(facts.bytes) + " " + time;
    }
    rows(static_cast<octave_idx_type>(k)) = octave_value(row);
  }
  return octave_value(rows);
}

// Joins a job and takes it from the table; its error, if any, is raised
// once the job is gone.
octave_value wait(double id, bool raise) {
  const auto found = jobs.running.find(id);
  if (found == jobs.running.end()) internal("no job " + std::to_string(id) + " is running");
  std::unique_ptr<Job> job = std::move(found->second);
  jobs.running.erase(found);
  if (job->thread.joinable()) job->thread.join();
  if (job->data && job->capacity > jobs.spareCapacity) {
    jobs.spare = std::move(job->data);
    jobs.spareCapacity = job->capacity;
  }
  if (!job->failed || !raise) return job->block ? job->block() : octave_value(Matrix());
  const std::string file = job->file, failure = job->failure;
  const char* identifier = job->outOfMemory                   ? "Osmeric:outOfMemory"
                           : job->kind == FailureKind::BadInput ? "Osmeric:badInput"
                                                                : "Osmeric:writeFailed";
  job.reset();
  error_with_id(identifier, "%s: %s", file.c_str(), failure.c_str());
}

}  // namespace

DEFUN_DLD(osmericBlocks, args, ,
          "-*- texinfo -*-\n"
          "@deftypefn {} {@var{job} =} osmericBlocks ('read', @var{file}, @var{starts}, @var{runBytes}, @var{class}, @var{extent}, @var{swapBytes}, @var{fileBytes})\n"
          "@deftypefnx {} {@var{job} =} osmericBlocks ('write', @var{file}, @var{R}, @var{first}, @var{extent}, @var{class}, @var{starts}, @var{runBytes}, @var{label})\n"
          "@deftypefnx {} {@var{V} =} osmericBlocks ('wait', @var{job})\n"
          "@deftypefnx {} {@var{job} =} osmericBlocks ('size', @var{file}, @var{bytes}, @var{name})\n"
          "@deftypefnx {} {} osmericBlocks ('zeros', @var{file}, @var{from}, @var{bytes})\n"
          "@deftypefnx {} {} osmericBlocks ('sync', @var{paths}, @var{dataOnly})\n"
          "@deftypefnx {} {@var{rows} =} osmericBlocks ('stat', @var{paths})\n"
          "@deftypefnx {} {} osmericBlocks ('drain')\n"
          "@deftypefnx {} {@var{n} =} osmericBlocks ('threads')\n"
          "OsmericFile's reader and writer of large blocks of raw files.\n\n"
          "A job reads the runs of @var{runBytes} bytes at the byte offsets @var{starts}\n"
          "into an array of @var{class} and @var{extent} (1x4), reversing the bytes of\n"
          "each element when @var{swapBytes} is its size; or writes the core of the real\n"
          "double @var{R} (from @var{first}, 1-based, over @var{extent}) as @var{class}\n"
          "into those runs of an existing file, then reads it back and compares it.\n"
          "It runs on a thread of its own, its pieces on the CPUs the process may use\n"
          "(fewer with OSMERIC_NUM_THREADS), while Octave goes on; 'wait' joins it and\n"
          "returns the array read. A failure raises Osmeric:badInput (reading) or\n"
          "Osmeric:writeFailed (writing) at 'wait', naming the file. 'size' makes\n"
          "@var{file} @var{bytes} long, reading as zeros, and returns the job that\n"
          "reserves its blocks (its error naming the file @var{name}), or 0 where\n"
          "the file system cannot: 'zeros' then\n"
          "writes @var{bytes} zeros from byte @var{from} (0-based), at once. 'sync' puts\n"
          "each of @var{paths} on stable storage (its data alone with @var{dataOnly}:\n"
          "fdatasync; else fsync), raising Osmeric:writeFailed naming the first that\n"
          "fails. 'stat' gives per path the line 'inode bytes seconds.nanoseconds' of\n"
          "its modification time, links followed, or '' where there is none. 'drain' joins\n"
          "every job, its errors dropped, and frees the buffer kept for writes.\n"
          "@end deftypefn") {
  if (args.length() < 1 || !args(0).is_string()) internal("the first argument names what to do");
  const std::string what = args(0).string_value();
  try {
    if (what == "read") return octave_value(startRead(args));
    if (what == "write") return octave_value(startWrite(args));
    if (what == "zeros") return writeZeros(args);
    if (what == "size") return octave_value(sizeFile(args));
    if (what == "sync") return syncPaths(args);
    if (what == "stat") return statPaths(args);
  } catch (const std::bad_alloc&) {
    error_with_id("Osmeric:outOfMemory", "osmericBlocks: not enough memory for the block");
  }
  if (what == "wait" && args.length() == 2) return wait(args(1).double_value(), true);
  if (what == "threads") return octave_value(static_cast<double>(osmeric_blocks::threadCount()));
  if (what == "drain") {
    while (!jobs.running.empty()) wait(jobs.running.begin()->first, false);
    jobs.spare.reset();
    jobs.spareCapacity = 0;
    return octave_value_list();
  }
  internal("no action '" + what + "'");
}
