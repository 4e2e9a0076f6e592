#include "host/image/gif/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/crc32/crc32.h"
#include "host/run/trace.h"
#include "machine/machine.h"
#include "tests/host/image_files.h"

namespace flyover {
namespace {

using test::Gif;
using test::ScratchDir;
using test::slurp;

std::vector<int> delays(GifFileType* gif) {
  std::vector<int> out;
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb;
    out.push_back(DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK ? gcb.DelayTime : -1);
  }
  return out;
}

// Hundredths of a second that `passes` passes take at 70.086 a second, rounded.
long centiseconds(uint64_t passes) {
  return std::lround(static_cast<double>(passes) * 100.0 / 70.086);
}

bool loops_forever(GifFileType* gif) {
  if (gif->ImageCount == 0) return false;
  const SavedImage& first = gif->SavedImages[0];
  for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& app = first.ExtensionBlocks[i];
    const ExtensionBlock& sub = first.ExtensionBlocks[i + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.ByteCount == 3 && sub.Bytes[0] == 1 &&
        sub.Bytes[1] == 0 && sub.Bytes[2] == 0)
      return true;
  }
  return false;
}

// Small distinct frames: frame k is filled with index k + 1.
struct Frames {
  static constexpr int kW = 4, kH = 3;
  uint8_t table[768];
  std::vector<std::vector<uint8_t>> pixels;
  Frames() {
    for (int i = 0; i < 768; ++i) table[i] = static_cast<uint8_t>((i * 7) % 64);
  }
  FrameView make(int fill) {
    pixels.emplace_back(kW * kH, static_cast<uint8_t>(fill));
    return {pixels.back().data(), kW, kH, table};
  }
};

// Writes `count` distinct frames `every` passes apart; returns the delays.
std::vector<int> delays_for(const ScratchDir& dir, uint64_t every, int count) {
  const std::string path = dir / "t.gif";
  Frames frames;
  GifWriter gif;
  std::string error;
  EXPECT_TRUE(gif.open(path, Frames::kW, Frames::kH, 1, every, error)) << error;
  for (int k = 0; k < count; ++k) EXPECT_TRUE(gif.add_frame(frames.make(k + 1), error)) << error;
  EXPECT_TRUE(gif.finish(error)) << error;
  Gif read = slurp(path);
  EXPECT_TRUE(read);
  return read ? delays(read.get()) : std::vector<int>{};
}

// For every spacing and length: no delay under 2, and the animation's start
// times never drift from the display's pace. From 2 passes a frame on
// (2.85/100 s) every frame is kept and begins exactly when its pass would,
// rounded.
TEST(GifWriter, DelaysKeepTheDisplaysPaceWithoutDrift) {
  ScratchDir dir;
  for (uint64_t every : {1u, 2u, 3u, 7u, 10u}) {
    for (int count = 1; count <= 24; ++count) {
      SCOPED_TRACE("every " + std::to_string(every) + ", " + std::to_string(count) + " frames");
      const std::vector<int> d = delays_for(dir, every, count);
      ASSERT_FALSE(d.empty());
      long total = 0;
      for (int delay : d) {
        EXPECT_GE(delay, 2);
        total += delay;
      }
      if (count * every > 1) {
        EXPECT_EQ(total, centiseconds(count * every));
      }
      if (every == 1) {
        // About every other frame goes; never more than needed for 2/100 s.
        for (int delay : d) EXPECT_LE(delay, 3);
      } else {
        ASSERT_EQ(d.size(), static_cast<size_t>(count));
        long start = 0;
        for (int k = 0; k < count; ++k) {
          EXPECT_EQ(start, centiseconds(k * every)) << "frame " << k;
          start += d[k];
        }
      }
    }
  }
}

// A run of 3000 passes lasts 42.80 s at 70.086 Hz (42.86 s at 70), whatever
// the spacing: every other pass dropped, or a frame a second (there the last
// frame is pass 2940, so the animation lasts 41.95 s, not 42.00).
TEST(GifWriter, ARunOf3000PassesKeepsThePace) {
  ScratchDir dir;
  const struct {
    uint64_t every;
    long hundredths;
  } cases[] = {{1, 4280}, {3, 4280}, {70, 4195}};
  for (const auto& c : cases) {
    long total = 0;
    for (int d : delays_for(dir, c.every, static_cast<int>(3000 / c.every))) total += d;
    EXPECT_EQ(total, c.hundredths) << "every " << c.every;
  }
}

TEST(GifWriter, RepeatedFramesLengthenTheOneBefore) {
  ScratchDir dir;
  const std::string path = dir / "still.gif";
  Frames frames;
  GifWriter gif;
  std::string error;
  // 7 passes a frame is 9.99/100 s.
  ASSERT_TRUE(gif.open(path, Frames::kW, Frames::kH, 1, 7, error)) << error;
  for (int fill : {5, 5, 5, 6, 7, 7}) ASSERT_TRUE(gif.add_frame(frames.make(fill), error)) << error;
  ASSERT_TRUE(gif.finish(error)) << error;
  EXPECT_EQ(gif.frames_added(), 6u);
  EXPECT_EQ(gif.images_written(), 3u);
  Gif read = slurp(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(delays(read.get()), (std::vector<int>{30, 10, 20}));
  ASSERT_EQ(read->ImageCount, 3);
  EXPECT_EQ(read->SavedImages[0].RasterBits[0], 5);
  EXPECT_EQ(read->SavedImages[1].RasterBits[0], 6);
  EXPECT_EQ(read->SavedImages[2].RasterBits[0], 7);
}

TEST(GifWriter, AChangedColourTableTravelsWithItsImage) {
  ScratchDir dir;
  const std::string path = dir / "colours.gif";
  Frames frames;
  GifWriter gif;
  std::string error;
  ASSERT_TRUE(gif.open(path, Frames::kW, Frames::kH, 1, 7, error)) << error;
  ASSERT_TRUE(gif.add_frame(frames.make(1), error));
  // Same pixels, other colours: a different picture, not a repeat.
  uint8_t other[768];
  std::memcpy(other, frames.table, sizeof other);
  other[3] = 63;  // entry 1 red
  ASSERT_TRUE(gif.add_frame({frames.pixels.back().data(), Frames::kW, Frames::kH, other}, error));
  ASSERT_TRUE(gif.finish(error)) << error;
  Gif read = slurp(path);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->ImageCount, 2);
  ASSERT_NE(read->SColorMap, nullptr);
  EXPECT_EQ(read->SColorMap->Colors[1].Red, test::expected_level(frames.table[3]));
  EXPECT_EQ(read->SavedImages[0].ImageDesc.ColorMap, nullptr);
  ASSERT_NE(read->SavedImages[1].ImageDesc.ColorMap, nullptr);
  EXPECT_EQ(read->SavedImages[1].ImageDesc.ColorMap->Colors[1].Red, 255);
}

TEST(GifWriter, NoFrameIsAnErrorAndLeavesNoFile) {
  ScratchDir dir;
  const std::string path = dir / "empty.gif";
  GifWriter gif;
  std::string error;
  ASSERT_TRUE(gif.open(path, 4, 3, 1, 1, error)) << error;
  EXPECT_FALSE(gif.finish(error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// A real flight recorded every 3 passes: one looping image a frame, the exact
// palette, and pixels that are the display memory the trace checksums.
TEST(GifWriter, AFlightReadsBackAsTheTraceChecksumsIt) {
  ScratchDir dir;
  const std::string path = dir / "flight.gif";
  constexpr uint64_t kEvery = 3, kPasses = 60;
  GifWriter gif;
  std::string error;
  ASSERT_TRUE(gif.open(path, kScreenW, kScreenH, 1, kEvery, error)) << error;
  std::vector<std::string> crcs;
  std::vector<uint8_t> table;
  test::fly(kPasses, [&](uint64_t pass) {
    if (pass % kEvery) return;
    crcs.push_back(test::crc_field(pass_line(pass)));
    table.assign(colour_table, colour_table + 768);
    EXPECT_TRUE(gif.add_frame({display_memory, kScreenW, kScreenH, colour_table}, error)) << error;
  });
  ASSERT_TRUE(gif.finish(error)) << error;

  Gif read = slurp(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->SWidth, 320);
  EXPECT_EQ(read->SHeight, 200);
  EXPECT_TRUE(loops_forever(read.get()));
  ASSERT_EQ(read->ImageCount, static_cast<int>(kPasses / kEvery));
  // 3 passes are 4.28/100 s: delays 4 and 5 that add up to the real length.
  long total = 0;
  for (int d : delays(read.get())) {
    EXPECT_TRUE(d == 4 || d == 5) << d;
    total += d;
  }
  EXPECT_EQ(total, centiseconds(kPasses));

  ASSERT_NE(read->SColorMap, nullptr);
  ASSERT_EQ(read->SColorMap->ColorCount, 256);
  for (int i = 0; i < 256; ++i) {
    const GifColorType& c = read->SColorMap->Colors[i];
    EXPECT_EQ(c.Red, test::expected_level(table[i * 3])) << "entry " << i;
    EXPECT_EQ(c.Green, test::expected_level(table[i * 3 + 1])) << "entry " << i;
    EXPECT_EQ(c.Blue, test::expected_level(table[i * 3 + 2])) << "entry " << i;
  }
  for (int i = 0; i < read->ImageCount; ++i) {
    const SavedImage& image = read->SavedImages[i];
    ASSERT_EQ(image.ImageDesc.Width * image.ImageDesc.Height, kScreenBytes);
    EXPECT_EQ(test::hex32(flyover_crc32(0, image.RasterBits, kScreenBytes)), crcs[i])
        << "image " << i;
  }
}

TEST(GifWriter, ScaledFramesAreBlocks) {
  ScratchDir dir;
  const std::string path = dir / "scaled.gif";
  Frames frames;
  uint8_t pixels[Frames::kW * Frames::kH];
  for (int i = 0; i < Frames::kW * Frames::kH; ++i) pixels[i] = static_cast<uint8_t>(i);
  GifWriter gif;
  std::string error;
  ASSERT_TRUE(gif.open(path, Frames::kW, Frames::kH, 3, 7, error)) << error;
  ASSERT_TRUE(gif.add_frame({pixels, Frames::kW, Frames::kH, frames.table}, error));
  ASSERT_TRUE(gif.finish(error)) << error;
  Gif read = slurp(path);
  ASSERT_TRUE(read);
  // Scale 3: blocks 3 wide and 4 tall.
  ASSERT_EQ(read->SWidth, Frames::kW * 3);
  ASSERT_EQ(read->SHeight, Frames::kH * 4);
  ASSERT_EQ(read->ImageCount, 1);
  const uint8_t* got = read->SavedImages[0].RasterBits;
  for (int y = 0; y < read->SHeight; ++y)
    for (int x = 0; x < read->SWidth; ++x)
      ASSERT_EQ(got[y * read->SWidth + x], pixels[(y / 4) * Frames::kW + x / 3])
          << "at " << x << "," << y;
}

// The same frames give the same file whether the images are encoded at once
// or on workers: repeats, frames replaced under 2/100 s, a short last image,
// delays split past the longest one, colour tables that change.
TEST(GifWriter, WorkersWriteTheSameBytes) {
  struct Case {
    uint64_t every;
    std::vector<int> fills;  // a fill above 100 also changes the colour table
  };
  const Case cases[] = {
      {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {1, {1, 1, 2, 2, 2, 3, 4, 4, 5}}, {3, {1, 2, 102, 3, 3, 104, 5}},
      {7, {5, 5, 5, 6, 7, 7}},          {50000, {1, 2, 2, 3}},
  };
  auto write = [](const std::string& path, const Case& c, int scale, EncodePool* pool) {
    Frames frames;
    uint8_t other[768];
    for (int i = 0; i < 768; ++i) other[i] = static_cast<uint8_t>((i * 5) % 64);
    GifWriter gif;
    gif.encode_on(pool);
    std::string error;
    EXPECT_TRUE(gif.open(path, Frames::kW, Frames::kH, scale, c.every, error)) << error;
    for (int fill : c.fills) {
      FrameView f = frames.make(fill % 100);
      if (fill > 100) f.colour_table = other;
      EXPECT_TRUE(gif.add_frame(f, error)) << error;
    }
    EXPECT_TRUE(gif.finish(error)) << error;
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    for (int scale : {1, 3}) {
      SCOPED_TRACE("every " + std::to_string(c.every) + ", scale " + std::to_string(scale));
      write(dir / "at-once.gif", c, scale, nullptr);
      const std::string expected = test::slurp_bytes(dir / "at-once.gif");
      ASSERT_GT(expected.size(), 800u);
      for (unsigned jobs : {1u, 2u, 5u}) {
        EncodePool pool(jobs, 1);
        write(dir / "pool.gif", c, scale, &pool);
        EXPECT_EQ(test::slurp_bytes(dir / "pool.gif"), expected) << jobs << " jobs";
      }
    }
  }
}

}  // namespace
}  // namespace flyover
