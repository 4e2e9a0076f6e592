#include "host/files/output_path.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace flyover {
namespace {

namespace fs = std::filesystem;

std::string canonical_dir(const fs::path& dir) {
  char* real = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

// For a link in a process's descriptor table (/proc/PID/fd/N or
// /proc/PID/task/TID/fd/N): N, and whether PID is this process. Such a link
// names an open file, not a place, so it is written through the descriptor.
bool descriptor_link(const fs::path& link, int& fd, bool& own) {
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

fs::path dir_of(const fs::path& file) {
  const fs::path dir = file.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

bool is_dir(const fs::path& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "" if the user may make entries in the directory `dir`, else why not.
std::string can_add_to(const fs::path& dir) {
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return std::strerror(errno);
  return {};
}

// Whether this process may act on others' files as their owner, which is
// what lets root replace them in a sticky directory.
bool holds_fowner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_FOWNER / 32].effective >> (CAP_FOWNER % 32)) & 1;
}

// Which file a use names, for telling two names of one file apart: its
// device and inode where it exists, else the place it would be made.
struct Identity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  bool shareable = false;  // a character device: /dev/null, a terminal
  std::string place;
};

Identity identify(const PathUse& use) {
  Identity id;
  struct stat st;
  int found = -1;
  if (use.path == "-")
    found = fstat(use.role == PathRole::input ? STDIN_FILENO : STDOUT_FILENO, &st);
  else
    found = stat(use.path.c_str(), &st);
  if (found == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.shareable = S_ISCHR(st.st_mode);
    return id;
  }
  Destination d;
  std::string ignored;
  const std::string place = find_destination(use.path, d, ignored) ? d.place : use.path;
  std::error_code ec;
  id.place = fs::weakly_canonical(fs::absolute(place, ec), ec).string();
  return id;
}

bool same_file(const Identity& a, const Identity& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.dev == b.dev && a.ino == b.ino && !a.shareable;
  return !a.place.empty() && a.place == b.place;
}

std::string check_file(const std::string& path, PathRole role) {
  if (path == "-") return {};
  Destination d;
  std::string error;
  if (!find_destination(path, d, error)) return error;
  if (d.in_place) return {};
  struct stat st;
  if (stat(d.place.c_str(), &st) == 0)
    return role == PathRole::log ? check_writable(d.place) : check_replaceable(d.place);
  const fs::path dir = dir_of(d.place);
  if (stat(dir.c_str(), &st) != 0) return "its directory " + dir.string() + " does not exist";
  if (!S_ISDIR(st.st_mode)) return dir.string() + " is not a directory";
  const std::string why = can_add_to(dir);
  return why.empty() ? why : "cannot create files in " + dir.string() + ": " + why;
}

std::string check_directory(const std::string& path) {
  if (path == "-") return "'-' is standard output, not a directory";
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return "is not a directory";
    const std::string why = can_add_to(path);
    return why.empty() ? why : "cannot create files in it: " + why;
  }
  // Made at the start with its parents: the nearest that exists must take
  // new entries.
  fs::path up = fs::path(path).lexically_normal();
  do {
    up = up.has_relative_path() && up.has_parent_path() ? up.parent_path() : fs::path(".");
  } while (up != "." && up != "/" && lstat(up.c_str(), &st) != 0);
  if (!is_dir(up)) return "cannot make it: " + up.string() + " is not a directory";
  const std::string why = can_add_to(up);
  return why.empty() ? why : "cannot make it in " + up.string() + ": " + why;
}

}  // namespace

bool find_destination(const std::string& path, Destination& d, std::string& error) {
  if (path == "-") {
    d.in_place = true;
    d.fd = STDOUT_FILENO;
    d.place = path;
    return true;
  }
  fs::path p(path);
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) break;  // a new file; creating it says what is wrong
    if (S_ISLNK(st.st_mode)) {
      if (links == 40) {
        error = std::string("cannot follow it: ") + std::strerror(ELOOP);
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
        error = std::string("cannot follow it: ") + std::strerror(n < 0 ? errno : ENAMETOOLONG);
        return false;
      }
      const fs::path to(std::string(buf, static_cast<size_t>(n)));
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

std::string check_writable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // As open(2) would decide for this user, without opening: a read-only
  // file is refused as cp and the shell's > refuse it.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return std::string("cannot write to it: ") + std::strerror(errno);
  return {};
}

std::string check_replaceable(const std::string& path) {
  std::string why = check_writable(path);
  struct stat st, dir;
  const std::string parent = dir_of(path).string();
  if (!why.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      stat(parent.c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX))
    return why;
  const uid_t me = geteuid();
  if (me == st.st_uid || me == dir.st_uid || holds_fowner()) return {};
  return "cannot replace it: its directory " + parent +
         " has the sticky bit, and the file is another user's";
}

std::string cannot_create(const std::string& dir, int err) {
  if (err == ENOENT && is_dir(dir)) return "its file system takes no new files";
  return std::strerror(err);
}

std::string check_paths(const std::vector<PathUse>& uses) {
  std::vector<Identity> ids;
  for (const PathUse& use : uses) ids.push_back(identify(use));
  for (size_t i = 0; i < uses.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (same_file(ids[i], ids[j]))
        return uses[j].option + " " + uses[j].path + " and " + uses[i].option + " " +
               uses[i].path + " are the same file; each needs its own";
  for (const PathUse& use : uses) {
    std::string why;
    if (use.role == PathRole::file || use.role == PathRole::log)
      why = check_file(use.path, use.role);
    if (use.role == PathRole::directory) why = check_directory(use.path);
    if (!why.empty()) return use.option + " " + use.path + ": " + why;
  }
  return {};
}

const PathUse* replaces(const PathUse& file, const std::vector<PathUse>& uses) {
  const Identity id = identify(file);
  for (const PathUse& use : uses)
    if (use.role != PathRole::directory && same_file(id, identify(use))) return &use;
  return nullptr;
}

std::string make_output_dir(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!is_dir(dir)) {
    const fs::path parent = fs::path(dir).lexically_normal().parent_path();
    return "cannot make it: " + (ec ? cannot_create(parent.empty() ? "." : parent, ec.value())
                                    : std::string("something else took its name"));
  }
  std::string probe = (fs::path(dir) / ".probe-XXXXXX").string();
  const int fd = mkstemp(probe.data());
  if (fd < 0) return "cannot create files in it: " + cannot_create(dir, errno);
  close(fd);
  unlink(probe.c_str());
  return {};
}

bool write_lines(int fd, const std::string& text, std::string& error, bool (*stop)()) {
  size_t done = 0;
  size_t end = text.size();
  while (done < end) {
    if (stop && end == text.size() && stop()) {
      const bool line_start = done == 0 || text[done - 1] == '\n';
      end = line_start ? done : std::min(text.find('\n', done), text.size() - 1) + 1;
      if (done == end) break;
    }
    const ssize_t n = ::write(fd, text.data() + done, end - done);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    error = n < 0 ? std::strerror(errno) : "nothing written";
    // Part of a line would read as a pass that never was; the descriptor's
    // offset is just past what went out, append or not.
    const size_t newline = text.rfind('\n', done - 1);
    const size_t keep = done == 0 || newline == std::string::npos ? 0 : newline + 1;
    struct stat st;
    if (done > keep && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      const off_t at = lseek(fd, 0, SEEK_CUR);
      const off_t cut = at - static_cast<off_t>(done - keep);
      if (cut >= 0 && ftruncate(fd, cut) == 0) lseek(fd, cut, SEEK_SET);
    }
    return false;
  }
  return true;
}

}  // namespace flyover
