/*
 * Joins string literals fixed at compile time; an empty commit literal drops the parentheses.
 */
#include "host/cli/version.h"

#include "flyover_version.h"

namespace flyover {

std::string version_line(const std::string& program) {
  std::string line = program + " " FLYOVER_VERSION;
  if (*FLYOVER_COMMIT) line += " (commit " FLYOVER_COMMIT ")";
  return line;
}

}  // namespace flyover
