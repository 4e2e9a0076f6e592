// The rules every output of every host follows, so that no run loses or
// clobbers a file it was not asked to write: each path has one role, an
// existing file is replaced only where its user could write it, and "-" is
// standard output (standard input for an input).
#pragma once
#include <string>
#include <vector>

namespace flyover {

// How a path given to an option is used: read, written whole (a temporary
// beside it renamed into place: the pictures, the GIF, the video), written
// in place as the run goes (the window's trace and recording), or a
// directory files are made in.
enum class PathRole { input, file, log, directory };

struct PathUse {
  std::string option;  // "--record", as the message names it
  std::string path;
  PathRole role;
};

// Checks every use before anything is opened: an output file that could be
// created or written (its directory there, an existing file writable by the
// user and, for one written whole, replaceable), a directory that exists or
// could be made, and no file named by two options, under whatever spelling
// (device and inode decide; terminals and other character devices, such as
// /dev/null, may be shared). Returns "" or the message, starting with the
// option.
std::string check_paths(const std::vector<PathUse>& uses);

// For a file a run is about to write into a directory of its own (a --png
// frame, an F12 screenshot): the first of the run's other files, input or
// output, that it is under any name, as check_paths decides it; nullptr if
// none. "-" among them is standard input or output, whatever file that is.
const PathUse* replaces(const PathUse& file, const std::vector<PathUse>& uses);

// Where writing `path` must go: through this process's descriptor `fd`
// ("-", /dev/stdout, /proc/self/fd/N), in place at `place` (another
// process's descriptor, a device, a pipe, a socket), or a regular file at
// `place`, which may not exist yet, to be replaced whole. Symbolic links are
// followed one at a time so that a descriptor link is seen on the way.
struct Destination {
  bool in_place = false;
  int fd = -1;
  std::string place;
};
bool find_destination(const std::string& path, Destination& d, std::string& error);

// Whether the user may write the existing regular file `path`; "" or why
// not, worded. A file that does not exist yet passes.
std::string check_writable(const std::string& path);

// Whether the user may replace the existing regular file `path` with a new
// one renamed over it: write it, and, in a directory with the sticky bit
// (/tmp), be the file's owner or the directory's (or hold CAP_FOWNER), as
// the kernel would otherwise refuse the rename once the run is over. ""
// or why not, worded.
std::string check_replaceable(const std::string& path);

// Why a file could not be created in `dir` after `err` (an errno): a file
// system that takes no new files (/proc) is named as such, not as a
// missing file.
std::string cannot_create(const std::string& dir, int err);

// Makes `dir` with its parents if missing and checks that files can be
// created in it; "" or why not.
std::string make_output_dir(const std::string& dir);

// Writes `text`, whole lines, to `fd`. If not every byte goes out (a full
// disk, a closed pipe), a regular file is cut back to the end of the last
// whole line that did, so it never ends in part of one; `error` says why.
// Once `stop` (if given) says so, only the rest of the line under way goes
// out, and the call returns true: a process about to end leaves whole
// lines without waiting on a slow reader for the rest.
bool write_lines(int fd, const std::string& text, std::string& error, bool (*stop)() = nullptr);

}  // namespace flyover
