// The program's icon: a square taken from the frame on display. The window
// gives it to its title bar; flyover-icon writes it as a PNG at build time for
// the menu and the page, so every icon is the same picture.
#pragma once
#include <cstdint>
#include <vector>

namespace flyover {

// A square icon of `size` pixels (ARGB, row by row) from the frame on
// display: its middle, sampled nearest, in the colours of the colour table.
std::vector<uint32_t> icon_from_display(int size);

// The frame the icon shows: the flight's first picture, made by the start-up
// and one pass of the loop, as the window shows it after its first pass.
// Leaves the program in that state (display and colour table set).
void draw_icon_frame();

}  // namespace flyover
