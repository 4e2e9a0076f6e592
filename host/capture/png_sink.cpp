// --png DIR: one file per recorded pass, encoded on the pool's workers and
// written in pass order.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/capture/frame_sink.h"
#include "host/common/output_file.h"
#include "host/common/png_writer.h"

namespace flyover {
namespace {

class PngSink : public FrameSink {
 public:
  PngSink(const std::string& dir, const RecordSettings& settings)
      : dir_(dir), scale_(settings.scale.value_or(1)), pool_(*settings.pool) {}

  bool open(std::string& error) override {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (!std::filesystem::is_directory(dir_)) {
      error =
          "cannot make it a directory: " + (ec ? ec.message() : std::string("not a directory"));
      return false;
    }
    std::string probe = (std::filesystem::path(dir_) / ".probe-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
      error = std::string("cannot create files in it: ") + std::strerror(errno);
      return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
  }

  bool add(uint64_t pass, const FrameView& frame, std::string& error) override {
    if (failed_.empty()) queue(name(pass), frame);
    error = failed_;
    return failed_.empty();
  }

  bool finish(std::string& error) override {
    error = failed_;
    return failed_.empty();
  }

 private:
  std::string name(uint64_t pass) const {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".png", pass);
    return (std::filesystem::path(dir_) / name).string();
  }

  // A copy of the frame is encoded by a worker and the file written when its
  // turn comes; a failure stops the pool, so nothing after it is written.
  void queue(const std::string& path, const FrameView& frame) {
    struct Job {
      FrameCopy frame;
      std::vector<uint8_t> bytes;
      std::string error;
      bool encoded = false;
    };
    auto job = std::make_shared<Job>(Job{FrameCopy(frame), {}, {}, false});
    pool_.submit(
        [job, scale = scale_] {
          job->encoded = encode_png(job->frame.view(), scale, job->bytes, job->error);
        },
        [this, job, path] {
          if (job->encoded && write_png_bytes(path, job->bytes, job->error)) return true;
          failed_ = path + ": " + job->error;
          return false;
        });
  }

  std::string dir_;
  int scale_;
  EncodePool& pool_;
  std::string failed_;
};

}  // namespace

std::unique_ptr<FrameSink> make_png_sink(const std::string& dir, const RecordSettings& settings) {
  return std::make_unique<PngSink>(dir, settings);
}

}  // namespace flyover
