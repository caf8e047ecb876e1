#pragma once
// Loads a built plug-in as the host does (dlopen, or LoadLibrary on Windows;
// find mexFunction) and calls it.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <stdexcept>
#include <string>

#include "host/mex_api.h"

class MexPlugin {
 public:
  explicit MexPlugin(const std::string& path) : handle_(open(path)) {
    entry_ = symbol(handle_, "mexFunction");
    if (!entry_) {
      close(handle_);
      throw std::runtime_error("plug-in exports no mexFunction: " + path);
    }
  }
  ~MexPlugin() { close(handle_); }
  MexPlugin(const MexPlugin&) = delete;
  MexPlugin& operator=(const MexPlugin&) = delete;

  void call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) const {
    entry_(nlhs, plhs, nrhs, prhs);
  }

 private:
#ifdef _WIN32
  using Handle = HMODULE;
  static Handle open(std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';  // a build path; under Wine it lies on the current drive
    const Handle handle = LoadLibraryA(path.c_str());
    if (!handle)
      throw std::runtime_error("cannot load plug-in " + path + ": error " +
                               std::to_string(GetLastError()));
    return handle;
  }
  static MexFunctionPointer symbol(Handle handle, const char* name) {
    // Through void (*)(), the type that converts to any function pointer quietly.
    return reinterpret_cast<MexFunctionPointer>(
        reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
  }
  static void close(Handle handle) { FreeLibrary(handle); }
#else
  using Handle = void*;
  static Handle open(const std::string& path) {
    void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("cannot load plug-in: ") + dlerror());
    return handle;
  }
  static MexFunctionPointer symbol(Handle handle, const char* name) {
    return reinterpret_cast<MexFunctionPointer>(dlsym(handle, name));
  }
  static void close(Handle handle) { dlclose(handle); }
#endif

  Handle handle_;
  MexFunctionPointer entry_ = nullptr;
};
