// Where the 320 x 200 picture goes in a drawable of any shape, and how it is
// scaled there.
//
// The picture is shown at 4:3, as the monitors of its time showed the mode
// (each pixel 1.2 times taller than wide): a logical 320 x 240, as large as
// fits, centred, black bars filling the rest. Scaling is "sharp": nearest
// neighbour up to an integer multiple of 320 x 200 per axis that covers the
// picture rectangle, then linear down to it. Edges stay crisp, every source
// pixel gets the same width (give or take the one blended output pixel at its
// edge), and where the rectangle is an exact multiple the linear step is the
// identity, so the result is plain nearest scaling.
#pragma once

namespace flyover {

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

struct Placement {
  PixelRect picture;   // inside the drawable; the rest is black
  int fx = 1, fy = 1;  // integer factors of the nearest-neighbour stage
  bool operator==(const Placement&) const = default;
};

// `w` x `h` is the drawable in device pixels (not window points or CSS
// pixels). A side of zero or less gives an empty picture. `max_texture` caps
// the intermediate (320 fx by 200 fy) on renderers with a texture size
// limit; 0 means none.
Placement place_picture(int w, int h, int max_texture = 0);

}  // namespace flyover
