// frame_match: which pass of the autopilot flight a screenshot shows.
//   frame_match SHOT.ppm X Y W H FIRST LAST [RBITS GBITS BBITS]
// Flies the autopilot headless to pass LAST and compares the W x H picture
// at X, Y of the shot with each frame from FIRST on, scaled sharply to that
// size as the hosts scale it. Prints the first pass that matches pixel for
// pixel, or fails (status 1) saying how close the nearest came. A shot of a
// screen whose channels are not 8 bits wide (16-bit colour: 5 6 5; deep
// colour: 10 10 10) is compared with each 8-bit level as such a screen keeps
// it and xprobe reads it back.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/image/colour.h"
#include "host/image/placement.h"
#include "host/image/scaler.h"
#include "host/run/scripted_run.h"
#include "machine/machine.h"

int main(int argc, char** argv) {
  if (argc != 8 && argc != 11) {
    std::fprintf(stderr, "usage: frame_match SHOT.ppm X Y W H FIRST LAST [RBITS GBITS BBITS]\n");
    return 2;
  }
  std::array<std::array<uint8_t, 256>, 3> level{};
  for (int k = 0; k < 3; ++k) {
    const int bits = argc == 11 ? std::atoi(argv[8 + k]) : 8;
    if (bits < 1 || bits > 16) {
      std::fprintf(stderr, "frame_match: a channel of %s bits\n", argv[8 + k]);
      return 2;
    }
    const unsigned top = (1u << bits) - 1;
    for (unsigned v = 0; v < 256; ++v) {
      const unsigned kept = bits >= 8 ? v << (bits - 8) : v >> (8 - bits);
      level[static_cast<size_t>(k)][v] = static_cast<uint8_t>(kept * 255 / top);
    }
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string magic;
  int sw = 0, sh = 0, max = 0;
  in >> magic >> sw >> sh >> max;
  in.get();
  std::vector<uint8_t> shot(static_cast<size_t>(sw) * static_cast<size_t>(sh) * 3);
  in.read(reinterpret_cast<char*>(shot.data()), static_cast<std::streamsize>(shot.size()));
  if (!in || magic != "P6" || max != 255) {
    std::fprintf(stderr, "frame_match: cannot read %s\n", argv[1]);
    return 2;
  }
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]),
            h = std::atoi(argv[5]);
  const uint64_t first = std::strtoull(argv[6], nullptr, 10);
  const uint64_t last = std::strtoull(argv[7], nullptr, 10);
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > sw || y + h > sh) {
    std::fprintf(stderr, "frame_match: the picture is not inside the %dx%d shot\n", sw, sh);
    return 2;
  }
  const flyover::Placement p = flyover::place_picture(w, h);
  flyover::SharpScaler scaler;
  scaler.configure(flyover::kScreenW, flyover::kScreenH, p.fx, p.fy, w, h);
  std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  uint64_t found = 0;
  size_t nearest = SIZE_MAX;
  flyover::ScriptedRun run;
  run.frames = last;
  run.on_pass = [&](uint64_t pass) {
    if (found || pass < first || pass == 0) return;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
      const uint8_t* c = &flyover::colour_table[i * 3];
      palette[i] = uint32_t{flyover::level_to_8bit(c[0])} << 16 |
                   uint32_t{flyover::level_to_8bit(c[1])} << 8 | flyover::level_to_8bit(c[2]);
    }
    scaler.scale(flyover::display_memory, palette, out.data(), w * 4);
    size_t differ = 0;
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        const uint32_t v = out[static_cast<size_t>(r * w + c)];
        const uint8_t* s = &shot[static_cast<size_t>((y + r) * sw + x + c) * 3];
        differ += s[0] != level[0][uint8_t(v >> 16)] || s[1] != level[1][uint8_t(v >> 8)] ||
                  s[2] != level[2][uint8_t(v)];
      }
    }
    if (differ == 0) found = pass;
    if (differ < nearest) nearest = differ;
  };
  run.run();
  if (found) {
    std::printf("%llu\n", static_cast<unsigned long long>(found));
    return 0;
  }
  std::fprintf(
      stderr, "frame_match: no pass from %llu to %llu; the nearest differs in %zu pixels\n",
      static_cast<unsigned long long>(first), static_cast<unsigned long long>(last), nearest);
  return 1;
}
