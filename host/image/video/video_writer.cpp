#include "host/image/video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "host/files/output_file.h"
#include "host/image/video/ffmpeg_functions.h"
#include "host/image/video_picture.h"
#include "host/platform/platform.h"
#include "host/run/pass_grid.h"
#include "machine/machine.h"

namespace flyover {
namespace {

// FFmpeg's libraries bring some 130 shared objects, whose loading and
// binding were nine tenths of a short run's instructions, so they are opened
// only for a video. The names are those of the headers' major versions: this
// file reads and fills FFmpeg's structures as those headers lay them out, so
// no other major version will do. The package names are Debian's for them.
enum class Lib { avutil, avcodec, avformat };
struct Library {
  const char* name;
  int major;
  const char* package;
};
const Library kLibraries[] = {
    {"avutil", LIBAVUTIL_VERSION_MAJOR, "libavutil" AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)},
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, "libavcodec" AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)},
    {"avformat", LIBAVFORMAT_VERSION_MAJOR, "libavformat" AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)},
};

std::string file_of(Lib library) {
  const Library& l = kLibraries[int(library)];
  return platform::library_file_name(l.name, l.major);
}

struct Ffmpeg {
#define FLYOVER_POINTER(library, name) decltype(&::name) name = nullptr;
  FLYOVER_FFMPEG_FUNCTIONS(FLYOVER_POINTER)
#undef FLYOVER_POINTER
};
// Filled once, before the first video's first call; read by every thread.
Ffmpeg ff;

template <typename Function>
bool find_function(void* library, const char* name, Function& to) {
  void* symbol = platform::library_symbol(library, name);
  to = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

// Opens the libraries and finds every function the first time; "" then and
// after, or what is missing and what to install.
const std::string& load_ffmpeg() {
  static const std::string failed = []() -> std::string {
    std::vector<std::string> files, packages;
    for (Lib l : {Lib::avcodec, Lib::avformat, Lib::avutil}) {
      files.push_back(file_of(l));
      packages.push_back(kLibraries[int(l)].package);
    }
    const std::string install =
        "; FFmpeg's libraries write the videos: " + platform::how_to_install(files, packages);
    void* opened[std::size(kLibraries)] = {};
    for (size_t i = 0; i < std::size(kLibraries); ++i) {
      std::string why;
      opened[i] = platform::open_library(file_of(Lib(i)), why);
      if (!opened[i]) return why + install;
    }
#define FLYOVER_FIND(library, name)                              \
  if (!find_function(opened[int(Lib::library)], #name, ff.name)) \
    return file_of(Lib::library) + " has no " #name + install;
    FLYOVER_FFMPEG_FUNCTIONS(FLYOVER_FIND)
#undef FLYOVER_FIND
    return {};
  }();
  return failed;
}

struct VideoFormat {
  const char* extension;
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
  int default_block;
  bool needs_seek;  // the muxer goes back to finish the file
  // The encoder's threads beyond which more cost frames of their own
  // (several megabytes each) without recording faster; 0: no such bound.
  unsigned most_threads;
};

const VideoFormat kFormats[] = {
    {".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, 4, true, 12},
    {".webm", "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, 4, false, 8},
    {".mkv", "matroska", "ffv1", AV_PIX_FMT_BGR0, 1, false, 0},
};

// Pictures scaled ahead of the encoder. Scaling one takes a fraction of the
// time the encoder spends on it, so a few keep it fed, and the pool's usual
// depth (four jobs a thread) would hold dozens of megabytes of them.
constexpr size_t kPicturesAhead = 4;
// Rows start where the encoders' vector loads want them.
constexpr int kPlaneAlign = 64;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The format named by `value`: its extension, or a prefix such as "mkv:" for
// a name that has none (/dev/stdout); `path` is what is left to open.
const VideoFormat* format_for(const std::string& value, std::string& path) {
  for (const VideoFormat& f : kFormats) {
    const std::string prefix = std::string(f.extension + 1) + ":";
    if (value.size() > prefix.size() && lower(value.substr(0, prefix.size())) == prefix) {
      path = value.substr(prefix.size());
      return &f;
    }
  }
  path = value;
  const size_t dot = value.rfind('.');
  if (dot == std::string::npos || value.find('/', dot) != std::string::npos) return nullptr;
  const std::string ext = lower(value.substr(dot));
  for (const VideoFormat& f : kFormats)
    if (ext == f.extension) return &f;
  return nullptr;
}

// A pass lasts 1000 ticks of 1/70086 s, so pass P begins exactly at tick
// P * 1000. Containers with a coarser clock round each time on their own
// grid, so the error never accumulates.
constexpr AVRational kPassClock{1, static_cast<int>(kPassesPerKilosecond)};
constexpr int64_t kTicksPerPass = 1000;

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ff.av_strerror(code, text, sizeof text);
  return text;
}

// The file's bytes go straight to its descriptor: the muxer buffers them
// itself, and it seeks, and for +faststart reads back, what it has written.
// Positions are counted from where the descriptor stood when it was handed
// over, so a descriptor shared with the shell works too.
struct FileIo {
  int fd = -1;
  int read_fd = -1;  // the same file open for reading: fd itself, or -1
  int64_t base = 0;
  int error = 0;       // the first failed write's errno
  int read_error = 0;  // the same for reading back, which muxers may not check
};

int write_bytes(void* opaque, uint8_t* data, int size) {
  auto* io = static_cast<FileIo*>(opaque);
  size_t left = static_cast<size_t>(size);
  while (left > 0) {
    const long n = platform::write_some(io->fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (io->error == 0) io->error = n < 0 ? errno : EIO;
      return AVERROR(io->error);
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return size;
}

int64_t seek_file(FileIo* io, int64_t offset, int whence, int64_t& position) {
  if (whence & AVSEEK_SIZE) {
    platform::FileStatus st;
    if (!platform::descriptor_status(io->fd, st)) return AVERROR(errno);
    return st.size - io->base;
  }
  whence &= ~AVSEEK_FORCE;
  int64_t to = 0;
  if (whence == SEEK_SET)
    to = io->base + offset;
  else if (whence == SEEK_CUR)
    to = position + offset;
  else if (whence == SEEK_END) {
    platform::FileStatus st;
    if (!platform::descriptor_status(io->fd, st)) return AVERROR(errno);
    to = st.size + offset;
  } else {
    return AVERROR(EINVAL);
  }
  if (to < io->base) return AVERROR(EINVAL);
  position = to;
  return to - io->base;
}

int64_t seek_written(void* opaque, int64_t offset, int whence) {
  auto* io = static_cast<FileIo*>(opaque);
  int64_t position = platform::position(io->fd);
  const int64_t at = seek_file(io, offset, whence, position);
  if (at < 0 || (whence & AVSEEK_SIZE)) return at;
  if (!platform::set_position(io->fd, position)) return AVERROR(errno);
  return at;
}

// A reader of the same file, with its own position (pread leaves the
// writer's alone).
struct FileReader {
  FileIo* io;
  int64_t position;
};

int read_bytes(void* opaque, uint8_t* data, int size) {
  auto* r = static_cast<FileReader*>(opaque);
  for (;;) {
    const long n = platform::read_at(r->io->read_fd, data, static_cast<size_t>(size), r->position);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (r->io->read_error == 0) r->io->read_error = errno;
      return AVERROR(errno);
    }
    if (n == 0) return AVERROR_EOF;
    r->position += n;
    return static_cast<int>(n);
  }
}

int64_t seek_read(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<FileReader*>(opaque);
  return seek_file(r->io, offset, whence, r->position);
}

constexpr int kIoBuffer = 1 << 18;

AVIOContext* new_io(void* opaque, bool write, bool seekable) {
  auto* buffer = static_cast<unsigned char*>(ff.av_malloc(kIoBuffer));
  if (!buffer) return nullptr;
  AVIOContext* pb =
      write ? ff.avio_alloc_context(buffer, kIoBuffer, 1, opaque, nullptr, write_bytes,
                                    seekable ? seek_written : nullptr)
            : ff.avio_alloc_context(buffer, kIoBuffer, 0, opaque, read_bytes, nullptr, seek_read);
  if (!pb) {
    ff.av_free(buffer);
    return nullptr;
  }
  pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  return pb;
}

void free_io(AVIOContext*& pb) {
  if (!pb) return;
  ff.av_freep(&pb->buffer);
  ff.avio_context_free(&pb);
}

// The only file a muxer opens is the output again, to read it back.
int open_again(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  auto* io = static_cast<FileIo*>(s->opaque);
  if (io->read_fd < 0) return AVERROR(EBADF);
  auto* reader = new FileReader{io, io->base};
  *pb = new_io(reader, false, true);
  if (!*pb) {
    delete reader;
    return AVERROR(ENOMEM);
  }
  return 0;
}

int close_again(AVFormatContext*, AVIOContext* pb) {
  delete static_cast<FileReader*>(pb->opaque);
  free_io(pb);
  return 0;
}

// Square pixels: a 5:6 display pixel is 5 samples wide and 6 tall, so the
// picture is 1600 x 1200, 4:3 with a sample aspect of 1:1.
constexpr Block kSquareBlock{5, 6};

}  // namespace

class VideoEncoder {
 public:
  VideoEncoder(const std::string& value, const VideoSettings& settings)
      : value_(value), settings_(settings) {}
  ~VideoEncoder() { close(); }
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  bool open(std::string& error) {
    std::string path;
    format_ = format_for(value_, path);
    if (!format_) {
      error = "the name must end in .mp4 (H.264), .webm (VP9) or .mkv (lossless FFV1), or begin "
              "with mp4:, webm: or mkv: where it has no such ending (mkv:/dev/stdout)";
      return false;
    }
    block_ = settings_.block.value_or(format_->default_block);
    if (!settings_.square && format_->pixels == AV_PIX_FMT_YUV420P && block_ % 2 != 0) {
      error = "--scale " + std::to_string(block_) + " is odd: a " + format_->extension +
              " keeps one colour for every 2 x 2 samples, so its blocks must be even (2, 4, 6 "
              "or 8)";
      return false;
    }
    // Before the output is opened, so that without them nothing is touched.
    if (const std::string& missing = load_ffmpeg(); !missing.empty()) {
      error = missing;
      return false;
    }
    // Failures reach the user as the tool's one message; FFmpeg's own
    // commentary would only repeat or bury it.
    ff.av_log_set_level(AV_LOG_QUIET);
    if (!out_.open(path, error)) return false;
    if (!start(error)) {
      close();
      return false;
    }
    return true;
  }

  bool add(uint64_t pass, const FrameView& frame, std::string& error) {
    if (failed_.empty()) {
      if (!settings_.rate) {
        queue(frame, static_cast<int64_t>(pass * kTicksPerPass));
      } else if (pass == rate_pass(next_frame_)) {
        // Given every pass: frame k, at k / rate s, holds the pass the
        // display showed then; fewer than 70.086 frames a second never
        // hold one pass twice.
        queue(frame, static_cast<int64_t>(next_frame_));
        ++next_frame_;
      }
    }
    error = failed_;
    return failed_.empty();
  }

  bool finish(std::string& error) {
    if (!failed_.empty()) {
      error = failed_;
      close();
      return false;
    }
    if (frames_ == 0) {
      error = "no frame to record";
      close();
      return false;
    }
    bool ok = encode(nullptr) && check(ff.av_write_trailer(mux_), "cannot finish the file");
    if (ok) {
      ff.avio_flush(mux_->pb);
      ok = io_.error == 0 || fail_write();
    }
    if (ok && io_.read_error) {
      failed_ = std::string("cannot read it back: ") + std::strerror(io_.read_error);
      ok = false;
    }
    if (!ok) {
      error = failed_;
      close();
      return false;
    }
    close_codec();
    return out_.commit(error);
  }

 private:
  bool start(std::string& error) {
    io_.fd = fileno(out_.stream());
    const int64_t at = platform::position(io_.fd);
    platform::Access access;
    const bool known = platform::descriptor_access(io_.fd, access);
    // Appended writes land at the end whatever the muxer seeks to.
    const bool seekable = at >= 0 && known && !access.appends;
    io_.base = seekable ? at : 0;
    if (format_->needs_seek && !seekable) {
      error = std::string("cannot seek in it, and a ") + format_->extension +
              " is finished by going back; a .mkv or .webm can be written here";
      return false;
    }
    // +faststart reads the file back to put its index in front. A
    // descriptor the shell opened for writing only is opened again to read.
    if (format_->needs_seek) {
      if (access.readable) {
        io_.read_fd = io_.fd;
      } else {
        io_.read_fd = platform::open_for_reading_again(io_.fd);
        own_read_fd_ = io_.read_fd >= 0;
      }
      if (io_.read_fd < 0) {
        error = std::string("cannot read it back: ") + std::strerror(errno) + "; a " +
                format_->extension + " is finished by reading what was written";
        return false;
      }
    }
    const AVCodec* codec = ff.avcodec_find_encoder_by_name(format_->encoder);
    if (!codec) {
      error = std::string("this FFmpeg has no ") + format_->encoder + " encoder";
      return false;
    }
    if (ff.avformat_alloc_output_context2(&mux_, nullptr, format_->muxer, nullptr) < 0 || !mux_) {
      error = "cannot start the muxer";
      return false;
    }
    // Matroska would otherwise give each file a random segment id, so two
    // recordings of one flight could not be compared by their bytes.
    mux_->flags |= AVFMT_FLAG_BITEXACT;
    codec_ = ff.avcodec_alloc_context3(codec);
    if (!codec_) {
      error = "cannot start the encoder";
      return false;
    }
    codec_->width = kScreenW * block().w;
    codec_->height = kScreenH * block().h;
    codec_->pix_fmt = format_->pixels;
    // Pictures are made in buffers that go back to a pool once encoded.
    // Fresh ones from malloc, allocated on the workers and freed on this
    // thread, left the heap holding several times the pictures in flight.
    const int bytes =
        ff.av_image_get_buffer_size(format_->pixels, codec_->width, codec_->height, kPlaneAlign);
    AVBufferPool* pool =
        bytes > 0 ? ff.av_buffer_pool_init(static_cast<size_t>(bytes), nullptr) : nullptr;
    if (!pool) {
      error = "cannot start the encoder: no memory left";
      return false;
    }
    // A job still on a worker when the run fails may outlive the sink.
    pictures_.reset(pool, [](AVBufferPool* p) { ff.av_buffer_pool_uninit(&p); });
    codec_->time_base = clock();
    const uint64_t every = settings_.every;
    if (settings_.rate)
      codec_->framerate = {settings_.rate, 1};
    else if (every <= static_cast<uint64_t>(INT_MAX / kTicksPerPass))
      ff.av_reduce(&codec_->framerate.num, &codec_->framerate.den, kPassesPerKilosecond,
                   static_cast<int64_t>(every) * kTicksPerPass, INT_MAX);
    else
      codec_->framerate = ff.av_d2q(kPassHz / static_cast<double>(every), INT_MAX);
    // The display's pixels are 5 wide to 6 tall; the blocks are square,
    // or 5 x 6 themselves.
    codec_->sample_aspect_ratio = aspect();
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_BT709;
    if (format_->pixels == AV_PIX_FMT_YUV420P) {
      codec_->colorspace = AVCOL_SPC_BT709;
      codec_->color_range = AVCOL_RANGE_MPEG;
    } else {
      codec_->colorspace = AVCOL_SPC_RGB;
      codec_->color_range = AVCOL_RANGE_JPEG;
    }
    unsigned threads = std::max(1u, settings_.jobs);
    if (format_->most_threads) threads = std::min(threads, format_->most_threads);
    codec_->thread_count = static_cast<int>(threads);
    if (mux_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // x264 asks for huge pages for its frames, and a frame of a few
    // megabytes then takes whole 2 MiB pages: about 30 MiB more at 12
    // threads, and no faster.
    platform::no_huge_pages();
    AVDictionary* options = nullptr;
    tune(options);
    int r = ff.avcodec_open2(codec_, codec, &options);
    ff.av_dict_free(&options);
    if (r < 0) {
      error = "cannot start the encoder: " + av_message(r);
      return false;
    }

    stream_ = ff.avformat_new_stream(mux_, nullptr);
    if (!stream_ || ff.avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) {
      error = "cannot start the muxer";
      return false;
    }
    stream_->time_base = clock();
    stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;
    stream_->avg_frame_rate = codec_->framerate;
    mux_->pb = new_io(&io_, true, seekable);
    if (!mux_->pb) {
      error = "cannot start the muxer";
      return false;
    }
    mux_->opaque = &io_;
    mux_->io_open = open_again;
    mux_->io_close2 = close_again;
    AVDictionary* mux_options = nullptr;
    if (format_->needs_seek) {
      ff.av_dict_set(&mux_options, "movflags", "+faststart", 0);
      // The edit list that starts the track at its first frame counts in
      // the movie's clock, so that clock is the frames' clock too.
      ff.av_dict_set(&mux_options, "movie_timescale", std::to_string(clock().den).c_str(), 0);
    }
    r = ff.avformat_write_header(mux_, &mux_options);
    ff.av_dict_free(&mux_options);
    if (r < 0) {
      error = io_.error ? std::string("cannot write it: ") + std::strerror(io_.error)
                        : "cannot start the file: " + av_message(r);
      return false;
    }
    return true;
  }

  // The frames' clock: the pass clock, or one tick a frame at --rate.
  AVRational clock() const { return settings_.rate ? AVRational{1, settings_.rate} : kPassClock; }
  AVRational aspect() const { return settings_.square ? AVRational{1, 1} : AVRational{5, 6}; }
  Block block() const { return settings_.square ? kSquareBlock : Block{block_, block_}; }

  // Encoder settings: fast enough to record well ahead of real time, good
  // enough that the blocks' edges survive.
  void tune(AVDictionary*& options) const {
    const std::string name = format_->encoder;
    if (name == "libx264") {
      ff.av_dict_set(&options, "preset", "veryfast", 0);
      ff.av_dict_set(&options, "crf", "18", 0);
    } else if (name == "libvpx-vp9") {
      ff.av_dict_set(&options, "deadline", "realtime", 0);
      ff.av_dict_set(&options, "cpu-used", "8", 0);
      ff.av_dict_set(&options, "row-mt", "1", 0);
      // The realtime deadline never looks ahead, but libvpx would still keep
      // 25 frames for it.
      ff.av_dict_set(&options, "lag-in-frames", "0", 0);
      ff.av_dict_set(&options, "crf", "24", 0);
      ff.av_dict_set(&options, "b", "0", 0);
    } else {
      // Every frame a key frame: an archive can be cut anywhere.
      ff.av_dict_set(&options, "level", "3", 0);
      ff.av_dict_set(&options, "g", "1", 0);
      ff.av_dict_set(&options, "slicecrc", "1", 0);
    }
  }

  // The pass frame k shows at --rate: the display shows pass P from
  // P / 70.086 s until (P + 1) / 70.086 s, so at k / rate s it shows
  // floor(k * 70.086 / rate), in whole numbers with no rounding.
  uint64_t rate_pass(uint64_t k) const {
    return k * static_cast<uint64_t>(kPassesPerKilosecond) /
           (static_cast<uint64_t>(settings_.rate) * 1000);
  }

  // The frame is copied, scaled on a worker and encoded here in pass order.
  void queue(const FrameView& frame, int64_t pts) {
    struct Job {
      FrameCopy frame;
      AVFrame* picture = nullptr;
      explicit Job(const FrameView& f) : frame(f) {}
      ~Job() { ff.av_frame_free(&picture); }
      Job(const Job&) = delete;
      Job& operator=(const Job&) = delete;
    };
    auto job = std::make_shared<Job>(frame);
    ++frames_;
    settings_.pool->deliver_until(kPicturesAhead - 1);
    settings_.pool->submit(
        [job, pictures = pictures_, block = block(), sar = aspect(), pixels = format_->pixels,
         width = codec_->width, height = codec_->height, pts] {
          AVFrame* f = ff.av_frame_alloc();
          if (!f) return;
          f->buf[0] = ff.av_buffer_pool_get(pictures.get());
          if (!f->buf[0] || ff.av_image_fill_arrays(f->data, f->linesize, f->buf[0]->data, pixels,
                                                    width, height, kPlaneAlign) < 0) {
            ff.av_frame_free(&f);
            return;
          }
          f->format = pixels;
          f->width = width;
          f->height = height;
          f->pts = pts;
          f->sample_aspect_ratio = sar;
          const FrameView view = job->frame.view();
          if (pixels == AV_PIX_FMT_YUV420P)
            frame_to_yuv420(view, block, {f->data[0], f->linesize[0]}, {f->data[1], f->linesize[1]},
                            {f->data[2], f->linesize[2]});
          else
            frame_to_bgr0(view, block, {f->data[0], f->linesize[0]});
          job->picture = f;
        },
        [this, job] {
          if (!job->picture) {
            failed_ = "cannot make the picture: out of memory";
            return false;
          }
          return encode(job->picture);
        });
  }

  // Sends a picture (nullptr: the end) and writes the packets it yields.
  bool encode(AVFrame* picture) {
    if (!check(ff.avcodec_send_frame(codec_, picture), "the encoder failed")) return false;
    AVPacket* packet = ff.av_packet_alloc();
    if (!packet) {
      failed_ = "cannot encode: out of memory";
      return false;
    }
    bool ok = true;
    for (;;) {
      const int r = ff.avcodec_receive_packet(codec_, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
      if (!check(r, "the encoder failed")) {
        ok = false;
        break;
      }
      // Each frame lasts until the next recorded pass, or one tick at
      // --rate; the muxer is told so, as encoders leave the duration unset.
      const int64_t end =
          packet->pts +
          (settings_.rate ? 1 : static_cast<int64_t>(settings_.every) * kTicksPerPass);
      const int64_t pts = ff.av_rescale_q(packet->pts, codec_->time_base, stream_->time_base);
      packet->duration = ff.av_rescale_q(end, codec_->time_base, stream_->time_base) - pts;
      packet->dts = ff.av_rescale_q(packet->dts, codec_->time_base, stream_->time_base);
      packet->pts = pts;
      packet->stream_index = stream_->index;
      if (!check(ff.av_interleaved_write_frame(mux_, packet), "cannot write it")) {
        ok = false;
        break;
      }
    }
    ff.av_packet_free(&packet);
    return ok;
  }

  // False, with the reason kept, when `r` is an error.
  bool check(int r, const char* what) {
    if (r >= 0) return true;
    if (io_.error) return fail_write();
    failed_ = std::string(what) + ": " + av_message(r);
    return false;
  }

  bool fail_write() {
    failed_ = std::string("cannot write it: ") + std::strerror(io_.error);
    return false;
  }

  void close_codec() {
    if (own_read_fd_) platform::close_descriptor(io_.read_fd);
    own_read_fd_ = false;
    io_.read_fd = -1;
    // A writer refused before FFmpeg was loaded has nothing of it to free.
    if (codec_) ff.avcodec_free_context(&codec_);
    pictures_.reset();
    if (mux_) {
      free_io(mux_->pb);
      ff.avformat_free_context(mux_);
      mux_ = nullptr;
    }
  }

  void close() {
    close_codec();
    out_.abandon();
  }

  std::string value_;
  VideoSettings settings_;
  const VideoFormat* format_ = nullptr;
  int block_ = 1;
  OutputFile out_;
  FileIo io_;
  bool own_read_fd_ = false;
  AVFormatContext* mux_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  std::shared_ptr<AVBufferPool> pictures_;
  uint64_t frames_ = 0;
  uint64_t next_frame_ = 1;  // at --rate: the frame the next pass may be
  std::string failed_;
};

std::string video_file_path(const std::string& value) {
  std::string path;
  format_for(value, path);
  return path;
}

VideoWriter::VideoWriter(const std::string& value, const VideoSettings& settings)
    : encoder_(std::make_unique<VideoEncoder>(value, settings)) {}
VideoWriter::~VideoWriter() = default;
bool VideoWriter::open(std::string& error) { return encoder_->open(error); }
bool VideoWriter::add(uint64_t pass, const FrameView& frame, std::string& error) {
  return encoder_->add(pass, frame, error);
}
bool VideoWriter::finish(std::string& error) { return encoder_->finish(error); }

}  // namespace flyover
