// --video: the picture conversion on its own, then the files the tool writes
// as ffprobe and ffmpeg read them back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/image/colour.h"
#include "host/image/video_picture.h"
#include "tests/host/image_files.h"

namespace flyover {
namespace {

using test::Ran;
using test::ScratchDir;
using test::sh;
namespace fs = std::filesystem;

TEST(VideoPicture, Bt709LimitedRangeOfThePrimaries) {
  const struct {
    uint8_t r, g, b;
    YCbCr want;
  } cases[] = {
      {0, 0, 0, {16, 128, 128}},   {255, 255, 255, {235, 128, 128}},
      {255, 0, 0, {63, 102, 240}}, {0, 255, 0, {173, 42, 26}},
      {0, 0, 255, {32, 240, 118}}, {128, 128, 128, {126, 128, 128}},
  };
  for (const auto& c : cases) {
    const YCbCr got = bt709_limited(c.r, c.g, c.b);
    EXPECT_EQ(got.y, c.want.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(got.cb, c.want.cb) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(got.cr, c.want.cr) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// A 5 x 3 frame of distinct indices, its colour table a different colour
// for each, so that a sample taken from the wrong pixel shows.
struct SmallFrame {
  std::vector<uint8_t> pixels, table = std::vector<uint8_t>(768);
  SmallFrame() {
    for (int i = 0; i < 15; ++i) pixels.push_back(static_cast<uint8_t>(17 * i + 3));
    for (int i = 0; i < 768; ++i) table[i] = static_cast<uint8_t>((i * 29 + i / 3) % 64);
  }
  FrameView view() const { return {pixels.data(), 5, 3, table.data()}; }
  const uint8_t* rgb6(int x, int y) const { return &table[3 * pixels[y * 5 + x]]; }
};

TEST(VideoPicture, EachPixelBecomesASquareBlockInEveryPlane) {
  const SmallFrame f;
  for (int block : {2, 4}) {
    SCOPED_TRACE(block);
    const int w = 5 * block, h = 3 * block, cw = w / 2, ch = h / 2;
    // Rows padded past their width, as encoders lay out their planes.
    const int ys = w + 7, cs = cw + 5;
    std::vector<uint8_t> y(static_cast<size_t>(ys) * h, 0xEE),
        cb(static_cast<size_t>(cs) * ch, 0xEE), cr(static_cast<size_t>(cs) * ch, 0xEE);
    frame_to_yuv420(f.view(), {block, block}, {y.data(), ys}, {cb.data(), cs}, {cr.data(), cs});
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < ys; ++col) {
        if (col >= w) {
          ASSERT_EQ(y[row * ys + col], 0xEE) << "padding written at " << col;
          continue;
        }
        const uint8_t* c = f.rgb6(col / block, row / block);
        ASSERT_EQ(y[row * ys + col],
                  bt709_limited(level_to_8bit(c[0]), level_to_8bit(c[1]), level_to_8bit(c[2])).y)
            << col << "," << row;
      }
    for (int row = 0; row < ch; ++row)
      for (int col = 0; col < cw; ++col) {
        const uint8_t* c = f.rgb6(col * 2 / block, row * 2 / block);
        const YCbCr v =
            bt709_limited(level_to_8bit(c[0]), level_to_8bit(c[1]), level_to_8bit(c[2]));
        ASSERT_EQ(cb[row * cs + col], v.cb) << col << "," << row;
        ASSERT_EQ(cr[row * cs + col], v.cr) << col << "," << row;
      }
  }
}

TEST(VideoPicture, LosslessFramesAreTheColoursInBgr0) {
  const SmallFrame f;
  const int block = 3, w = 15, h = 9, stride = w * 4 + 12;
  std::vector<uint8_t> out(static_cast<size_t>(stride) * h, 0xEE);
  frame_to_bgr0(f.view(), {block, block}, {out.data(), stride});
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const uint8_t* c = f.rgb6(col / block, row / block);
      const uint8_t* got = &out[row * stride + col * 4];
      ASSERT_EQ(got[0], level_to_8bit(c[2]));
      ASSERT_EQ(got[1], level_to_8bit(c[1]));
      ASSERT_EQ(got[2], level_to_8bit(c[0]));
      ASSERT_EQ(got[3], 0);
    }
  EXPECT_EQ(out[w * 4], 0xEE);  // the row's padding left alone
}

const std::string kTool = FLYOVER_CAPTURE;

bool have_ffmpeg() { return sh(".", "command -v ffprobe && command -v ffmpeg").status == 0; }

#define NEED_FFMPEG() \
  if (!have_ffmpeg()) GTEST_SKIP() << "ffprobe and ffmpeg are needed (Debian package ffmpeg)"

// The video stream's properties as ffprobe names them.
std::map<std::string, std::string> probe_stream(const fs::path& dir, const std::string& file) {
  const Ran r = sh(dir, "ffprobe -v error -select_streams v:0 -show_entries "
                        "stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio,"
                        "pix_fmt,color_range,color_space,color_transfer,color_primaries,time_base,"
                        "profile,duration_ts,r_frame_rate -of default=nw=1 '" +
                            file + "'");
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < r.out.size()) {
    const size_t end = r.out.find('\n', at);
    const std::string line = r.out.substr(at, end - at);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    at = end == std::string::npos ? r.out.size() : end + 1;
  }
  return out;
}

// Every decoded frame's timestamp, in the stream's time base.
std::vector<int64_t> probe_pts(const fs::path& dir, const std::string& file) {
  const Ran r = sh(
      dir, "ffprobe -v error -select_streams v:0 -show_entries frame=pts -of json '" + file + "'");
  std::vector<int64_t> pts;
  const std::string key = "\"pts\": ";
  for (size_t at = r.out.find(key); at != std::string::npos; at = r.out.find(key, at + 1))
    pts.push_back(std::strtoll(r.out.c_str() + at + key.size(), nullptr, 10));
  return pts;
}

// How long the file plays, in seconds, from its start (0) to its last frame's end.
double probe_length(const fs::path& dir, const std::string& file) {
  const Ran r =
      sh(dir, "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'");
  return std::atof(r.out.c_str());
}

std::vector<uint8_t> bytes_of(const std::string& path) {
  const std::string s = test::slurp_bytes(path);
  return {s.begin(), s.end()};
}

// The decoded frames as RGB, 8 bits a component, one after another.
std::vector<uint8_t> decode_rgb(const fs::path& dir, const std::string& file) {
  // Full-resolution chroma and BT.709 limited range, as the file is tagged.
  const Ran r = sh(dir, "ffmpeg -v error -y -i '" + file +
                            "' -vf 'scale=in_color_matrix=bt709:in_range=tv:"
                            "flags=accurate_rnd+full_chroma_int+neighbor' -f rawvideo "
                            "-pix_fmt rgb24 decoded.rgb");
  EXPECT_EQ(r.status, 0) << r.err;
  return bytes_of((dir / "decoded.rgb").string());
}

// The PNG of a pass as RGB, each pixel `block` wide and `tall` high.
std::vector<uint8_t> png_rgb(const std::string& path, int block, int tall) {
  const test::DecodedPng png = test::read_png(path);
  EXPECT_TRUE(png.ok) << path;
  std::vector<uint8_t> out;
  if (!png.ok) return out;
  for (uint32_t y = 0; y < png.height * tall; ++y)
    for (uint32_t x = 0; x < png.width * block; ++x) {
      const png_color c = png.palette[png.pixels[(y / tall) * png.width + x / block]];
      out.insert(out.end(), {c.red, c.green, c.blue});
    }
  return out;
}

double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

std::string png_name(const fs::path& dir, uint64_t pass) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(pass));
  return (dir / name).string();
}

// Each container as ffprobe sees it, its frames on the pass clock, and its
// pictures against the PNGs of the same passes: exact in .mkv, close in the
// lossy ones. The trace is the one the run prints without recording. At
// --rate frame k (from 1) is at k / rate s and holds pass
// floor(k * 70.086 / rate), the one the display showed then.
struct VideoCase {
  const char* file;
  const char* args;
  uint64_t frames, every;
  int block;
  std::map<std::string, std::string> stream;
  int tall = 0;  // the block's height where it is not `block` (--square)
  int rate = 0;  // --rate; 0: every recorded pass at its own time
};
const VideoCase kVideoCases[] = {
    {"a.mp4",
     "",
     140,
     1,
     4,
     {{"codec_name", "h264"},
      {"width", "1280"},
      {"height", "800"},
      {"sample_aspect_ratio", "5:6"},
      {"display_aspect_ratio", "4:3"},
      {"pix_fmt", "yuv420p"},
      {"color_range", "tv"},
      {"color_space", "bt709"},
      {"color_transfer", "bt709"},
      {"color_primaries", "bt709"},
      {"time_base", "1/70086"}}},
    {"a.mp4",
     "--scale 2",
     210,
     3,
     2,
     {{"width", "640"}, {"height", "400"}, {"display_aspect_ratio", "4:3"}}},
    {"a.mp4", "", 280, 70, 4, {{"display_aspect_ratio", "4:3"}}},
    {"a.webm",
     "",
     140,
     1,
     4,
     {{"codec_name", "vp9"},
      {"profile", "Profile 0"},
      {"width", "1280"},
      {"height", "800"},
      // WebM stores the display width in whole pixels: 1280 * 5/6 rounded.
      {"display_aspect_ratio", "1067:800"},
      {"pix_fmt", "yuv420p"},
      {"color_range", "tv"},
      {"color_space", "bt709"},
      {"color_transfer", "bt709"},
      {"color_primaries", "bt709"}}},
    {"a.webm",
     "--scale 6",
     210,
     70,
     6,
     {{"width", "1920"}, {"height", "1200"}, {"display_aspect_ratio", "4:3"}}},
    {"a.webm", "", 210, 3, 4, {{"codec_name", "vp9"}}},
    {"a.mkv",
     "",
     210,
     1,
     1,
     {{"codec_name", "ffv1"},
      {"width", "320"},
      {"height", "200"},
      {"sample_aspect_ratio", "5:6"},
      {"display_aspect_ratio", "4:3"},
      {"pix_fmt", "bgr0"},
      {"color_range", "pc"},
      {"color_space", "gbr"},
      {"color_transfer", "bt709"},
      {"color_primaries", "bt709"}}},
    {"a.mkv",
     "--scale 2 --jobs 3",
     210,
     3,
     2,
     {{"width", "640"}, {"height", "400"}, {"display_aspect_ratio", "4:3"}}},
    {"a.mkv", "--jobs 1", 280, 70, 1, {{"display_aspect_ratio", "4:3"}}},
    // Square pixels, 5 x 6 samples each, for sites that ignore the aspect.
    {"a.mp4",
     "--square",
     140,
     35,
     5,
     {{"width", "1600"},
      {"height", "1200"},
      {"sample_aspect_ratio", "1:1"},
      {"display_aspect_ratio", "4:3"},
      {"pix_fmt", "yuv420p"}},
     6},
    {"a.webm",
     "--square",
     140,
     35,
     5,
     {{"width", "1600"},
      {"height", "1200"},
      {"sample_aspect_ratio", "1:1"},
      {"display_aspect_ratio", "4:3"}},
     6},
    {"a.mkv",
     "--square",
     70,
     7,
     5,
     {{"width", "1600"},
      {"height", "1200"},
      {"sample_aspect_ratio", "1:1"},
      {"display_aspect_ratio", "4:3"},
      {"pix_fmt", "bgr0"}},
     6},
    // Constant rates that drop passes.
    {"a.mkv", "--rate 60", 140, 1, 1, {{"r_frame_rate", "60/1"}, {"width", "320"}}, 0, 60},
    {"a.mp4",
     "--rate 60",
     70,
     1,
     4,
     {{"r_frame_rate", "60/1"}, {"sample_aspect_ratio", "5:6"}, {"display_aspect_ratio", "4:3"}},
     0,
     60},
    {"a.webm",
     "--rate 50 --square",
     35,
     1,
     5,
     {{"r_frame_rate", "50/1"}, {"width", "1600"}, {"sample_aspect_ratio", "1:1"}},
     6,
     50},
    {"a.mkv",
     "--rate 30 --square --jobs 2",
     35,
     1,
     5,
     {{"r_frame_rate", "30/1"}, {"width", "1600"}, {"height", "1200"}},
     6,
     30},
};

void PrintTo(const VideoCase& c, std::ostream* os) {
  *os << c.file << (c.rate ? "" : " --every " + std::to_string(c.every)) << " " << c.args;
}

class VideoFile : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoFile, HoldsThePassesOnThePassClock) {
  NEED_FFMPEG();
  const VideoCase& c = GetParam();
  const Ran plain = sh(".", kTool + " --trace --frames " + std::to_string(c.frames));
  ASSERT_EQ(plain.status, 0);
  const std::string args = "--frames " + std::to_string(c.frames) +
                           (c.rate ? "" : " --every " + std::to_string(c.every)) + " " + c.args;
  SCOPED_TRACE(std::string(c.file) + " " + args);
  ScratchDir dir;
  const Ran r = sh(dir.path, kTool + " --trace " + args + " --video " + c.file);
  ASSERT_EQ(r.status, 0) << r.err;
  // The same passes at 320 x 200, to hold the video's pictures against.
  ASSERT_EQ(sh(dir.path, kTool + " --frames " + std::to_string(c.frames) + " --every " +
                             std::to_string(c.every) + " --png png")
                .status,
            0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<long>(c.frames) + 1);

  const auto stream = probe_stream(dir.path, c.file);
  for (const auto& [key, value] : c.stream)
    EXPECT_EQ(stream.count(key) ? stream.at(key) : "?", value) << key;

  // At --rate the frames are those before the last pass's end, (frames + 1) / 70.086 s.
  const uint64_t rate = static_cast<uint64_t>(c.rate);
  const uint64_t count = rate ? ((c.frames + 1) * 1000 * rate - 1) / 70086 : c.frames / c.every;
  const auto pass_of = [&](uint64_t j) {
    return rate ? (j + 1) * 70086 / (1000 * rate) : (j + 1) * c.every;
  };
  // A frame's time in seconds from pts, in the stream's time base.
  const std::string tb = stream.count("time_base") ? stream.at("time_base") : "1/1";
  const double tick = std::atof(tb.c_str()) / std::atof(tb.c_str() + tb.find('/') + 1);
  const std::vector<int64_t> pts = probe_pts(dir.path, c.file);
  ASSERT_EQ(pts.size(), count);
  const bool mp4 = fs::path(c.file).extension() == ".mp4";
  for (uint64_t j = 0; j < count; ++j) {
    const double want = rate ? double(j + 1) / double(rate) : double(pass_of(j)) / 70.086;
    if (mp4 && !rate)  // on the 1/70086 s clock every pass is a whole 1000 ticks
      EXPECT_EQ(pts[j], static_cast<int64_t>(pass_of(j) * 1000)) << "frame " << j;
    else if (mp4)  // a clock of whole ticks a frame
      EXPECT_NEAR(double(pts[j]) * tick, want, 1e-9) << "frame " << j;
    else  // milliseconds, each time rounded on its own
      EXPECT_LE(std::abs(double(pts[j]) - want * 1000.0), 0.5) << "frame " << j;
  }
  // The last frame lasts its passes (or 1 / rate s) too, and the stream
  // holds every one.
  const double end = rate ? double(count + 1) / double(rate)
                          : double(c.frames - c.frames % c.every + c.every) / 70.086;
  EXPECT_NEAR(probe_length(dir.path, c.file), end, mp4 ? 1e-6 : 0.0005);
  if (mp4 && !rate) {
    EXPECT_EQ(stream.at("duration_ts"), std::to_string(count * c.every * 1000));
  } else if (mp4) {
    EXPECT_NEAR(std::atof(stream.at("duration_ts").c_str()) * tick, double(count) / double(rate),
                1e-9);
  }

  const int tall = c.tall ? c.tall : c.block;
  const std::vector<uint8_t> decoded = decode_rgb(dir.path, c.file);
  const size_t frame_bytes = size_t(320) * 200 * 3 * c.block * tall;
  ASSERT_EQ(decoded.size(), frame_bytes * count);
  double worst = 99;
  for (uint64_t j = 0; j < count; ++j) {
    const std::vector<uint8_t> want =
        png_rgb(png_name(dir.path / "png", pass_of(j)), c.block, tall);
    ASSERT_EQ(want.size(), frame_bytes);
    const uint8_t* got = decoded.data() + j * frame_bytes;
    if (fs::path(c.file).extension() == ".mkv")
      ASSERT_TRUE(std::equal(want.begin(), want.end(), got)) << "frame " << j;
    else
      worst = std::min(worst, psnr(want.data(), got, frame_bytes));
  }
  EXPECT_GE(worst, 40.0);
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoFile, testing::ValuesIn(kVideoCases),
                         [](const testing::TestParamInfo<VideoCase>& param) {
                           const VideoCase& c = param.param;
                           std::string name = fs::path(c.file).extension().string().substr(1);
                           name += "_every" + std::to_string(c.every);
                           name += "_block" + std::to_string(c.block);
                           if (c.tall) name += "x" + std::to_string(c.tall);
                           if (c.rate) name += "_rate" + std::to_string(c.rate);
                           return name;
                         });

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// Names and sizes of everything in `dir`, hidden files included.
std::string listing(const fs::path& dir) {
  std::string out;
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(e.path(), dir).string();
    if (e.is_regular_file()) name.append(1, '=').append(std::to_string(e.file_size()));
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) out += n + " ";
  return out;
}

// A video that cannot be made as asked is one message, status 2 when it is
// refused before the run and 1 when it fails during it, and leaves the
// directory as it was: no file, no temporary, an old file of the same name
// untouched. Each case runs in a scratch directory `{d}` holding `old.mp4`
// and `old.mkv`; `{run}` is the tool with the case's arguments. The message
// begins with `message` and holds `holds`.
TEST(Video, FailuresLeaveNothingBehind) {
  NEED_FFMPEG();
  const char* const kFileTooBig = "trap '' XFSZ; ulimit -f 400; exec {run}";  // 200 KiB
  // FFmpeg's libraries missing or wrong (tests/host/capture/no_ffmpeg.c).
  // gcc's shared sanitizer runtime would otherwise refuse to come after it.
  const std::string preload = std::string("export LD_PRELOAD=") + FLYOVER_NO_FFMPEG +
                              " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                              "verify_asan_link_order=0; ";
  const std::string no_ffmpeg = preload + "FLYOVER_MISSING=libav exec {run}";
  const std::string no_avformat = preload + "FLYOVER_MISSING=libavformat exec {run}";
  const std::string hollow_avformat = preload + "FLYOVER_HOLLOW=libavformat exec {run}";
  const char* const kInstall = "; FFmpeg's libraries write the videos: apt-get install libavcodec";
  constexpr int kRefused = 2, kFailed = 1;
  const struct {
    const char* args;
    const char* message;
    std::string shell = "exec {run}";
    int status = kRefused;
    std::string holds = "";
  } cases[] = {
      {"--video a.avi", "--video a.avi: the name must end in .mp4 (H.264), .webm (VP9) or .mkv"},
      {"--video mp4", "--video mp4: the name must end in"},
      {"--video /dev/stdout", "--video /dev/stdout: the name must end in"},
      {"--video old.mp4 --scale 3", "--video old.mp4: --scale 3 is odd"},
      {"--video old.mp4 --frames 0", "--video old.mp4: no frame to record"},
      {"--video old.mkv --frames 20 --every 21", "--video old.mkv: no frame to record"},
      {"--video {d}", "--video {d}: is a directory"},
      {"--video missing/a.webm", "--video missing/a.webm: its directory missing does not exist"},
      {"--video mkv:/dev/full", "--video mkv:/dev/full: cannot write it: No space left on device",
       "exec {run}", kFailed},
      // MP4 goes back to finish the file: not in a pipe, nor where every
      // write is appended.
      {"--video mp4:/dev/stdout", "--video mp4:/dev/stdout: cannot seek in it",
       "s=$( ( ( {run}; echo $? >&3 ) | cat >/dev/null ) 3>&1 ); exit $s"},
      {"--video mp4:/dev/stdout", "--video mp4:/dev/stdout: cannot seek in it",
       "exec {run} >>old.mp4"},
      {"--video pipe.mp4", "--video pipe.mp4: cannot seek in it",
       "mkfifo pipe.mp4 && { cat pipe.mp4 >/dev/null & } && {run}; s=$?; wait; rm pipe.mp4; exit "
       "$s"},
      // Failing part-way: the partial file goes, the old one stays.
      {"--video old.mp4 --frames 400", "--video old.mp4: cannot write it: File too large",
       kFileTooBig, kFailed},
      {"--video old.mkv --frames 400", "--video old.mkv: cannot write it: File too large",
       kFileTooBig, kFailed},
      {"--video mkv:/dev/stdout --frames 1000000",
       "--video mkv:/dev/stdout: cannot write it: Broken pipe",
       "s=$( ( ( {run}; echo $? >&3 ) | head -c 1000 >/dev/null ) 3>&1 ); exit $s", kFailed},
      // The libraries are opened for a video alone, and their absence is
      // a refusal that names what is missing and what to install.
      {"--video old.mkv", "--video old.mkv: libavutil.so.", no_ffmpeg, kRefused,
       std::string(": cannot open shared object file: No such file or directory") + kInstall},
      {"--video mp4:/dev/stdout", "--video mp4:/dev/stdout: libavformat.so.", no_avformat, kRefused,
       kInstall},
      {"--video old.mp4", "--video old.mp4: libavformat.so.", hollow_avformat, kRefused,
       std::string(" has no avformat_alloc_output_context2") + kInstall},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::ofstream(dir / "old.mp4") << "an old video\n";
    std::ofstream(dir / "old.mkv") << "another\n";
    const std::string before = listing(dir.path);
    const std::string args = replace_all(c.args, "{d}", dir.path.string());
    SCOPED_TRACE(args);
    const Ran r = sh(dir.path, replace_all(c.shell, "{run}", kTool + " " + args));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(
        r.err.rfind("flyover-capture: " + replace_all(c.message, "{d}", dir.path.string()), 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find(c.holds), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(listing(dir.path), before);
    EXPECT_EQ(test::slurp_bytes(dir / "old.mp4"), "an old video\n");
  }
}

// Ended by a signal part-way, the run leaves no temporary and the old file.
TEST(Video, AnInterruptedVideoLeavesNoTemporary) {
  NEED_FFMPEG();
  for (const char* sig : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    std::ofstream(dir / "a.mp4") << "an old video\n";
    const Ran r = sh(dir.path, std::string("timeout -s ") + sig + " 1 " + kTool +
                                   " --frames 100000000 --video a.mp4");
    EXPECT_EQ(r.status, 124) << r.err;  // timeout's status once it has sent the signal
    EXPECT_EQ(listing(dir.path), "a.mp4=13 ");
  }
}

// Where the name leads elsewhere the video goes there: through a link, into
// a pipe, and into the file the shell opened for standard output.
TEST(Video, LinksPipesAndDescriptorsAreWrittenThrough) {
  NEED_FFMPEG();
  const struct {
    const char* run;
    const char* file;  // where the video ends up
  } cases[] = {
      {"mkdir sub && ln -s sub/real.mp4 link.mp4 && {tool} --video link.mp4", "sub/real.mp4"},
      {"{tool} --video mp4:/dev/stdout >out.mp4", "out.mp4"},
      {"{tool} --video mkv:/dev/stdout | cat >out.mkv", "out.mkv"},
      {"mkfifo pipe.webm && { timeout 60 cat pipe.webm >out.webm & } && "
       "{tool} --video pipe.webm; s=$?; wait; exit $s",
       "out.webm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    ScratchDir dir;
    const Ran r = sh(dir.path, replace_all(c.run, "{tool}", kTool + " --frames 35"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(probe_pts(dir.path, c.file).size(), 35u);
    for (const auto& e : fs::recursive_directory_iterator(dir.path))
      EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
  }
  ScratchDir dir;
  ASSERT_EQ(sh(dir.path, "mkdir sub && ln -s sub/real.mp4 link.mp4 && " + kTool +
                             " --frames 35 --video link.mp4")
                .status,
            0);
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.mp4"));
}

// --jobs is the encoder's thread count, up to where more stop recording
// faster; x264 records its settings in the stream itself. A .mp4 is the
// same file for the same threads, so any --jobs from the bound up gives one.
TEST(Video, JobsAreTheEncodersThreads) {
  NEED_FFMPEG();
  const struct {
    const char* jobs;
    const char* threads;
  } cases[] = {{"1", "1"}, {"3", "3"}, {"12", "12"}, {"16", "12"}};
  std::map<std::string, std::string> files;
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_EQ(sh(dir.path, kTool + " --frames 10 --jobs " + c.jobs + " --video a.mp4").status, 0);
    const std::string bytes = test::slurp_bytes(dir / "a.mp4");
    EXPECT_NE(bytes.find(std::string(" threads=") + c.threads + " "), std::string::npos) << c.jobs;
    files[c.jobs] = bytes;
  }
  EXPECT_TRUE(files["12"] == files["16"]);
}

// A flight recorded twice is one file twice, in every container, so videos
// can be compared and checked by their bytes as the trace is.
TEST(Video, OneFlightRecordedTwiceIsTheSameFile) {
  NEED_FFMPEG();
  for (const char* name : {"a.mp4", "a.webm", "a.mkv"}) {
    std::string bytes[2];
    for (auto& b : bytes) {
      ScratchDir dir;
      ASSERT_EQ(sh(dir.path, kTool + " --frames 6 --jobs 2 --video " + name).status, 0) << name;
      b = test::slurp_bytes(dir / name);
    }
    EXPECT_FALSE(bytes[0].empty()) << name;
    EXPECT_TRUE(bytes[0] == bytes[1]) << name;
  }
}

// The sanitizers' allocators keep what is freed for a while, so peaks
// measured under them say nothing about the tool's own.
#if defined(__SANITIZE_ADDRESS__)
#define FLYOVER_PLAIN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLYOVER_PLAIN_ALLOCATOR 0
#endif
#endif
#ifndef FLYOVER_PLAIN_ALLOCATOR
#define FLYOVER_PLAIN_ALLOCATOR 1
#endif

#if FLYOVER_PLAIN_ALLOCATOR
// The tool's peak resident memory in KiB for `args`, run in `dir`; -1 if it
// did not run or failed.
long peak_kib(const fs::path& dir, const std::string& args) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(dir.c_str()) == 0) {
      const std::string line = "exec " + kTool + " " + args + " 2>/dev/null";
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// More jobs make the pictures faster, not more of them: however many
// threads scale them, only a few wait for the encoder, and a picture's
// memory is used again rather than left to the heap. Lossless pictures at
// scale 4 are 4 MiB each, so eight jobs holding the pool's usual four
// pictures each would add over 100 MiB.
TEST(Video, PicturesInFlightDoNotGrowWithJobs) {
  NEED_FFMPEG();
  ScratchDir dir;
  const std::string run = "--frames 70 --scale 4 --video a.mkv --jobs ";
  const long one = peak_kib(dir.path, run + "1");
  const long eight = peak_kib(dir.path, run + "8");
  ASSERT_GT(one, 0);
  ASSERT_GT(eight, 0);
  EXPECT_LT(eight - one, 40 * 1024) << "1 job: " << one << " KiB, 8 jobs: " << eight << " KiB";
}
#endif

}  // namespace
}  // namespace flyover
