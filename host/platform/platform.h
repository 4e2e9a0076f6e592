// Everything the hosts need of the operating system that portable C++ does
// not give: one small interface, one implementation file per platform
// (posix.cpp, windows.cpp), so that the rest of host/ includes no system
// header. Calls that fail return false or -1 and leave the reason in errno,
// so that callers word it with std::strerror on every platform alike.
//
// Names of files are UTF-8 in std::string, as the hosts hold them (on
// Windows the programs' manifest makes the command line UTF-8). A
// std::filesystem::path is made from one with utf8_path: fs::path's own
// constructor takes a std::string's bytes one by one on Windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace flyover::platform {

namespace fs = std::filesystem;

fs::path utf8_path(const std::string& name);

// Files: what a name or a descriptor is, and who may do what with it.
enum class FileKind { regular, directory, link, character, other };
struct FileStatus {
  FileKind kind = FileKind::other;
  // Which file it is: two names with the same pair are one file.
  uint64_t volume = 0, index = 0;
  // The mode's permission bits; on Windows the file's attributes.
  uint32_t permissions = 0;
  uint32_t owner = 0, group = 0;
  int64_t size = 0;     // bytes, for a regular file
  bool sticky = false;  // a directory where only owners may remove or replace
};
// Windows has no owners and no sticky directories: the fields stay 0.
bool file_status(const std::string& path, FileStatus& status);  // through links
bool link_status(const std::string& path, FileStatus& status);  // of a link itself
bool descriptor_status(int fd, FileStatus& status);
// As opening would decide for this user, without opening.
bool user_may_write(const std::string& path);
bool user_may_add_to(const std::string& dir);
// Whether this user may rename a new file over `file` in the sticky
// directory `dir`: as its owner, the directory's, or one who may act as
// any owner.
bool may_replace_in_sticky(const FileStatus& file, const FileStatus& dir);
bool read_link(const std::string& link, std::string& target);
// For a name in a process's table of open files (/proc/PID/fd/N): N, and
// whether the process is this one. Such a name is an open file, not a place.
// Windows has no such names.
bool descriptor_name(const std::string& path, int& fd, bool& own);
// The longest name `dir` takes; 0 where there is no limit.
size_t longest_name(const std::string& dir);

// Descriptors.
int standard_input();
int standard_output();
int standard_error();
bool is_terminal(int fd);
// A new private file from `pattern`, which ends in XXXXXX (replaced).
int create_temporary(std::string& pattern);
int open_for_writing(const std::string& path, bool truncate);
// A new file, or -1 with errno EEXIST where one is there.
int create_new(const std::string& path);
int open_for_reading_again(int fd);  // the same file, for reading
int duplicate(int fd);               // above the standard three
bool close_descriptor(int fd);
FILE* stream_for(int fd);  // writes bytes as they are
long write_some(int fd, const void* data, size_t size);
long read_at(int fd, void* data, size_t size, int64_t offset);  // the position stays
// position, set_position, cut_to and read_at fail on a pipe, ESPIPE; on
// Windows on a device too.
int64_t position(int fd);
bool set_position(int fd, int64_t at);
bool cut_to(int fd, int64_t size);
// How a descriptor was opened.
struct Access {
  bool appends = false, readable = false;
};
bool descriptor_access(int fd, Access& access);
// A replacement takes the replaced file's mode and, where this user may give
// it, its owner; a new file what any new file would get. On Windows a
// replacement takes the replaced file's attributes, and its access is the
// directory's, as for any new file.
void keep_mode_and_owner(int fd, const FileStatus& replaced);
void give_new_file_mode(int fd);
bool remove_file(const std::string& path);
// Moves `from` over `to` in one step: a reader sees the old file or the new.
// On Windows a read-only `to` is not replaced: the call fails, EACCES.
bool replace_file(const std::string& from, const std::string& to);

// The signals that end a process where it stands unless caught, as anyone
// may send them (kill, timeout, a terminal, a CPU limit): each host catches
// them all, the capture tool to remove its temporaries and end once the
// trace line under way is out, the window and the saver to end the flight
// at the next pass, so that none leaves a temporary or part of a line. A
// broken pipe and a file past the size limit (ulimit -f) are ignored
// instead, so that the write fails and is reported as a full disk is. QUIT
// is left to make its core dump.
//
// On Windows the console's events stand for the signals: Ctrl+C for SIGINT,
// Ctrl+Break for SIGBREAK, a closed console, a logoff and a shutdown for
// SIGTERM. They come on a thread of their own, which the handler runs on,
// as a signal may come on any thread; after a closing one, the system ends
// the process a few seconds after the handler returns, so the host has
// that long to end it itself.
std::span<const int> ending_signals();
// `handler` for every ending signal, each held off while it runs. With
// `restart`, a call it interrupts goes on; without, it fails with EINTR.
void on_ending_signals(void (*handler)(int), bool restart);
void ignore_broken_pipes_and_size_limits();
// Ends the process by `sig` as if it had not been caught. On Windows, by
// any, as an uncaught Ctrl+C does: status STATUS_CONTROL_C_EXIT
// (0xC000013A).
[[noreturn]] void end_by_signal(int sig);
// For the threads a process starts: ending signals go to the others. On
// Windows they never come on such a thread.
class SignalsToOtherThreads {
 public:
  SignalsToOtherThreads();  // threads started meanwhile take none
  ~SignalsToOtherThreads();
  SignalsToOtherThreads(const SignalsToOtherThreads&) = delete;
  SignalsToOtherThreads& operator=(const SignalsToOtherThreads&) = delete;

 private:
  alignas(8) unsigned char saved_[128];
};
// What a signal handler may call.
void remove_file_in_handler(const char* path);
void write_in_handler(int fd, const char* text, size_t size);
int64_t steady_ns_in_handler();

// The processors this process may run on.
unsigned usable_processors();
// Runs `probe` in a child process of its own, so that what it loads or
// breaks stays there; its result (0 to 125), or -1. Windows cannot fork:
// -1 there, ENOSYS, and callers go on as for a probe that could not tell.
int run_in_child(int (*probe)());
// Large pages would hold whole megabytes for an encoder's small buffers.
void no_huge_pages();

// Shared libraries opened at run time, for what only some runs need.
// An opened library stays loaded for the rest of the process.
void* open_library(const std::string& name, std::string& error);
void* library_symbol(void* library, const char* name);
// A library's file as open_library finds it: libNAME.so.MAJOR on Linux,
// NAME-MAJOR.dll on Windows.
std::string library_file_name(const std::string& name, int major);
// How a user comes by the missing libraries `files`, which Debian packages
// as `packages`, worded for a message: "apt-get install PACKAGES", or on
// Windows that the files come with the program.
std::string how_to_install(std::span<const std::string> files,
                           std::span<const std::string> packages);

// Memory that another process on this machine (an X server) maps by the
// segment's id. Windows has none: opening fails with a message. Once removed, a segment goes with
// the last process that has it mapped, killed or not; until then it outlives this one, so it is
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
