// Everything the hosts need of the operating system that portable C++ does
// not give: one small interface, one implementation file per platform
// (posix.cpp here), so that the rest of host/ includes no system header.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace flyover::platform {

// Shared libraries opened at run time, for what only some runs need.
// An opened library stays loaded for the rest of the process.
void* open_library(const std::string& name, std::string& error);
void* library_symbol(void* library, const char* name);

// Memory that another process on this machine (an X server) maps by the
// segment's id. Once removed, a segment goes with the last process that has
// it mapped, killed or not; until then it outlives this one, so it is
// removed as soon as the other side has it.
struct SharedSegment {
  int id = -1;
  void* address = nullptr;
  bool removed = false;
};
// A new segment of BYTES readable and writable by this user alone, mapped.
bool open_shared_segment(std::size_t bytes, SharedSegment& segment, std::string& error);
// No process maps it any more by its id; those that have it keep it.
void remove_shared_segment(SharedSegment& segment);
// Unmapped here, removed first if it was not yet; SEGMENT is empty after.
void close_shared_segment(SharedSegment& segment);

}  // namespace flyover::platform
