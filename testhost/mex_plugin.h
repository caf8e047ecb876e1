#pragma once
// Loads a built plug-in as the host does (dlopen, find mexFunction) and calls it.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "../host/mex_api.h"

class MexPlugin {
 public:
  explicit MexPlugin(const std::string& path)
      : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error(std::string("cannot load plug-in: ") + dlerror());
    entry_ = reinterpret_cast<MexFunctionPointer>(dlsym(handle_, "mexFunction"));
    if (!entry_) throw std::runtime_error("plug-in exports no mexFunction: " + path);
  }
  ~MexPlugin() { dlclose(handle_); }
  MexPlugin(const MexPlugin&) = delete;
  MexPlugin& operator=(const MexPlugin&) = delete;

  void call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) const {
    entry_(nlhs, plhs, nrhs, prhs);
  }

 private:
  void* handle_;
  MexFunctionPointer entry_ = nullptr;
};
