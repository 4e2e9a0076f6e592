#include "host/window/gl_probe.h"

#include <SDL.h>

#include <string>

#include "host/platform/platform.h"

namespace flyover {
namespace {

// Exit statuses of the child, distinct from the 0 that means no renderer came up.
constexpr int kGpu = 10, kCpu = 11;

bool rasterises_on_cpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  const std::string name = info.name;
  if (name != "opengl" && name != "opengles2") return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  // Needs a current GL context, so it runs only after SDL_CreateRenderer has made one.
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* gl = get_string ? get_string(kGlRenderer) : nullptr;
  if (!gl) return false;
  const std::string model = reinterpret_cast<const char*>(gl);
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (model.find(soft) != std::string::npos) return true;
  }
  return false;
}

int probe() {
  int result = 0;
  if (SDL_Init(SDL_INIT_VIDEO) == 0) {
    if (SDL_Window* w = SDL_CreateWindow("flyover", 0, 0, 320, 240, SDL_WINDOW_HIDDEN)) {
      if (SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED))
        result = rasterises_on_cpu(r) ? kCpu : kGpu;
    }
  }
  // The display server forgets the window when the connection goes.
  return result;
}

}  // namespace

GlProbe probe_accelerated_renderer() {
  // In a child, so that the driver it loads and the window it makes leave
  // nothing behind in the program.
  const int result = platform::run_in_child(probe);
  if (result == kCpu) return GlProbe::cpu;
  if (result == kGpu) return GlProbe::gpu;
  return GlProbe::unknown;
}

}  // namespace flyover
