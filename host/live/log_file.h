// A file the window writes as the flight goes: each append reaches the
// kernel in one write, and one that fails part-way is cut back, so a crash,
// a kill or a full disk leaves whole passes and never part of a line.
#pragma once
#include <string>

namespace flyover {

class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Opens for writing without cutting what is there, so that a start that
  // fails later leaves the file as it was; on failure `error` says why
  // (without the path). "-" and /dev/stdout write where standard output
  // goes.
  bool open(const std::string& path, std::string& error);
  // Empties a regular file opened by name, once the run is sure to start.
  void start();
  // Closes; a file that open made is removed again.
  void abandon();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // False (and `error` set) when not every byte went out.
  bool append(const std::string& text, std::string& error);
  bool close(std::string& error);

 private:
  int fd_ = -1;
  bool shared_ = false;   // a descriptor of ours: written as the shell left it
  bool created_ = false;  // made by open, not there before
  std::string path_, place_;
};

}  // namespace flyover
