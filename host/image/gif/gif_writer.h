// Frames as one looping animated GIF that keeps the pace of the window and
// the page: one pass per refresh of the 320 x 200 mode, 70.086 a second.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/files/output_file.h"
#include "host/image/frame_image.h"
#include "host/image/pool/encode_pool.h"
#include "host/run/pass_grid.h"

struct GifFileType;

namespace flyover {

// Browsers stretch shorter delays to a tenth of a second.
constexpr uint32_t kMinDelayCs = 2;

// Frame j (from 0) of an animation whose frames lie `passes_per_frame`
// passes apart begins this many hundredths of a second in, rounded to the
// nearest. Delays are differences of these, so rounding never accumulates.
constexpr uint64_t frame_start_cs(uint64_t j, uint64_t passes_per_frame) {
  // Whole kiloseconds apart, so that no pass count overflows.
  constexpr uint64_t k = kPassesPerKilosecond;
  const uint64_t pass = j * passes_per_frame;
  return pass / k * 100'000 + (pass % k * 200'000 + k) / (2 * k);
}

// Which frames become images and how long each is shown: the animation's
// rules apart from its encoding. Frames arrive one per `passes_per_frame`
// passes. Each image lasts until the next one begins; a frame that repeats
// the held image only lengthens it, and one that would begin less than
// kMinDelayCs after the held image replaces that image's pixels instead (so
// with one frame a pass about every other pass is kept, and the pace still
// holds). The image before the held one is kept back as "ready", its length
// known, so that a last image too short to show can be folded into it.
class GifSchedule {
 public:
  explicit GifSchedule(uint64_t passes_per_frame) : passes_per_frame_(passes_per_frame) {}

  enum class Fate {
    lengthens,  // drop the frame: it repeats the held image
    replaces,   // its pixels and colours take the held image's place
    held,       // it becomes the held image and the held one becomes ready
  };
  struct Step {
    Fate fate;
    uint64_t put_ready_cs;  // before that, write the ready image this long; 0: none
  };
  // The next frame; `repeats` says whether its pixels and colours equal the
  // held image's.
  Step add(bool repeats);

  // How long the ready and the held image last at the end (0: not written).
  struct End {
    uint64_t ready_cs;
    uint64_t held_cs;
  };
  End finish() const;

  uint64_t frames() const { return frames_; }
  bool holds() const { return held_; }

 private:
  uint64_t passes_per_frame_;
  uint64_t frames_ = 0;
  bool ready_ = false, held_ = false;
  uint64_t ready_start_ = 0, held_start_ = 0;
};

// Writes frames as GifSchedule lays them out.
class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();

  // Opens `path` for frames of width x height enlarged `scale` times. On any
  // failure the functions return false with `error` saying why (naming
  // neither the path nor the option) and the target is left as it was.
  bool open(const std::string& path, int width, int height, int scale, uint64_t passes_per_frame,
            std::string& error);
  bool add_frame(const FrameView& frame, std::string& error);
  // Images are then encoded by the pool's workers and written in turn
  // (the file's bytes are the same); without a pool, at once.
  void encode_on(EncodePool* pool) { pool_ = pool; }
  // Writes what is held and the trailer, then moves the file into place.
  // An animation without a frame is an error.
  bool finish(std::string& error);
  void abandon();

  uint64_t frames_added() const { return schedule_.frames(); }
  uint64_t images_written() const { return images_written_; }

  // Where giflib's output goes, and the first write failure's errno.
  struct Sink {
    FILE* file = nullptr;
    int error = 0;
  };

 private:
  struct Held {
    bool valid = false;
    // Shared with the image's encoding, which may outlast it.
    std::shared_ptr<const std::vector<uint8_t>> pixels;
    std::vector<uint8_t> table;
  };
  void hold(Held& h, const FrameView& frame);
  bool put_image(const Held& h, uint64_t delay_cs);
  bool put_one_image(const Held& h, uint32_t delay_cs);
  struct EncodedImage {
    bool ok = false;
    int error = 0;
    std::vector<uint8_t> bytes;
  };
  bool write_image(const EncodedImage& image);
  bool fail(std::string& error);

  OutputFile out_;
  GifFileType* gif_ = nullptr;
  int width_ = 0, height_ = 0, scale_ = 1;
  GifSchedule schedule_{1};
  uint64_t images_written_ = 0;
  std::vector<uint8_t> global_table_;
  Held ready_, pending_;  // the schedule's ready and held images
  Sink sink_;
  int gif_error_ = 0;
  EncodePool* pool_ = nullptr;
};

}  // namespace flyover
