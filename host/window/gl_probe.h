// Whether SDL's accelerated renderer would draw with a rasteriser on the
// processor (as under a virtual display or without a GPU driver), which costs
// far more here than SDL's own software renderer. Asked in a child process:
// a graphics driver once loaded keeps its threads and memory until the
// display connection closes, and the window's connection stays open.
#pragma once

namespace flyover {

enum class GlProbe { gpu, cpu, unknown };

// Call before SDL_Init, with the video hints already set.
GlProbe probe_accelerated_renderer();

}  // namespace flyover
