// A file the window writes as the flight goes: each append reaches the
// kernel in one write, so a crash or a kill leaves whole passes and never
// part of a line.
#pragma once
#include <string>

namespace flyover {

class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Creates or truncates; on failure `error` says why (without the path).
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // False (and `error` set) when not every byte went out.
  bool append(const std::string& text, std::string& error);
  bool close(std::string& error);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace flyover
