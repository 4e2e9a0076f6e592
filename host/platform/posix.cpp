#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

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

bool open_shared_segment(std::size_t bytes, SharedSegment& segment, std::string& error) {
  segment = {};
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) {
    error = std::string("shmget: ") + std::strerror(errno);
    return false;
  }
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    error = std::string("shmat: ") + std::strerror(errno);
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  segment = {id, address, false};
  return true;
}

void remove_shared_segment(SharedSegment& segment) {
  // Once removed, the id may name another segment: it is never removed twice.
  if (segment.id < 0 || segment.removed) return;
  shmctl(segment.id, IPC_RMID, nullptr);
  segment.removed = true;
}

void close_shared_segment(SharedSegment& segment) {
  remove_shared_segment(segment);
  if (segment.address) shmdt(segment.address);
  segment = {};
}

}  // namespace flyover::platform
