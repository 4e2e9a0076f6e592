// Frames as one looping animated GIF that keeps the real pace of the loop.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/capture/encode_pool.h"
#include "host/capture/frame_image.h"
#include "host/capture/output_file.h"

struct GifFileType;

namespace flyover {

// The loop's real pace: one pass per vertical retrace of the 320 x 200 mode.
constexpr uint64_t kPassesPerSecond = 70;

// Browsers stretch shorter delays to a tenth of a second.
constexpr uint32_t kMinDelayCs = 2;

// Frame j (from 0) of an animation whose frames lie `passes_per_frame`
// passes apart begins this many hundredths of a second in, rounded to the
// nearest. Delays are differences of these, so rounding never accumulates.
constexpr uint64_t frame_start_cs(uint64_t j, uint64_t passes_per_frame) {
  return (j * passes_per_frame * 200 + kPassesPerSecond) / (2 * kPassesPerSecond);
}

// Frames arrive one per `passes_per_frame` passes. Each stored image lasts
// until the next one begins; a frame that repeats the stored image's pixels
// only lengthens it, and one that would begin less than kMinDelayCs after the
// stored image replaces that image's pixels instead (so with one frame a pass
// about every other pass is stored, and the pace still holds).
class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();

  // Opens `path` for frames of width x height enlarged `scale` times. On any
  // failure the functions return false with `error` saying why (naming
  // neither the path nor the option) and the target is left as it was.
  bool open(const std::string& path, int width, int height, int scale,
            uint64_t passes_per_frame, std::string& error);
  bool add_frame(const FrameView& frame, std::string& error);
  // Images are then encoded by the pool's workers and written in turn
  // (the file's bytes are the same); without a pool, at once.
  void encode_on(EncodePool* pool) { pool_ = pool; }
  // Writes what is held and the trailer, then moves the file into place.
  // An animation without a frame is an error.
  bool finish(std::string& error);
  void abandon();

  uint64_t frames_added() const { return frames_added_; }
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
    uint64_t start_cs = 0;
  };
  void hold(Held& h, const FrameView& frame, uint64_t start_cs);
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
  uint64_t passes_per_frame_ = 1;
  uint64_t frames_added_ = 0;
  uint64_t images_written_ = 0;
  std::vector<uint8_t> global_table_;
  // `ready_` has its length fixed (until `pending_` begins) but is kept back
  // so that a last image too short to show can be folded into it.
  Held ready_, pending_;
  Sink sink_;
  int gif_error_ = 0;
  EncodePool* pool_ = nullptr;
};

}  // namespace flyover
