/*
 * Turns the machine's indexed frame into a picture on the window. create() makes the renderer and
 * the frame texture, and present() then places the picture, converts the colours and draws. The
 * software scaler gets the first try at each frame; otherwise the frame goes through a texture
 * and, where needed, an enlarged intermediate. The textures belong to the renderer, so they are
 * replaced on a reset and released before it.
 */
#include "host/window/picture.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/image/colour.h"
#include "host/image/placement.h"
#include "machine/machine.h"

namespace flyover {

bool RendererPicture::create(SDL_Window* window, Uint32 flags) {
  // Target textures are asked for because the sharp_ intermediate is drawn into.
  renderer_ = SDL_CreateRenderer(window, -1, flags | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_ || !remake_frame()) {
    destroy();
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    // The smaller limit serves for both directions, as place_picture() takes a single number.
    max_texture_ = std::min(info.max_texture_width, info.max_texture_height);
  }
  soft_.attach(renderer_, SDL_GetWindowPixelFormat(window));
  return true;
}

bool RendererPicture::remake_frame() {
  if (frame_) SDL_DestroyTexture(frame_);
  frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                             kScreenW, kScreenH);
  return frame_ && SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest) == 0;
}

void RendererPicture::destroy() {
  // Everything made from the renderer goes before it, because SDL frees a renderer's textures
  // along with it. The pointers are then cleared, so a second call finds nothing to release.
  soft_.detach();
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (frame_) SDL_DestroyTexture(frame_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  sharp_ = frame_ = nullptr;
  renderer_ = nullptr;
  sharp_fx_ = sharp_fy_ = 0;
}

void RendererPicture::reset(Uint32 event_type) {
  if (!renderer_) return;
  // The intermediate's contents are gone; it is redrawn every frame, but
  // make a fresh one in case the texture itself was lost.
  if (sharp_) SDL_DestroyTexture(sharp_);
  sharp_ = nullptr;
  sharp_fx_ = sharp_fy_ = 0;
  // After a device reset no texture of the old device is usable.
  if (event_type == SDL_RENDER_DEVICE_RESET) remake_frame();
  soft_.recreate_textures();
}

SDL_Texture* RendererPicture::sharp_texture(int fx, int fy) {
  // The intermediate is kept until the factors change: at 4 by 4 it is 1280 x 800 and serves every
  // frame of that size.
  if (sharp_ && fx == sharp_fx_ && fy == sharp_fy_) return sharp_;
  if (sharp_) SDL_DestroyTexture(sharp_);
  sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                             kScreenW * fx, kScreenH * fy);
  if (sharp_ && SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear) != 0) {
    SDL_DestroyTexture(sharp_);
    sharp_ = nullptr;
  }
  // After a failure the size is zero and sharp_ null, so the next call tries again.
  sharp_fx_ = sharp_ ? fx : 0;
  sharp_fy_ = sharp_ ? fy : 0;
  return sharp_;
}

void RendererPicture::present() {
  if (!renderer_) return;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
  const Placement p = place_picture(w, h, max_texture_);
  if (p.picture.w == 0) return;

  std::array<Uint32, 256> rgb = display_colours(colour_table);
  // Sets the alpha byte to opaque: 0x00FF8000 becomes 0xFFFF8000.
  for (Uint32& c : rgb) c |= 0xFF000000u;
  // If draw() returns false, the same frame goes on through the texture path below.
  if (soft_.active() && soft_.draw(display_memory, rgb, w, h, p)) {
    SDL_RenderPresent(renderer_);
    return;
  }
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frame_, nullptr, &texels, &pitch) != 0) return;
  for (int r = 0; r < kScreenH; ++r) {
    // `pitch` counts bytes and may exceed the 1280 a row needs, so rows are stepped in bytes
    // before the cast.
    Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(texels) + r * pitch);
    const uint8_t* src = display_memory + r * kScreenW;
    for (int c = 0; c < kScreenW; ++c) row[c] = rgb[src[c]];
  }
  SDL_UnlockTexture(frame_);

  // At an exact multiple the second step would change nothing.
  const bool exact = p.picture.w == kScreenW * p.fx && p.picture.h == kScreenH * p.fy;
  // sharp_texture() may return null too, so a failed intermediate reaches render_sharp() just as
  // an exact multiple does.
  render_sharp(renderer_, frame_, exact ? nullptr : sharp_texture(p.fx, p.fy), p);
  SDL_RenderPresent(renderer_);
}

}  // namespace flyover
