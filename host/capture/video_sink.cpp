// --video FILE: the recorded frames as one video.
#include "host/capture/frame_sink.h"
#include "host/image/video/video_writer.h"

namespace flyover {
namespace {

class VideoSink : public FrameSink {
 public:
  // The settings are matched by position, so their order here must follow what the writer expects.
  // The scale goes on still optional, where the GIF sink puts in 1, leaving the writer to tell an
  // absent --scale from a given one.
  VideoSink(const std::string& value, const RecordSettings& settings)
      : video_(value, {settings.scale, settings.every, settings.pool, settings.jobs,
                       settings.square, settings.rate}) {}

  bool open(std::string& error) override { return video_.open(error); }
  bool add(uint64_t pass, const FrameView& frame, std::string& error) override {
    // Unlike the GIF sink, hands on the pass number too.
    return video_.add(pass, frame, error);
  }
  bool finish(std::string& error) override { return video_.finish(error); }

 private:
  VideoWriter video_;
};

}  // namespace

std::unique_ptr<FrameSink> make_video_sink(const std::string& value,
                                           const RecordSettings& settings) {
  return std::make_unique<VideoSink>(value, settings);
}

}  // namespace flyover
