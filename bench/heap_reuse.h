#pragma once
// Freed buffers go back to the heap and serve the next call, so that a
// timing leaves out the page faults of fresh mappings, for the plug-in's own
// buffers and the test host's arrays alike. glibc: through its allocator's
// thresholds. Windows: the heap hands blocks of about a megabyte and more
// back to the system when they are freed, so the loaded modules' C library
// allocations are redirected to functions that keep such blocks for the
// next request of the same size (reuseFreedBuffersOf, once a module is
// loaded). Elsewhere a no-op.
#include <climits>
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Buffers under `limit` bytes are reused; with no limit, every buffer is.
inline void reuseFreedBuffers(std::size_t limit = static_cast<std::size_t>(-1)) {
#if defined(__GLIBC__)
  if (limit > static_cast<std::size_t>(INT_MAX)) {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
  } else {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(limit));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(limit));
  }
#else
  (void)limit;
#endif
}

#if defined(_WIN32)
#include <windows.h>

#include <cstring>
#include <map>

namespace heap_reuse {

// Below this the heap keeps freed blocks itself.
constexpr std::size_t kKeptFrom = std::size_t{1} << 20;

struct Allocator {
  void* (*malloc)(std::size_t);
  void (*free)(void*);
  void* (*calloc)(std::size_t, std::size_t);
  void* (*realloc)(void*, std::size_t);
  std::map<void*, std::size_t> live;        // handed out here, by size
  std::multimap<std::size_t, void*> kept;  // freed, for the next of a size
};

// Through void (*)(), the type that converts to any function pointer quietly.
template <typename Function>
Function crtFunction(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), name)));
}

inline Allocator& allocator() {
  static Allocator a{crtFunction<void* (*)(std::size_t)>("malloc"),
                     crtFunction<void (*)(void*)>("free"),
                     crtFunction<void* (*)(std::size_t, std::size_t)>("calloc"),
                     crtFunction<void* (*)(void*, std::size_t)>("realloc"),
                     {},
                     {}};
  return a;
}

inline void* keptMalloc(std::size_t size) {
  Allocator& a = allocator();
  if (size < kKeptFrom) return a.malloc(size);
  void* block = nullptr;
  const auto found = a.kept.find(size);
  if (found != a.kept.end()) {
    block = found->second;
    a.kept.erase(found);
  } else if (!(block = a.malloc(size))) {
    return nullptr;
  }
  a.live[block] = size;
  return block;
}

inline void keptFree(void* block) {
  Allocator& a = allocator();
  const auto found = a.live.find(block);
  if (found == a.live.end()) return a.free(block);
  a.kept.emplace(found->second, block);
  a.live.erase(found);
}

inline void* keptCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
  if (count * size < kKeptFrom) return allocator().calloc(count, size);
  void* const block = keptMalloc(count * size);
  if (block) std::memset(block, 0, count * size);
  return block;
}

inline void* keptRealloc(void* block, std::size_t size) {
  Allocator& a = allocator();
  const auto found = block ? a.live.find(block) : a.live.end();
  if (found == a.live.end()) return block ? a.realloc(block, size) : keptMalloc(size);
  void* const moved = keptMalloc(size);
  if (!moved) return nullptr;
  std::memcpy(moved, block, size < found->second ? size : found->second);
  keptFree(block);
  return moved;
}

}  // namespace heap_reuse

// The module's imports of malloc, free, calloc and realloc from the C
// library go to the functions above. A block must be freed by the module
// that allocated it, as the plug-in and the test host do.
inline void reuseFreedBuffersOf(const char* moduleName) {
  BYTE* const base = reinterpret_cast<BYTE*>(GetModuleHandleA(moduleName));
  if (!base) return;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       imports.VirtualAddress && d->Name; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "msvcrt.dll") != 0) continue;
    auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; name->u1.AddressOfData; ++name, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const char* const function = reinterpret_cast<const char*>(
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData)->Name);
      void* hook = nullptr;
      if (std::strcmp(function, "malloc") == 0) hook = reinterpret_cast<void*>(heap_reuse::keptMalloc);
      if (std::strcmp(function, "free") == 0) hook = reinterpret_cast<void*>(heap_reuse::keptFree);
      if (std::strcmp(function, "calloc") == 0) hook = reinterpret_cast<void*>(heap_reuse::keptCalloc);
      if (std::strcmp(function, "realloc") == 0)
        hook = reinterpret_cast<void*>(heap_reuse::keptRealloc);
      if (!hook) continue;
      DWORD was = 0;
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &was);
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, was, &was);
    }
  }
}
#else
inline void reuseFreedBuffersOf(const char*) {}
#endif
