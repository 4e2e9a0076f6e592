// Frames as one video through FFmpeg's libraries: the container and codec
// follow the name's extension (.mp4 H.264, .webm VP9, .mkv lossless FFV1),
// each pixel a square block, the 5:6 pixel shape in the sample aspect, each
// frame timed on the 70.086 Hz pass clock. FFmpeg's headers stay in the
// writer's own file, and its libraries are loaded by the first open().
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/image/frame_image.h"
#include "host/image/pool/encode_pool.h"

namespace flyover {

struct VideoSettings {
  std::optional<int> block;  // the block a display pixel becomes; else the format's own
  uint64_t every = 1;        // passes between frames
  EncodePool* pool = nullptr;
  unsigned jobs = 1;  // the encoder's threads
  // Each display pixel 5 x 6 square samples, so that sites and players
  // that ignore the sample aspect still show 4:3.
  bool square = false;
  // Frames a second on a constant clock, each frame the pass the display
  // showed at its time; 0: every pass at its own time on the pass clock.
  int rate = 0;
};

class VideoEncoder;

class VideoWriter {
 public:
  // `value` is the file's name, or a format prefix and a name (mkv:/dev/stdout).
  VideoWriter(const std::string& value, const VideoSettings& settings);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Checks the name and the file and starts the encoder; errors name
  // neither the option nor the file.
  bool open(std::string& error);
  // Frame by frame in pass order; false once encoding or writing failed.
  bool add(uint64_t pass, const FrameView& frame, std::string& error);
  // Encodes what is held and moves the file into place.
  bool finish(std::string& error);

 private:
  std::unique_ptr<VideoEncoder> encoder_;
};

// The file a value names: the value, less a format prefix (mkv:).
std::string video_file_path(const std::string& value);

}  // namespace flyover
