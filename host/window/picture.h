// The frame on display drawn through an SDL renderer into its whole output:
// 4:3 between black bars, scaled sharply, on the software renderer by our own
// scaler (SoftView), on others by the graphics card (render_sharp). The
// desktop window and the Windows screensaver's windows draw through it.
#pragma once

#include <SDL.h>

#include "host/window/soft_view.h"

namespace flyover {

class RendererPicture {
 public:
  RendererPicture() = default;
  RendererPicture(const RendererPicture&) = delete;
  RendererPicture& operator=(const RendererPicture&) = delete;
  ~RendererPicture() { destroy(); }

  // A renderer of `flags` (SDL_RENDERER_ACCELERATED or _SOFTWARE) for
  // `window`; false, with SDL's error set and nothing held, where there is
  // none.
  bool create(SDL_Window* window, Uint32 flags);
  void destroy();
  bool exists() const { return renderer_ != nullptr; }

  // Draws display_memory in the colour table's colours and presents it.
  void present();
  // SDL_RENDER_TARGETS_RESET and SDL_RENDER_DEVICE_RESET: the textures
  // whose contents, or whole selves, went are made again.
  void reset(Uint32 event_type);

 private:
  bool remake_frame();
  SDL_Texture* sharp_texture(int fx, int fy);

  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;  // 320 x 200, sampled nearest
  SDL_Texture* sharp_ = nullptr;  // 320 fx x 200 fy, sampled linear
  int sharp_fx_ = 0, sharp_fy_ = 0;
  int max_texture_ = 0;
  SoftView soft_;  // scales on the processor itself where the renderer would
};

}  // namespace flyover
