// Everything the hosts need of the operating system that portable C++ does
// not give: one small interface, one implementation file per platform
// (posix.cpp here), so that the rest of host/ includes no system header.
#pragma once
#include <filesystem>
#include <string>

namespace flyover::platform {

// Shared libraries opened at run time, for what only some runs need.
// An opened library stays loaded for the rest of the process.
void* open_library(const std::string& name, std::string& error);
void* library_symbol(void* library, const char* name);

}  // namespace flyover::platform
