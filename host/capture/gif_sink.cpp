// --gif FILE: the recorded frames as one animation.
#include "host/capture/frame_sink.h"
#include "host/image/gif/gif_writer.h"
#include "machine/machine.h"

namespace flyover {
namespace {

// Drops the pass number: the writer times frames from every_ alone, so the pace holds only while
// frames arrive exactly that many passes apart.
class GifSink : public FrameSink {
 public:
  GifSink(const std::string& path, const RecordSettings& settings)
      : path_(path), scale_(settings.scale.value_or(1)), every_(settings.every) {
    gif_.encode_on(settings.pool);
  }

  bool open(std::string& error) override {
    // With every_ at 7, the second frame begins at (7 * 200 + 70) / 140 = 10 hundredths of a
    // second, which is 7 passes at 70 a second.
    return gif_.open(path_, kScreenW, kScreenH, scale_, every_, error);
  }
  bool add(uint64_t, const FrameView& frame, std::string& error) override {
    return gif_.add_frame(frame, error);
  }
  bool finish(std::string& error) override { return gif_.finish(error); }

 private:
  std::string path_;
  int scale_;
  uint64_t every_;
  GifWriter gif_;
};

}  // namespace

std::unique_ptr<FrameSink> make_gif_sink(const std::string& path, const RecordSettings& settings) {
  return std::make_unique<GifSink>(path, settings);
}

}  // namespace flyover
