#include "host/image/icon.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "tests/host/programs.h"

namespace {

using flyover::colour_table;
using flyover::display_memory;
using flyover::kScreenW;

// Which display pixel lands where: the icon is the middle 240 x 200 of the
// picture (the picture's 5:6 pixels made square), sampled at cell centres.
TEST(Icon, SamplesTheMiddleSquareAtCellCentres) {
  struct Case {
    int size, x, y, sx, sy;
  };
  const Case cases[] = {
      {1, 0, 0, 160, 100},  // the centre
      {2, 0, 0, 100, 50},        {2, 1, 1, 220, 150},
      {200, 0, 0, 40, 0},  // the square's corners, one row per row
      {200, 199, 199, 279, 199}, {64, 63, 0, 278, 1},
  };
  for (const Case& c : cases) {
    std::memset(display_memory, 0, sizeof display_memory);
    std::memset(colour_table, 0, sizeof colour_table);
    display_memory[c.sy * kScreenW + c.sx] = 1;
    colour_table[3] = 63, colour_table[4] = 31, colour_table[5] = 1;
    const std::vector<uint32_t> icon = flyover::icon_from_display(c.size);
    ASSERT_EQ(icon.size(), static_cast<size_t>(c.size * c.size));
    int lit = 0;
    for (uint32_t p : icon) lit += p != 0xFF000000u;
    EXPECT_EQ(icon[static_cast<size_t>(c.y * c.size + c.x)], 0xFFFF7D04u)
        << "size " << c.size << " at " << c.x << "," << c.y;
    EXPECT_EQ(lit, 1) << "size " << c.size;
  }
}

int run_tool(const std::vector<std::string>& args) {
  std::string cmd = FLYOVER_ICON;
  for (const std::string& a : args) cmd += " '" + a + "'";
  return flyover::test::sh(".", cmd).status;
}

// The tool's file holds, pixel for pixel, the icon of the flight's first
// picture: the one the window gives itself.
TEST(IconTool, WritesTheFirstPictureAsRgbPng) {
  flyover::test::ScratchDir s;
  ASSERT_FALSE(s.path.empty());
  const std::string path = (s.path / "icon.png").string();
  ASSERT_EQ(run_tool({"48", path}), 0);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  EXPECT_EQ(image.width, 48u);
  EXPECT_EQ(image.height, 48u);
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLOR, PNG_FORMAT_FLAG_COLOR);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;

  flyover::draw_icon_frame();
  const std::vector<uint32_t> want = flyover::icon_from_display(48);
  std::set<uint32_t> colours;
  for (size_t i = 0; i < want.size(); ++i) {
    const uint32_t got =
        0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    ASSERT_EQ(got, want[i]) << "pixel " << i;
    colours.insert(got);
  }
  // Sky and land, not one flat colour of a frame never drawn.
  EXPECT_GT(colours.size(), 20u);
}

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<size_t>(i));
  return v;
}

// The Windows icon: a directory of the sizes Windows draws, each entry
// pointing at a whole PNG of the icon at that size, the images back to back
// to the end of the file.
TEST(IconTool, WritesEverySizeWindowsAsksForInOneIconFile) {
  flyover::test::ScratchDir s;
  ASSERT_FALSE(s.path.empty());
  const std::string path = (s.path / "flyover.ico").string();
  ASSERT_EQ(run_tool({path}), 0);
  std::vector<uint8_t> file;
  {
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int c; (c = std::fgetc(f)) != EOF;) file.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  ASSERT_GE(file.size(), 6u);
  EXPECT_EQ(le(file, 0, 2), 0u);
  EXPECT_EQ(le(file, 2, 2), 1u);  // an icon
  const int sizes[] = {16, 24, 32, 48, 64, 256};
  ASSERT_EQ(le(file, 4, 2), std::size(sizes));
  flyover::draw_icon_frame();
  size_t next = 6 + 16 * std::size(sizes);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const int size = sizes[i];
    const size_t entry = 6 + 16 * i;
    EXPECT_EQ(file.at(entry), size & 0xFF) << size;
    EXPECT_EQ(file.at(entry + 1), size & 0xFF) << size;
    EXPECT_EQ(le(file, entry + 4, 2), 1u) << size;
    EXPECT_EQ(le(file, entry + 6, 2), 32u) << size;
    const size_t bytes = le(file, entry + 8, 4), at = le(file, entry + 12, 4);
    ASSERT_EQ(at, next) << size;
    ASSERT_LE(at + bytes, file.size()) << size;
    next = at + bytes;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, &file[at], bytes)) << image.message;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(size));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(size));
    image.format = PNG_FORMAT_ARGB;
    std::vector<uint8_t> argb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr)) << image.message;
    const std::vector<uint32_t> want = flyover::icon_from_display(size);
    for (size_t p = 0; p < want.size(); ++p) {
      const uint32_t got = uint32_t{argb[4 * p]} << 24 | uint32_t{argb[4 * p + 1]} << 16 |
                           uint32_t{argb[4 * p + 2]} << 8 | argb[4 * p + 3];
      ASSERT_EQ(got, want[p]) << "size " << size << " pixel " << p;
    }
  }
  EXPECT_EQ(next, file.size());
}

TEST(IconTool, RefusesBadArgumentsAndWritesNothing) {
  flyover::test::ScratchDir s;
  ASSERT_FALSE(s.path.empty());
  const std::string path = (s.path / "icon.png").string();
  const std::vector<std::vector<std::string>> bad = {
      {},           {"64"},        {"0", path}, {"4097", path}, {"-1", path},
      {"+5", path}, {"12x", path}, {"", path},  {"64", ""},     {"64", path, "extra"},
      {path},       {".ico"}};
  for (const auto& args : bad) {
    EXPECT_EQ(run_tool(args), 2) << (args.empty() ? "(none)" : args[0]);
  }
  // A place that cannot hold the file: status 1, and nothing left behind.
  EXPECT_EQ(run_tool({"16", (s.path / "no" / "icon.png").string()}), 1);
  EXPECT_EQ(run_tool({"16", s.path.string()}), 1);
  EXPECT_TRUE(std::filesystem::is_empty(s.path));
}

}  // namespace
