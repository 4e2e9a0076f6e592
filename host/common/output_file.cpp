#include "host/common/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace flyover {
namespace {

// Temporaries the signal handler removes. Fixed storage, because the handler
// may only touch what is async-signal-safe; a slot's path is complete before
// it is marked in use.
constexpr int kSlots = 4;
constexpr size_t kSlotPath = 4096;
char slot_path[kSlots][kSlotPath];
volatile sig_atomic_t slot_used[kSlots];
void (*volatile signal_also)() = nullptr;

int register_temporary(const std::string& temp) {
  if (temp.size() >= kSlotPath) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (slot_used[i]) continue;
    std::memcpy(slot_path[i], temp.c_str(), temp.size() + 1);
    slot_used[i] = 1;
    return i;
  }
  return -1;
}

void release_temporary(int slot) {
  if (slot >= 0) slot_used[slot] = 0;
}

void on_signal(int sig) {
  if (signal_also) signal_also();
  for (int i = 0; i < kSlots; ++i)
    if (slot_used[i]) unlink(slot_path[i]);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Holds off the clean-up signals while a temporary exists but is not yet
// registered, which a signal would otherwise leave behind.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

std::string cannot(const char* what) { return std::string("cannot ") + what + ": " + std::strerror(errno); }

std::string canonical_dir(const std::filesystem::path& dir) {
  char* real = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

// For a link in a process's descriptor table (/proc/PID/fd/N or
// /proc/PID/task/TID/fd/N): N, and whether PID is this process. Such a link
// names an open file, not a place, so it is written through the descriptor.
bool descriptor_link(const std::filesystem::path& link, int& fd, bool& own) {
  const std::string dir = canonical_dir(link.parent_path());
  const std::string own_dir = "/proc/" + std::to_string(getpid()) + "/";
  if (dir.rfind("/proc/", 0) != 0 || dir.size() < 9 || dir.compare(dir.size() - 3, 3, "/fd") != 0)
    return false;
  const std::string name = link.filename().string();
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
  if (ec != std::errc() || end != name.data() + name.size()) return false;
  own = dir.rfind(own_dir, 0) == 0;
  return true;
}

// Where writing `path` must go: in place (`fd` >= 0 to write through this
// process's descriptor fd, else `place` opened as it is), or a regular file
// (`place`, which may not exist yet) to be replaced by rename. Links are
// followed one at a time so that the descriptor table is recognised on the
// way.
struct Destination {
  bool in_place = false;
  int fd = -1;
  std::string place;
};

bool find_destination(const std::string& path, Destination& d, std::string& error) {
  std::filesystem::path p(path);
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) break;  // a new file; creating it says what is wrong
    if (S_ISLNK(st.st_mode)) {
      if (links == 40) {
        errno = ELOOP;
        error = cannot("follow it");
        return false;
      }
      bool own = false;
      int fd = -1;
      if (descriptor_link(p, fd, own)) {
        d.in_place = true;
        d.fd = own ? fd : -1;
        d.place = p.string();
        return true;
      }
      char buf[4096];
      const ssize_t n = readlink(p.c_str(), buf, sizeof buf);
      if (n < 0 || static_cast<size_t>(n) == sizeof buf) {
        error = cannot("follow it");
        return false;
      }
      const std::filesystem::path to(std::string(buf, static_cast<size_t>(n)));
      p = to.is_absolute() ? to : p.parent_path() / to;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      error = "is a directory";
      return false;
    }
    d.in_place = !S_ISREG(st.st_mode);
    break;
  }
  d.place = p.string();
  return true;
}

}  // namespace

void remove_temporaries_on_signals(void (*also)()) {
  signal_also = also;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, on_signal);
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path, std::string& error) {
  abandon();
  path_ = path;
  Destination d;
  if (!find_destination(path, d, error)) return false;
  if (d.in_place) {
    // This process's own descriptor is shared, not reopened, so that it
    // writes where the shell pointed it (`>> log` appends). Another
    // process's file is reopened, and cut first if it is a regular one.
    struct stat st;
    const bool regular = d.fd < 0 && stat(d.place.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const int fd = d.fd >= 0 ? fcntl(d.fd, F_DUPFD_CLOEXEC, 3)
                             : ::open(d.place.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
    if (fd < 0) {
      error = cannot("open it for writing");
      return false;
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
      error = cannot("open it for writing");
      close(fd);
      return false;
    }
    return true;
  }

  const std::filesystem::path target(d.place);
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Hidden, beside the target, so the rename stays within one file system.
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string temp = (dir / name).string();
  const SignalsHeld held;
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = cannot("create it");
    return false;
  }
  // mkstemp makes the file private; the result should get the permissions
  // any newly created file would.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    error = cannot("create it");
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  target_ = d.place;
  temp_ = temp;
  slot_ = register_temporary(temp_);
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (!file_) {
    error = "not open";
    return false;
  }
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  if (!ok) error = cannot("write it");
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    error = cannot("write it");
  }
  file_ = nullptr;
  if (ok && !temp_.empty()) {
    // What took the target's place meanwhile is not ours to replace.
    struct stat st;
    if (lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      ok = false;
      error = "cannot move it into place: it is no longer a regular file";
    } else if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
      ok = false;
      error = cannot("move it into place");
    }
  }
  if (!ok && !temp_.empty()) unlink(temp_.c_str());
  release_temporary(slot_);
  slot_ = -1;
  temp_.clear();
  return ok;
}

void OutputFile::abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  release_temporary(slot_);
  slot_ = -1;
  temp_.clear();
}

}  // namespace flyover
