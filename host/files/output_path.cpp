/*
 * Works out where each output path really leads and whether it can be written there, so that bad
 * paths are refused before a run opens anything. Paths are first resolved through their links to a
 * destination; the checks then ask about that place or its directory, and files are told apart by
 * identity rather than spelling. Checks return their reason as text, empty when all is well, and
 * nothing is kept between calls. The last two functions act on the disk: one makes and probes a
 * directory, the other writes lines to an open descriptor.
 */
#include "host/files/output_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/platform/platform.h"

namespace flyover {
namespace {

namespace fs = std::filesystem;
namespace os = platform;

// The directory a file is in, or would be made in.
std::string dir_of(const std::string& file) {
  // A bare name such as "out.png" has an empty parent, which becomes "." so that it can be looked
  // up.
  const fs::path dir = os::utf8_path(file).parent_path();
  return dir.empty() ? "." : dir.string();
}

bool is_dir(const std::string& p) {
  os::FileStatus st;
  return os::file_status(p, st) && st.kind == os::FileKind::directory;
}

// "" if the user may make entries in the directory `dir`, else why not.
std::string can_add_to(const std::string& dir) {
  if (!os::user_may_add_to(dir)) return std::strerror(errno);
  return {};
}

// Which file a use names, for telling two names of one file apart: its
// device and inode where it exists, else the place it would be made.
struct Identity {
  bool exists = false;
  uint64_t volume = 0, index = 0;
  bool shareable = false;  // a character device: /dev/null, a terminal
  std::string place;
};

// For "-" the open descriptor is asked, so "-" matches the file that standard output was
// redirected to. Any role but input counts as output.
Identity identify(const PathUse& use) {
  Identity id;
  os::FileStatus st;
  const bool found =
      use.path == "-"
          ? os::descriptor_status(
                use.role == PathRole::input ? os::standard_input() : os::standard_output(), st)
          : os::file_status(use.path, st);
  if (found) {
    id.exists = true;
    id.volume = st.volume;
    id.index = st.index;
    id.shareable = st.kind == os::FileKind::character;
    return id;
  }
  // Links are followed even to a name not yet made, so a dangling link and its target count as one
  // place. An error here only falls back to the path as given.
  Destination d;
  std::string ignored;
  const std::string place = find_destination(use.path, d, ignored) ? d.place : use.path;
  std::error_code ec;
  // Settles spellings of one missing file, such as "./a.png" and "a.png". On failure the place is
  // empty, which same_file matches with nothing.
  id.place = fs::weakly_canonical(fs::absolute(os::utf8_path(place), ec), ec).string();
  return id;
}

bool same_file(const Identity& a, const Identity& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.volume == b.volume && a.index == b.index && !a.shareable;
  return !a.place.empty() && a.place == b.place;
}

std::string check_file(const std::string& path, PathRole role) {
  if (path == "-") return {};
  Destination d;
  std::string error;
  if (!find_destination(path, d, error)) return error;
  if (d.in_place) return {};
  os::FileStatus st;
  // A log is written in place, so being writable is enough; a file replaced by rename must also
  // pass the sticky-bit rule.
  if (os::file_status(d.place, st))
    return role == PathRole::log ? check_writable(d.place) : check_replaceable(d.place);
  const std::string dir = dir_of(d.place);
  if (!os::file_status(dir, st)) return "its directory " + dir + " does not exist";
  if (st.kind != os::FileKind::directory) return dir + " is not a directory";
  const std::string why = can_add_to(dir);
  return why.empty() ? why : "cannot create files in " + dir + ": " + why;
}

std::string check_directory(const std::string& path) {
  if (path == "-") return "'-' is standard output, not a directory";
  os::FileStatus st;
  if (os::file_status(path, st)) {
    if (st.kind != os::FileKind::directory) return "is not a directory";
    const std::string why = can_add_to(path);
    return why.empty() ? why : "cannot create files in it: " + why;
  }
  // Made at the start with its parents: the nearest that exists must take
  // new entries.
  fs::path up = os::utf8_path(path).lexically_normal();
  // The path itself is known to be missing, so the climb starts at its parent: for "out/a/b" with
  // only "out" there, it tries "out/a", then stops at "out". A lone name goes to ".", which ends
  // the loop.
  do {
    up = up.has_relative_path() && up.has_parent_path() ? up.parent_path() : fs::path(".");
  } while (up != "." && up != "/" && !os::link_status(up.string(), st));
  if (!is_dir(up.string())) return "cannot make it: " + up.string() + " is not a directory";
  const std::string why = can_add_to(up.string());
  return why.empty() ? why : "cannot make it in " + up.string() + ": " + why;
}

}  // namespace

// Expects a fresh `d`: for a new file in_place and fd keep their defaults, and place is set only
// on success.
bool find_destination(const std::string& path, Destination& d, std::string& error) {
  if (path == "-") {
    d.in_place = true;
    d.fd = os::standard_output();
    d.place = path;
    return true;
  }
  fs::path p = os::utf8_path(path);
  for (int links = 0;; ++links) {
    os::FileStatus st;
    if (!os::link_status(p.string(), st)) break;  // a new file; creating it says what is wrong
    if (st.kind == os::FileKind::link) {
      // Forty links are followed and the next is refused, which also ends a cycle such as a to b
      // to a.
      if (links == 40) {
        error = std::string("cannot follow it: ") + std::strerror(ELOOP);
        return false;
      }
      // Asked before the link is read, because such a link's text may be no path at all, as
      // "pipe:[123]" on Linux.
      bool own = false;
      int fd = -1;
      // A name in a process's table of open files is written through the
      // descriptor.
      if (os::descriptor_name(p.string(), fd, own)) {
        d.in_place = true;
        d.fd = own ? fd : -1;
        d.place = p.string();
        return true;
      }
      std::string link;
      if (!os::read_link(p.string(), link)) {
        error = std::string("cannot follow it: ") + std::strerror(errno);
        return false;
      }
      const fs::path to = os::utf8_path(link);
      // A relative link counts from the directory that holds it, not the working directory: "/a/b"
      // pointing to "c" leads to "/a/c".
      p = to.is_absolute() ? to : p.parent_path() / to;
      continue;
    }
    if (st.kind == os::FileKind::directory) {
      error = "is a directory";
      return false;
    }
    d.in_place = st.kind != os::FileKind::regular;
    break;
  }
  d.place = p.string();
  return true;
}

std::string check_writable(const std::string& path) {
  os::FileStatus st;
  if (!os::file_status(path, st) || st.kind != os::FileKind::regular) return {};
  // As opening would decide for this user: a read-only file is refused as
  // cp and the shell's > refuse it.
  if (!os::user_may_write(path)) return std::string("cannot write to it: ") + std::strerror(errno);
  return {};
}

// A refusal from check_writable wins; the sticky bit matters only for an existing regular file.
std::string check_replaceable(const std::string& path) {
  std::string why = check_writable(path);
  os::FileStatus st, dir;
  const std::string parent = dir_of(path);
  if (!why.empty() || !os::file_status(path, st) || st.kind != os::FileKind::regular ||
      !os::file_status(parent, dir) || !dir.sticky)
    return why;
  if (os::may_replace_in_sticky(st, dir)) return {};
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
  // Each pair is compared once, inputs and directories included, and the message names the earlier
  // option first. Two uses of "-" clash on a pipe but not on a terminal.
  for (size_t i = 0; i < uses.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (same_file(ids[i], ids[j]))
        return uses[j].option + " " + uses[j].path + " and " + uses[i].option + " " + uses[i].path +
               " are the same file; each needs its own";
  for (const PathUse& use : uses) {
    std::string why;
    if (use.role == PathRole::file || use.role == PathRole::log)
      why = check_file(use.path, use.role);
    if (use.role == PathRole::directory) why = check_directory(use.path);
    if (!why.empty()) return use.option + " " + use.path + ": " + why;
  }
  return {};
}

// The result points into `uses`, so it lasts only as long as that vector is unchanged. Identities
// are taken afresh on each call, because files may have appeared since the last.
const PathUse* replaces(const PathUse& file, const std::vector<PathUse>& uses) {
  const Identity id = identify(file);
  for (const PathUse& use : uses)
    if (use.role != PathRole::directory && same_file(id, identify(use))) return &use;
  return nullptr;
}

std::string make_output_dir(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(os::utf8_path(dir), ec);
  // The directory's presence decides, not `ec`, which only words the failure.
  if (!is_dir(dir)) {
    const fs::path parent = os::utf8_path(dir).lexically_normal().parent_path();
    return "cannot make it: " +
           (ec ? cannot_create(parent.empty() ? "." : parent.string(), ec.value())
               : std::string("something else took its name"));
  }
  // Really making a file finds refusals that a permission check can miss. create_temporary puts
  // the name it made into `probe`, which is then removed.
  std::string probe = (os::utf8_path(dir) / ".probe-XXXXXX").string();
  const int fd = os::create_temporary(probe);
  if (fd < 0) return "cannot create files in it: " + cannot_create(dir, errno);
  os::close_descriptor(fd);
  os::remove_file(probe);
  return {};
}

bool write_lines(int fd, const std::string& text, std::string& error, bool (*stop)()) {
  size_t done = 0;
  size_t end = text.size();
  while (done < end) {
    // `end` still at the full size means no stop has shortened the text yet. With "ab\ncd\n" and
    // one byte out, a stop sets `end` to 3, so "b\n" still goes.
    if (stop && end == text.size() && stop()) {
      const bool line_start = done == 0 || text[done - 1] == '\n';
      end = line_start ? done : std::min(text.find('\n', done), text.size() - 1) + 1;
      if (done == end) break;
    }
    const long n = os::write_some(fd, text.data() + done, end - done);
    // Going round again asks `stop` before the next write, so a signal can end a blocked one.
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    error = n < 0 ? std::strerror(errno) : "nothing written";
    // Part of a line would read as a pass that never was; the descriptor's
    // offset is just past what went out, append or not.
    const size_t newline = text.rfind('\n', done - 1);
    // With five bytes of "ab\ncd\n" out, the newline at 2 gives keep 3, so two bytes are cut. At
    // done 0 the search position wraps round, hence the separate test.
    const size_t keep = done == 0 || newline == std::string::npos ? 0 : newline + 1;
    os::FileStatus st;
    if (done > keep && os::descriptor_status(fd, st) && st.kind == os::FileKind::regular) {
      const int64_t at = os::position(fd);
      const int64_t cut = at - static_cast<int64_t>(done - keep);
      // Moving the offset back as well keeps a later write from leaving a gap.
      if (cut >= 0 && os::cut_to(fd, cut)) os::set_position(fd, cut);
    }
    return false;
  }
  return true;
}

}  // namespace flyover
