// The sharp scaling of the picture done on the processor, for renderers that
// would otherwise do it there themselves, and more slowly: nearest neighbour
// to the covering multiple of the source per axis, then linear down to the
// output, in one pass from the page's colour indices to 32-bit pixels.
//
// The linear step has the weights of SDL's own software stretch (7-bit
// weights per axis, pixel centres matched the way it matches them, one
// truncation at the end), so the window shows the same bytes it showed when
// SDL scaled the picture. Pixels are four bytes with one channel in each;
// which channel is which does not matter here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flyover {

// Where output position i along one axis samples the source: a blend of
// source pixels `lo` and `hi` (equal, or hi = lo + 1), `weight` / 128 of the
// way from lo to hi.
struct SharpTap {
  int lo = 0, hi = 0, weight = 0;
  bool operator==(const SharpTap&) const = default;
};

// The taps of an axis of `source` pixels scaled by nearest to `source *
// factor`, then linearly to `output`.
std::vector<SharpTap> sharp_taps(int source, int factor, int output);

class SharpScaler {
 public:
  // A source of `src_w` x `src_h`, the nearest stage at factors fx, fy, an
  // output of out_w x out_h. Sides must be at least 1 (the source's at least 2).
  void configure(int src_w, int src_h, int fx, int fy, int out_w, int out_h);

  // Writes out_h rows of out_w pixels, `pitch` bytes apart; `page` is the
  // source, one colour index a pixel, and `palette` the pixel of each index.
  // The rows written are read back where a row repeats the one above.
  void scale(const uint8_t* page, const uint32_t* palette, void* out, std::ptrdiff_t pitch);

  // The portable code instead of the SIMD code, for comparing the two.
  void use_plain_code(bool plain) { plain_ = plain; }

  int out_w() const { return out_w_; }
  int out_h() const { return out_h_; }

 private:
  void make_line(const uint8_t* a, const uint8_t* b, int wb, const uint32_t* palette);
  void blend_row(uint32_t* dst) const;
  void gather_row(uint32_t* dst) const;

  int src_w_ = 0, src_h_ = 0, out_w_ = 0, out_h_ = 0;
  std::vector<SharpTap> rows_, cols_;
  bool cols_nearest_ = false;  // every column tap a single source pixel
  int repeat_ = 0;             // each source pixel this many times in turn, if not 0
  bool plain_ = false;
  // One source line, blended between its two rows: each channel in 16 bits
  // at 128 times its value (lanes_), and paired for the multiply-add of the
  // columns, pixel s next to pixel s + 1 channel by channel (pairs_).
  std::vector<int16_t> lanes_;
  std::vector<int16_t> pairs_;
  std::vector<int16_t> col_weights_;  // (128 - w, w) four times for each column
  std::vector<int> col_lo_;
  std::vector<uint32_t> line8_;  // the line at its own value, for nearest columns
};

}  // namespace flyover
