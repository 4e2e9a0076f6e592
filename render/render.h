// The voxel renderer: one frame of terrain in front of the scrolled sky.
#pragma once
#include <cstdint>

namespace flyover {

constexpr int kColumns = 320;

// Column state: top row reached and previous slice's colour, per column.
extern int32_t lasty[kColumns];
extern int32_t lastc[kColumns];

void View(int32_t x0, int32_t y0, float aa);
void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s);
void draw_column(int16_t y, int16_t i, int32_t c);

// Float-to-integer conversion: truncate toward zero to a signed 64-bit
// integer and keep its low 32 bits. NaN and values outside the 64-bit range
// give the x87/SSE "integer indefinite" -2^63, whose low 32 bits are 0.
int32_t ftol(double v);

}  // namespace flyover
