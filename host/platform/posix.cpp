#include <dlfcn.h>

#include "host/platform/platform.h"

namespace flyover::platform {

void* open_library(const std::string& name, std::string& error) {
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    error = why ? why : name + ": cannot be opened";
  }
  return library;
}

void* library_symbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace flyover::platform
