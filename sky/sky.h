// The sky backdrop and the two pages every frame is built in.
#pragma once
#include <cstddef>
#include <cstdint>

namespace flyover {

constexpr int kPageBytes = 64000;
constexpr int kStoreBytes = 65536;

// Each page is the first 64000 bytes of its own 64 KB store; the backdrop's
// dot stream may run past the page into the rest of its store.
extern uint8_t Video[kStoreBytes];
extern uint8_t back[kStoreBytes];

void calc_back();

// The passes of calc_back, in its order: the dot stream (two draws a dot),
// the in-place blur over the first `width` columns, `passes` times over (160
// five times, then 320 eight times), the stretch into Video, the noise (one
// draw a pixel), the lift.
void seed_dots();
void blur_back(int width, int passes = 1);
void stretch_back();
void add_noise();
void lift_back();

void back_to_page(int32_t xo);
// The scroll of heading xo as back_to_page applies it: the bytes each row of
// back is rotated left by.
size_t sky_rotation(int32_t xo);
void move_screen(const uint8_t* src, uint8_t* dest, uint16_t len);

// Program-start state of both stores.
void sky_reset();

}  // namespace flyover
