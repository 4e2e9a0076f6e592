/*
 * Makes the window's icon from the frame on display.
 */
#include "host/window/desktop.h"

#include <vector>

#include "host/image/icon.h"

namespace flyover {

void set_icon_from_display(SDL_Window* window) {
  constexpr int kSize = 64;
  std::vector<uint32_t> pixels = icon_from_display(kSize);
  // The surface borrows the vector's memory, so pixels must outlive it; a row is 64 * 4 = 256
  // bytes.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSize, kSize, 32, kSize * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);  // SDL keeps a copy
  SDL_FreeSurface(icon);
}

}  // namespace flyover
