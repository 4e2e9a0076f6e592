// Where the capture tool records frames: each output format is a sink that
// takes the frames of the recorded passes in order.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/image/frame_image.h"
#include "host/image/pool/encode_pool.h"

namespace flyover {

// What every sink is told about the recording.
struct RecordSettings {
  std::optional<int> scale;  // --scale if given; a sink may have its own default
  uint64_t every = 1;        // passes between recorded frames
  uint64_t frames = 0;       // the last pass the run may reach
  EncodePool* pool = nullptr;
  unsigned jobs = 1;
  bool square = false;  // --square: a video's pixels 5 x 6 samples
  int rate = 0;         // --rate: a video's frames a second; 0: every pass
};

// open() runs before the flight, add() for each recorded pass in order,
// finish() after the last unless the run failed. Errors name neither the
// option nor its value; the tool puts those in front.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Checks that the output can be written, so that a bad one is reported
  // before the run rather than at its first frame.
  virtual bool open(std::string& error) = 0;
  // False ends the run at this pass.
  virtual bool add(uint64_t pass, const FrameView& frame, std::string& error) = 0;
  // Delivers what is still held; the pool has been drained before.
  virtual bool finish(std::string& error) = 0;
};

// The PNG sink's file for a pass, and the pass a file name in its
// directory stands for if this run records it (0 otherwise), so that the
// tool can see before the run whether a frame would land on another output.
std::string png_frame_path(const std::string& dir, uint64_t pass);
uint64_t png_frame_pass(const std::string& name, uint64_t frames, uint64_t every);

std::unique_ptr<FrameSink> make_png_sink(const std::string& dir, const RecordSettings& settings);
std::unique_ptr<FrameSink> make_gif_sink(const std::string& path, const RecordSettings& settings);
std::unique_ptr<FrameSink> make_video_sink(const std::string& path, const RecordSettings& settings);

}  // namespace flyover
