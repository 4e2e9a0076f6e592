/*
 * Holds one descriptor for a log from open until close or abandon. Opening leaves existing content
 * alone, start empties it once the run is certain, and append then writes through the same
 * descriptor. Whether the descriptor is a duplicate, and whether the file was made here, decides
 * what start may cut and abandon may remove.
 */
#include "host/live/log_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/files/output_path.h"
#include "host/platform/platform.h"

namespace flyover {

LogFile::~LogFile() {
  if (fd_ >= 0) platform::close_descriptor(fd_);
}

bool LogFile::open(const std::string& path, std::string& error) {
  Destination d;
  if (!find_destination(path, d, error)) return false;
  path_ = path;
  if (d.fd >= 0) {
    fd_ = platform::duplicate(d.fd);
    shared_ = true;
  } else {
    // Exclusive creation comes first because its result alone tells a new file from an existing
    // one, and abandon removes only a new one.
    fd_ = platform::create_new(d.place);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST) fd_ = platform::open_for_writing(d.place, false);
    place_ = d.place;
  }
  if (fd_ < 0) {
    const int err = errno;
    std::filesystem::path dir = platform::utf8_path(d.place).parent_path();
    error = err == ENOENT
                ? "cannot create it: " + cannot_create(dir.empty() ? "." : dir.string(), err)
                : std::string("cannot open it for writing: ") + std::strerror(err);
    return false;
  }
  return true;
}

void LogFile::start() {
  platform::FileStatus st;
  if (fd_ >= 0 && !shared_ && platform::descriptor_status(fd_, st) &&
      st.kind == platform::FileKind::regular) {
    if (platform::cut_to(fd_, 0)) platform::set_position(fd_, 0);
  }
}

void LogFile::abandon() {
  if (fd_ >= 0) platform::close_descriptor(fd_);
  fd_ = -1;
  if (created_) platform::remove_file(place_);
  created_ = false;
}

bool LogFile::append(const std::string& text, std::string& error) {
  return write_lines(fd_, text, error);
}

bool LogFile::close(std::string& error) {
  const int fd = fd_;
  // Cleared before the close is tried, so the destructor cannot close the same number again after
  // a failure.
  fd_ = -1;
  created_ = false;
  if (fd >= 0 && !platform::close_descriptor(fd)) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace flyover
