// How the vector builds end a frame (see PageFinish in span.h), written once
// for every block width. Each build supplies a struct B of static functions
// and defines FLYOVER_LANES_TARGET before including this, as for
// render/cell_walk.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"
#include "render/render.h"
#include "sky/sky.h"

#ifndef FLYOVER_LANES_TARGET
#error "define FLYOVER_LANES_TARGET before including render/sky_rows.h"
#endif

namespace flyover {
namespace {

// The backdrop's rows, each rotated left by `tail` bytes, into the rows of
// the page above each column's terrain, and every row to the screen. tops
// holds each column's top terrain row as a signed byte less 128; lo and hi
// are the least and greatest of the top rows. B gives
//   rotated_row(out, row, tail): a row of back rotated, into out, which may
//     be written up to kSkySlack bytes past its 320;
//   copy_row(d, s): 320 bytes;
//   blend_row(v, d, sky, tops, row): sky into the columns of row v whose
//     terrain starts below the row, and the row to d.
template <class B>
FLYOVER_LANES_TARGET inline void sky_rows(const uint8_t* tops, int lo, int hi, size_t tail) {
  alignas(32) uint8_t sky[kColumns + B::kSkySlack];
  int row = 0;
  for (; row < lo; ++row) {  // sky all across
    B::rotated_row(sky, back + row * 320, tail);
    B::copy_row(Video + row * 320, sky);
    B::copy_row(display_memory + row * 320, sky);
  }
  for (; row < hi; ++row) {  // sky above the columns whose terrain starts lower
    B::rotated_row(sky, back + row * 320, tail);
    B::blend_row(Video + row * 320, display_memory + row * 320, sky, tops, row);
  }
  for (; row < 200; ++row)  // terrain all across
    B::copy_row(display_memory + row * 320, Video + row * 320);
}

}  // namespace
}  // namespace flyover
