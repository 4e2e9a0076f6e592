/*
 * Draws the page on SDL's software renderer through a streaming texture, with the picture scaled
 * on the processor. attach takes only that renderer, and draw returns false without one. A draw
 * first brings the texture, the scaler and the mapped colours up to date, redoing only what
 * changed, then scales into the locked texture and copies it between black bars. render_sharp
 * shares none of this state.
 */
#include "host/window/soft_view.h"

#include <string>

#include "machine/machine.h"

namespace flyover {

namespace {

// Whether every colour channel of `format` is a whole byte of a 4-byte
// pixel, which is what the scaler blends.
bool bytewise(Uint32 format) {
  int bpp = 0;
  Uint32 masks[4] = {};
  if (SDL_ISPIXELFORMAT_FOURCC(format) ||
      !SDL_PixelFormatEnumToMasks(format, &bpp, &masks[0], &masks[1], &masks[2], &masks[3]) ||
      bpp != 32) {
    return false;
  }
  // Alpha, masks[3], is not tested, so a format without alpha passes too.
  for (int i = 0; i < 3; ++i) {
    const Uint32 m = masks[i];
    if (m != 0xFFu && m != 0xFF00u && m != 0xFF0000u && m != 0xFF000000u) return false;
  }
  return true;
}

}  // namespace

void SoftView::attach(SDL_Renderer* renderer, Uint32 window_format) {
  // Detaching first leaves the view inactive when the new renderer is refused.
  detach();
  SDL_RendererInfo info;
  if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) return;
  if (!(info.flags & SDL_RENDERER_SOFTWARE) && std::string(info.name) != "software") return;
  renderer_ = renderer;
  window_format_ = window_format;
}

void SoftView::detach() {
  recreate_textures();
  renderer_ = nullptr;
}

void SoftView::recreate_textures() {
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  tex_w_ = tex_h_ = 0;
}

bool SoftView::ensure_texture(int w, int h) {
  if (texture_ && w == tex_w_ && h == tex_h_) return true;
  recreate_textures();
  // In the window's own format the copy to the window needs no conversion.
  const Uint32 format =
      bytewise(window_format_) ? window_format_ : Uint32{SDL_PIXELFORMAT_ARGB8888};
  texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!texture_) return false;
  if (SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE) != 0) {
    recreate_textures();
    return false;
  }
  // mapped_ holds pixels of the old format, so a new one has to map the colours again.
  if (format != format_) {
    format_ = format;
    colours_mapped_ = false;
  }
  tex_w_ = w;
  tex_h_ = h;
  // Nonzero factors in the next draw differ from these, so the scaler is configured for the new
  // size even if the placement's factors stay the same.
  fx_ = fy_ = 0;
  return true;
}

bool SoftView::draw(const uint8_t* page, const std::array<uint32_t, 256>& argb, int w, int h,
                    const Placement& p) {
  if (!renderer_ || !ensure_texture(p.picture.w, p.picture.h)) return false;
  if (p.fx != fx_ || p.fy != fy_) {
    scaler_.configure(kScreenW, kScreenH, p.fx, p.fy, p.picture.w, p.picture.h);
    fx_ = p.fx;
    fy_ = p.fy;
  }
  if (!colours_mapped_ || argb != argb_) {
    SDL_PixelFormat* f = SDL_AllocFormat(format_);
    if (!f) return false;
    for (size_t i = 0; i < argb.size(); ++i) {
      const uint32_t c = argb[i];
      // 0xFF102030 gives red 0x10, green 0x20, blue 0x30 and alpha 0xFF; the casts drop the higher
      // bits.
      mapped_[i] = SDL_MapRGBA(f, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                               static_cast<Uint8>(c), static_cast<Uint8>(c >> 24));
    }
    SDL_FreeFormat(f);
    argb_ = argb;
    colours_mapped_ = true;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
  scaler_.scale(page, mapped_.data(), pixels, pitch);
  SDL_UnlockTexture(texture_);

  // The picture covers its rectangle; the bars are the rest.
  const PixelRect& r = p.picture;
  // A 960 x 720 picture at x 160 in a 1280 x 720 output leaves bars 160 wide at left and right;
  // those above and below have no height and are skipped.
  const SDL_Rect bars[4] = {{0, 0, w, r.y},
                            {0, r.y + r.h, w, h - r.y - r.h},
                            {0, r.y, r.x, r.h},
                            {r.x + r.w, r.y, w - r.x - r.w, r.h}};
  SDL_Rect nonempty[4];
  int n = 0;
  for (const SDL_Rect& b : bars) {
    if (b.w > 0 && b.h > 0) nonempty[n++] = b;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (n > 0) SDL_RenderFillRects(renderer_, nonempty, n);
  const SDL_Rect dst{r.x, r.y, r.w, r.h};
  return SDL_RenderCopy(renderer_, texture_, nullptr, &dst) == 0;
}

void render_sharp(SDL_Renderer* renderer, SDL_Texture* frame, SDL_Texture* sharp,
                  const Placement& p) {
  SDL_Texture* shown = frame;
  // With factors 3 and 4 the whole multiple is 960 x 800, so a 960 x 720 picture goes through
  // sharp; 1600 x 1200 with 5 and 6 is exact.
  if (sharp && (p.picture.w != kScreenW * p.fx || p.picture.h != kScreenH * p.fy)) {
    if (SDL_SetRenderTarget(renderer, sharp) == 0) {
      SDL_RenderCopy(renderer, frame, nullptr, nullptr);
      shown = sharp;
    }
    // The clear and copy below must reach the window; if sharp could not become the target, the
    // frame itself is stretched.
    SDL_SetRenderTarget(renderer, nullptr);
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  const SDL_Rect dst{p.picture.x, p.picture.y, p.picture.w, p.picture.h};
  SDL_RenderCopy(renderer, shown, nullptr, &dst);
}

}  // namespace flyover
