// What --version prints: the release, and the commit when the program was
// built from a git checkout.
#pragma once
#include <string>

namespace flyover {

// "PROGRAM VERSION", then " (commit HASH)" if the build knew one.
std::string version_line(const std::string& program);

}  // namespace flyover
