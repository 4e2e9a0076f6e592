#include "host/image/png/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <map>
#include <vector>

#include "host/crc32/crc32.h"
#include "host/run/trace.h"
#include "machine/machine.h"
#include "tests/host/image_files.h"

namespace flyover {
namespace {

using test::DecodedPng;
using test::read_png;
using test::ScratchDir;

// Frames of a real flight written at a few passes, with what the trace says
// of the same passes.
struct Recorded {
  std::string path;
  std::string trace;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> table;
};

std::vector<Recorded> record(const ScratchDir& dir, const std::vector<uint64_t>& passes,
                             int scale) {
  std::vector<Recorded> out;
  size_t next = 0;
  test::fly(passes.back(), [&](uint64_t pass) {
    if (next == passes.size() || pass != passes[next]) return;
    ++next;
    Recorded r;
    r.path = dir / ("frame-" + std::to_string(pass) + ".png");
    r.trace = pass_line(pass);
    r.pixels.assign(display_memory, display_memory + kScreenBytes);
    r.table.assign(colour_table, colour_table + 768);
    std::string error;
    EXPECT_TRUE(write_png(r.path, {display_memory, kScreenW, kScreenH, colour_table}, scale, error))
        << error;
    out.push_back(std::move(r));
  });
  return out;
}

TEST(PngWriter, FramesReadBackAsTheTraceChecksumsThem) {
  ScratchDir dir;
  const auto frames = record(dir, {1, 37, 120}, 1);
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& r : frames) {
    SCOPED_TRACE(r.trace);
    const DecodedPng png = read_png(r.path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.bit_depth, 8);

    ASSERT_EQ(png.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(png.palette[i].red, test::expected_level(r.table[i * 3])) << "entry " << i;
      EXPECT_EQ(png.palette[i].green, test::expected_level(r.table[i * 3 + 1])) << "entry " << i;
      EXPECT_EQ(png.palette[i].blue, test::expected_level(r.table[i * 3 + 2])) << "entry " << i;
    }

    // The decoded indices are the display memory the trace line checksums.
    ASSERT_EQ(png.pixels.size(), static_cast<size_t>(kScreenBytes));
    EXPECT_EQ(test::hex32(flyover_crc32(0, png.pixels.data(), png.pixels.size())),
              test::crc_field(r.trace));

    // 5:6 pixels: six per unit across for every five down.
    ASSERT_TRUE(png.has_phys);
    EXPECT_EQ(png.phys_x, 6u);
    EXPECT_EQ(png.phys_y, 5u);
    EXPECT_EQ(png.phys_unit, PNG_RESOLUTION_UNKNOWN);
  }
  // The flight moves: the three frames are not one picture written thrice.
  EXPECT_NE(frames[0].pixels, frames[1].pixels);
  EXPECT_NE(frames[1].pixels, frames[2].pixels);
}

TEST(PngWriter, PaletteLevelsSpreadSixBitsOverEight) {
  // A colour table holding every six-bit level, and a frame showing each entry.
  uint8_t table[768];
  for (int i = 0; i < 768; ++i) table[i] = static_cast<uint8_t>(i % 64);
  uint8_t pixels[16 * 16];
  for (int i = 0; i < 256; ++i) pixels[i] = static_cast<uint8_t>(i);
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(write_png(dir / "levels.png", {pixels, 16, 16, table}, 1, error)) << error;
  const DecodedPng png = read_png(dir / "levels.png");
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.palette.size(), 256u);
  EXPECT_EQ(png.palette[0].red, 0);
  EXPECT_EQ(png.palette[21].red, 255);   // entry 21's red is level 63
  EXPECT_EQ(png.palette[10].blue, 130);  // level 32
  for (int i = 0; i < 768; ++i) {
    const png_color& c = png.palette[i / 3];
    const int got = i % 3 == 0 ? c.red : i % 3 == 1 ? c.green : c.blue;
    EXPECT_EQ(got, test::expected_level(i % 64)) << "level " << i % 64;
  }
  EXPECT_EQ(png.pixels, std::vector<uint8_t>(pixels, pixels + 256));
}

// Every enlargement: image size, blocks that repeat one display pixel, and a
// pHYs that corrects what rounding the block height left over.
TEST(PngWriter, ScaledFramesAreBlocksWithTheRemainingAspectInPhys) {
  struct Case {
    int scale, block_w, block_h;
    png_uint_32 phys_x, phys_y;
  };
  // Block heights are scale * 6/5 rounded; pHYs x:y = 6*w : 5*h reduced.
  const Case cases[] = {{1, 1, 1, 6, 5}, {2, 2, 2, 6, 5},   {3, 3, 4, 9, 10},  {4, 4, 5, 24, 25},
                        {5, 5, 6, 1, 1}, {6, 6, 7, 36, 35}, {7, 7, 8, 21, 20}, {8, 8, 10, 24, 25}};
  ScratchDir dir;
  // One real frame, enlarged every way.
  std::vector<uint8_t> source, table;
  test::fly(5, [&](uint64_t) {
    source.assign(display_memory, display_memory + kScreenBytes);
    table.assign(colour_table, colour_table + 768);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale));
    const std::string path = dir / ("scale-" + std::to_string(c.scale));
    std::string error;
    ASSERT_TRUE(write_png(path, {source.data(), kScreenW, kScreenH, table.data()}, c.scale, error))
        << error;
    const DecodedPng png = read_png(path);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, static_cast<uint32_t>(320 * c.block_w));
    ASSERT_EQ(png.height, static_cast<uint32_t>(200 * c.block_h));
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_TRUE(png.has_phys);
    EXPECT_EQ(png.phys_x, c.phys_x);
    EXPECT_EQ(png.phys_y, c.phys_y);
    const PixelDensity d = png_density(c.scale);
    EXPECT_EQ(d.x, c.phys_x);
    EXPECT_EQ(d.y, c.phys_y);
    size_t wrong = 0;
    for (uint32_t y = 0; y < png.height; ++y)
      for (uint32_t x = 0; x < png.width; ++x)
        wrong +=
            png.pixels[y * png.width + x] != source[(y / c.block_h) * kScreenW + x / c.block_w];
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace flyover
