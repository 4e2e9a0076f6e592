// What the tests of the image writers and the capture tool share: a
// recorded run and the decoders that read the written files back.
#pragma once
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <png.h>

#include "host/run/scripted_run.h"
#include "tests/host/programs.h"

namespace flyover::test {

// Runs the autopilot flight for `passes` passes, calling `frame` after each.
inline void fly(uint64_t passes, const std::function<void(uint64_t pass)>& frame) {
  ScriptedRun run;
  run.frames = passes;
  run.on_pass = [&](uint64_t pass) {
    if (pass > 0) frame(pass);
  };
  run.run();
}

// The crc= field of a trace line.
inline std::string crc_field(const std::string& line) {
  const size_t at = line.find(" crc=");
  return at == std::string::npos ? std::string() : line.substr(at + 5, 8);
}

inline std::string hex32(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08" PRIx32, v);
  return buf;
}

// The eight-bit level a six-bit one should become, computed apart from the
// writers: the nearest of 256 steps.
inline int expected_level(int v6) { return static_cast<int>(v6 * 255.0 / 63.0 + 0.5); }

// A PNG as libpng reads it back, untransformed.
struct DecodedPng {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  bool has_phys = false;
  png_uint_32 phys_x = 0, phys_y = 0;
  int phys_unit = -1;
  std::vector<uint8_t> pixels;
};

inline DecodedPng read_png(const std::string& path) {
  DecodedPng d;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    d.ok = false;
    return d;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.bit_depth = png_get_bit_depth(png, info);
  d.colour_type = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &plte, &entries)) d.palette.assign(plte, plte + entries);
  d.has_phys = png_get_pHYs(png, info, &d.phys_x, &d.phys_y, &d.phys_unit) != 0;
  d.pixels.resize(static_cast<size_t>(png_get_rowbytes(png, info)) * d.height);
  for (uint32_t y = 0; y < d.height; ++y)
    png_read_row(png, d.pixels.data() + static_cast<size_t>(y) * d.width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  d.ok = true;
  return d;
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error;
    DGifCloseFile(gif, &error);
  }
};
using Gif = std::unique_ptr<GifFileType, GifCloser>;

inline Gif slurp(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return nullptr;
  Gif owned(gif);
  if (DGifSlurp(gif) != GIF_OK) return nullptr;
  return owned;
}

}  // namespace flyover::test
