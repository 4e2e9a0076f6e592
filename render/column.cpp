/*
 * Keeps each column's top row and last colour between samples.
 */
#include "render/column.h"

namespace flyover {

int32_t lasty[kColumns];
int32_t lastc[kColumns];

void draw_column(int16_t y, int16_t i, int32_t c) { fill_ramp(open_column(y, i, c), i); }

}  // namespace flyover
