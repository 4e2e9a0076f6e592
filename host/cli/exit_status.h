// The exit statuses every program of the project keeps to, so that a script
// can tell a refused run, which changed nothing, from one that failed on the
// way.
#pragma once

namespace flyover {

constexpr int kExitOk = 0;
// Something failed during the run: a file could not be written, the display
// went away. What was written up to then is whole.
constexpr int kExitFailed = 1;
// Refused before the run began: a bad option, a file that cannot serve.
// Nothing was written.
constexpr int kExitRefused = 2;

}  // namespace flyover
