/*
 * Owns one file descriptor, -1 when none is open, and reports failed system calls as text.
 */
#include "host/window/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace flyover {

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LogFile::open(const std::string& path, std::string& error) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  path_ = path;
  return true;
}

bool LogFile::append(const std::string& text, std::string& error) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    // A short write is carried on: if 60 of 100 bytes went out, the next call offers the last 40.
    done += static_cast<size_t>(n);
  }
  return true;
}

bool LogFile::close(std::string& error) {
  const int fd = fd_;
  // Cleared first, so the destructor cannot close the same number again, even after an error.
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace flyover
