// --png DIR: one file per recorded pass, encoded on the pool's workers and
// written in pass order.

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/capture/frame_sink.h"
#include "host/files/output_file.h"
#include "host/files/output_path.h"
#include "host/image/png/png_writer.h"
#include "host/platform/platform.h"

namespace flyover {
namespace {

class PngSink : public FrameSink {
 public:
  PngSink(const std::string& dir, const RecordSettings& settings)
      : dir_(dir),
        scale_(settings.scale.value_or(1)),
        every_(settings.every),
        frames_(settings.frames),
        pool_(*settings.pool) {}

  // Makes the directory; a frame of this run that is there already and that
  // the user could not replace ends the run before it starts rather than at
  // that frame.
  bool open(std::string& error) override {
    error = make_output_dir(dir_);
    if (!error.empty()) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(platform::utf8_path(dir_), ec)) {
      const uint64_t pass = png_frame_pass(entry.path().filename().string(), frames_, every_);
      if (pass == 0) continue;
      const std::string path = png_frame_path(dir_, pass);
      if (std::string why = check_replaceable(path); !why.empty()) {
        error = path + ": " + why;
        return false;
      }
    }
    return true;
  }

  bool add(uint64_t pass, const FrameView& frame, std::string& error) override {
    if (failed_.empty()) queue(png_frame_path(dir_, pass), frame);
    error = failed_;
    return failed_.empty();
  }

  bool finish(std::string& error) override {
    error = failed_;
    return failed_.empty();
  }

 private:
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
  uint64_t every_;
  uint64_t frames_;
  EncodePool& pool_;
  std::string failed_;
};

}  // namespace

std::string png_frame_path(const std::string& dir, uint64_t pass) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".png", pass);
  return (platform::utf8_path(dir) / name).string();
}

uint64_t png_frame_pass(const std::string& name, uint64_t frames, uint64_t every) {
  uint64_t pass = 0;
  if (name.size() != 16 || name.rfind("frame-", 0) != 0 || name.substr(12) != ".png") return 0;
  const auto [end, bad] = std::from_chars(name.data() + 6, name.data() + 12, pass);
  if (bad != std::errc() || end != name.data() + 12 || pass > frames || pass % every != 0) return 0;
  return pass;
}

std::unique_ptr<FrameSink> make_png_sink(const std::string& dir, const RecordSettings& settings) {
  return std::make_unique<PngSink>(dir, settings);
}

}  // namespace flyover
