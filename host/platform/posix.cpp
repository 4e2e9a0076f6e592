/*
 * Implements the platform interface on Linux, mostly as thin wrappers that leave the system's
 * errno for the caller to read. The status calls share one conversion from struct stat, and its
 * result later feeds the sticky-directory check and the copying of mode and owner. Signal handling
 * rests on a single list, used both to install the handler and to block the listed signals while
 * it runs. Shared segments go through open, remove and close, with the struct recording how far
 * that has gone.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>

#include "host/platform/platform.h"

namespace flyover::platform {
namespace {

void fill(const struct stat& st, FileStatus& status) {
  status.kind = S_ISREG(st.st_mode)   ? FileKind::regular
                : S_ISDIR(st.st_mode) ? FileKind::directory
                : S_ISLNK(st.st_mode) ? FileKind::link
                : S_ISCHR(st.st_mode) ? FileKind::character
                                      : FileKind::other;
  status.volume = static_cast<uint64_t>(st.st_dev);
  status.index = static_cast<uint64_t>(st.st_ino);
  // The mask keeps set-user-ID, set-group-ID and sticky along with the nine access bits: mode
  // 0100644 gives 0644.
  status.permissions = static_cast<uint32_t>(st.st_mode & 07777);
  status.owner = st.st_uid;
  status.group = st.st_gid;
  status.size = static_cast<int64_t>(st.st_size);
  status.sticky = (st.st_mode & S_ISVTX) != 0;
}

// Whether this process may act on others' files as their owner, which is
// what lets root replace them in a sticky directory.
bool holds_fowner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  // If the capabilities cannot be read, the process counts as not holding this one.
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // Version 3 spreads the capabilities over 32-bit words. CAP_FOWNER is 3, so it is bit 3 of word
  // 0.
  return (data[CAP_FOWNER / 32].effective >> (CAP_FOWNER % 32)) & 1;
}

constexpr int kEnding[] = {SIGHUP,  SIGINT,    SIGTERM, SIGUSR1, SIGUSR2,
                           SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

}  // namespace

fs::path utf8_path(const std::string& name) { return fs::path(name); }

bool file_status(const std::string& path, FileStatus& status) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  fill(st, status);
  return true;
}

bool link_status(const std::string& path, FileStatus& status) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  fill(st, status);
  return true;
}

bool descriptor_status(int fd, FileStatus& status) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  fill(st, status);
  return true;
}

bool user_may_write(const std::string& path) {
  // AT_EACCESS checks with the effective ids, as open does; the default would use the real ones.
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool user_may_add_to(const std::string& dir) {
  // Adding an entry to a directory takes search permission as well as write permission.
  return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool may_replace_in_sticky(const FileStatus& file, const FileStatus& dir) {
  const uid_t me = geteuid();
  return me == file.owner || me == dir.owner || holds_fowner();
}

bool read_link(const std::string& link, std::string& target) {
  char buf[4096];
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  if (n < 0) return false;
  // readlink cuts a long target without saying so, so a full buffer is taken as too long: 4095
  // bytes pass, 4096 do not.
  if (static_cast<size_t>(n) == sizeof buf) {
    errno = ENAMETOOLONG;
    return false;
  }
  target = std::string(buf, static_cast<size_t>(n));
  return true;
}

bool descriptor_name(const std::string& name_given, int& fd, bool& own) {
  const fs::path path(name_given);
  std::error_code ec;
  // Only the parent is resolved, which turns /dev/fd or /proc/self/fd into /proc/PID/fd. Resolving
  // the last part too would follow it to the open file and lose the number.
  const std::string dir =
      fs::canonical(path.parent_path().empty() ? "." : path.parent_path(), ec).string();
  if (ec) return false;
  // The least length of 9 keeps "/proc/fd" out, where the prefix and the suffix would share one
  // slash.
  if (dir.rfind("/proc/", 0) != 0 || dir.size() < 9 || dir.compare(dir.size() - 3, 3, "/fd") != 0)
    return false;
  const std::string name = path.filename().string();
  const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), fd);
  // The whole name must be a number, so "3x" is refused.
  if (err != std::errc() || end != name.data() + name.size()) return false;
  // The closing slash keeps process 12 from matching /proc/123/fd.
  own = dir.rfind("/proc/" + std::to_string(getpid()) + "/", 0) == 0;
  return true;
}

size_t longest_name(const std::string& dir) {
  const long most = pathconf(dir.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both for no limit and for an error, so 0 stands for either.
  return most > 0 ? static_cast<size_t>(most) : 0;
}

int standard_input() { return STDIN_FILENO; }
int standard_output() { return STDOUT_FILENO; }
int standard_error() { return STDERR_FILENO; }
bool is_terminal(int fd) { return isatty(fd) == 1; }

int create_temporary(std::string& pattern) { return mkostemp(pattern.data(), O_CLOEXEC); }

int open_for_writing(const std::string& path, bool truncate) {
  // Without O_CREAT a missing file fails with ENOENT. O_NOCTTY keeps a terminal opened by name
  // from becoming the controlling one.
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0));
}

int create_new(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_CREAT | O_EXCL, 0666);
}

int open_for_reading_again(int fd) {
  // Opening through /proc gives a new open file with its own position and access mode, even from a
  // write-only descriptor; a duplicate would share both.
  const std::string again = "/proc/self/fd/" + std::to_string(fd);
  return ::open(again.c_str(), O_RDONLY | O_CLOEXEC);
}

// The 3 is the lowest number the copy may take, so it cannot fill a standard stream's place that
// happens to be closed.
int duplicate(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }
bool close_descriptor(int fd) { return ::close(fd) == 0; }
FILE* stream_for(int fd) { return fdopen(fd, "wb"); }

long write_some(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

long read_at(int fd, void* data, size_t size, int64_t offset) {
  return pread(fd, data, size, static_cast<off_t>(offset));
}

int64_t position(int fd) { return lseek(fd, 0, SEEK_CUR); }
bool set_position(int fd, int64_t at) { return lseek(fd, static_cast<off_t>(at), SEEK_SET) >= 0; }
bool cut_to(int fd, int64_t size) { return ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool descriptor_access(int fd, Access& access) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  access.appends = (flags & O_APPEND) != 0;
  // The access mode is a field of values, not separate flags: O_RDONLY is 0 and can only be found
  // by comparing.
  access.readable = (flags & O_ACCMODE) == O_RDWR || (flags & O_ACCMODE) == O_RDONLY;
  return true;
}

void keep_mode_and_owner(int fd, const FileStatus& replaced) {
  fchmod(fd, static_cast<mode_t>(replaced.permissions));
  // A change of owner may clear the set-user-ID and set-group-ID bits, so the mode is set again
  // after it. If the change is refused, the mode set above stands.
  if (replaced.owner != geteuid() || replaced.group != getegid())
    if (fchown(fd, replaced.owner, replaced.group) == 0)
      fchmod(fd, static_cast<mode_t>(replaced.permissions));
}

void give_new_file_mode(int fd) {
  // The mask can be read only by setting it, so it is put back at once. With mask 022 the file
  // gets 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::span<const int> ending_signals() { return kEnding; }

void on_ending_signals(void (*handler)(int), bool restart) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = restart ? SA_RESTART : 0;
  sigemptyset(&sa.sa_mask);
  // Blocking the whole list during the handler keeps one ending signal from interrupting the
  // handling of another.
  for (int sig : kEnding) sigaddset(&sa.sa_mask, sig);
  for (int sig : kEnding) sigaction(sig, &sa, nullptr);
}

void ignore_broken_pipes_and_size_limits() {
  for (int sig : {SIGPIPE, SIGXFSZ}) std::signal(sig, SIG_IGN);
}

// The default action must be back before the signal is unblocked and raised, or the handler would
// run again. The parent then sees a death by signal; _exit is reached only if the process survives
// that, with 130 for SIGINT (2).
void end_by_signal(int sig) {
  std::signal(sig, SIG_DFL);
  // Inside a handler the signal is held off; let it through at once.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);
  _exit(128 + sig);
}

// The header reserves plain bytes for the saved mask so that it need not include the signal
// header; this checks that they suffice.
static_assert(sizeof(sigset_t) <= 128 && alignof(sigset_t) <= 8);

SignalsToOtherThreads::SignalsToOtherThreads() {
  // Faults stay with the thread that makes them.
  sigset_t all;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, sig);
  // New threads inherit the mask of the thread that starts them, so the block works through
  // inheritance. The old mask is kept for the destructor, which must therefore run on the same
  // thread.
  pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(saved_));
}

SignalsToOtherThreads::~SignalsToOtherThreads() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

void remove_file_in_handler(const char* path) { unlink(path); }

void write_in_handler(int fd, const char* text, size_t size) {
  const ssize_t written = ::write(fd, text, size);
  (void)written;  // nothing more can be done from a handler
}

int64_t steady_ns_in_handler() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Seconds are widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns
  // give 2000000005.
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Affinity is preferred because it respects limits such as taskset. The fallback may report 0
  // when it cannot tell, hence the floor of 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

int run_in_child(int (*probe)()) {
  const pid_t child = fork();
  if (child < 0) return -1;
  // Nothing of the child is to be cleaned up or flushed by the parent's
  // handlers.
  if (child == 0) _exit(probe());
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A signal handler may interrupt the wait; giving up then would leave the child unreaped.
    if (errno != EINTR) return -1;
  }
  // A probe that crashes or is killed has no exit status, and gives -1 as a failed fork does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void no_huge_pages() { prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0); }

void* open_library(const std::string& name, std::string& error) {
  // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first call.
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    error = why ? why : name + ": cannot be opened";
  }
  return library;
}

void* library_symbol(void* library, const char* name) { return dlsym(library, name); }

std::string library_file_name(const std::string& name, int major) {
  return "lib" + name + ".so." + std::to_string(major);
}

std::string how_to_install(std::span<const std::string>, std::span<const std::string> packages) {
  std::string line = "apt-get install";
  for (const std::string& package : packages) line += " " + package;
  return line;
}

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
    // A segment outlives its process, so one that could not be mapped must be removed while its id
    // is still at hand.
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
  // With the id back at -1 and no address, a second close does nothing.
  segment = {};
}

}  // namespace flyover::platform
