// The picture on SDL's software renderer. Scaling there costs SDL a nearest
// stretch into a target, a format conversion and a linear stretch, all on
// the processor; here the picture is scaled once, by our own scaler, into a
// streaming texture of the picture's size in the window's pixel format, and
// the renderer's copy of it to the window is a plain copy of rows. Only the
// bars are cleared, not the whole window.
//
// On other renderers the graphics card scales for nothing and uploading the
// small page is cheaper than uploading the picture, so the view stays off.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "host/image/placement.h"
#include "host/image/scaler.h"

namespace flyover {

// The renderer's own sharp scaling, as every other renderer draws: `frame`
// (the 320 x 200 page in colour) nearest up to the whole multiple in `sharp`,
// then linear down to the picture on a black window. At an exact multiple, or
// without `sharp`, the frame goes to the picture directly.
void render_sharp(SDL_Renderer* renderer, SDL_Texture* frame, SDL_Texture* sharp,
                  const Placement& p);

class SoftView {
 public:
  // Takes the view into use where `renderer` is SDL's software renderer;
  // `window_format` is the pixel format of the window it draws to.
  void attach(SDL_Renderer* renderer, Uint32 window_format);
  bool active() const { return renderer_ != nullptr; }

  // Draws bars and picture for an output of w x h (the renderer's output
  // size), `page` the 320 x 200 colour indices and `argb` their colours as
  // 0xAARRGGBB. False where nothing was drawn (no texture could be had);
  // the caller may then draw another way.
  bool draw(const uint8_t* page, const std::array<uint32_t, 256>& argb, int w, int h,
            const Placement& p);

  // The texture is made again at the next draw, as after a device reset.
  void recreate_textures();
  // Lets go of the texture and the renderer, before the renderer goes.
  void detach();

 private:
  bool ensure_texture(int w, int h);

  SDL_Renderer* renderer_ = nullptr;
  Uint32 window_format_ = SDL_PIXELFORMAT_UNKNOWN;
  SDL_Texture* texture_ = nullptr;
  Uint32 format_ = 0;
  int tex_w_ = 0, tex_h_ = 0;
  SharpScaler scaler_;
  int fx_ = 0, fy_ = 0;
  std::array<uint32_t, 256> argb_{};
  std::array<uint32_t, 256> mapped_{};  // argb_ in the texture's format
  bool colours_mapped_ = false;
};

}  // namespace flyover
