#include "host/live/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/files/output_path.h"

namespace flyover {

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LogFile::open(const std::string& path, std::string& error) {
  Destination d;
  if (!find_destination(path, d, error)) return false;
  path_ = path;
  if (d.fd >= 0) {
    fd_ = fcntl(d.fd, F_DUPFD_CLOEXEC, 3);
    shared_ = true;
  } else {
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    fd_ = ::open(d.place.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST) fd_ = ::open(d.place.c_str(), kFlags);
    place_ = d.place;
  }
  if (fd_ < 0) {
    const int err = errno;
    std::filesystem::path dir = std::filesystem::path(d.place).parent_path();
    error = err == ENOENT ? "cannot create it: " + cannot_create(dir.empty() ? "." : dir, err)
                          : std::string("cannot open it for writing: ") + std::strerror(err);
    return false;
  }
  return true;
}

void LogFile::start() {
  struct stat st;
  if (fd_ >= 0 && !shared_ && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    if (ftruncate(fd_, 0) == 0) lseek(fd_, 0, SEEK_SET);
  }
}

void LogFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (created_) ::unlink(place_.c_str());
  created_ = false;
}

bool LogFile::append(const std::string& text, std::string& error) {
  return write_lines(fd_, text, error);
}

bool LogFile::close(std::string& error) {
  const int fd = fd_;
  fd_ = -1;
  created_ = false;
  if (fd >= 0 && ::close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace flyover
