// The page host: the engine's own blocking program, with ASYNCIFY letting it
// hand control back to the browser at the machine's idle point. Animation
// frames release passes at 70 Hz and show the picture; key events queue
// until the next pass. The page's script (page.js) calls the exports below.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <set>
#include <sstream>
#include <string>

#include "flight/flight.h"
#include "host/common/colour.h"
#include "host/common/key_queue.h"
#include "host/common/key_script.h"
#include "host/common/pass_grid.h"
#include "host/common/placement.h"
#include "host/common/scripted_run.h"
#include "host/common/trace.h"
#include "machine/machine.h"
#include "host/web/web_host.h"

namespace {

using namespace flyover;

// How long the loop sleeps while it waits for a pass to fall due; browsers
// stretch short timeouts to about 4 ms, so this is the polling step.
constexpr int kWaitMs = 1;
// Test mode lets the page breathe this often (in passes).
constexpr uint64_t kTraceYieldPasses = 250;

struct WebHost {
  PassGrid pacer{web::kMaxPassesOwed};
  KeyQueue keys;
  bool shown = false;          // web_init has run: there is a page to draw on
  bool busy = false;           // a run, paced or traced, is under way
  bool flying = false;         // a paced run: keys and frames drive it
  bool fresh = false;          // a pass has run since the picture was last shown
  uint64_t idles = 0;          // idle calls of this run; passes completed = idles - 1
  int last_w = 0, last_h = 0;
};
WebHost web_host;

uint8_t rgba[kScreenBytes * 4];

EM_JS(void, js_present,
      (const uint8_t* pixels, int cw, int ch, int x, int y, int w, int h, int kx, int ky), {
        if (Module.flyoverPresent)
          Module.flyoverPresent(HEAPU8.subarray(pixels, pixels + 256000), cw, ch, x, y, w, h, kx, ky);
      });

EM_JS(void, js_mode_set, (int mode), {
  if (Module.flyoverModeSet) Module.flyoverModeSet(mode);
});

EM_JS(void, js_trace_line, (const char* line), {
  if (Module.flyoverTraceLine) Module.flyoverTraceLine(UTF8ToString(line));
});

// The picture in 8-bit RGBA, for the page to draw as it is; the page's script
// does no colour arithmetic of its own.
void convert_picture() {
  uint8_t palette[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) palette[i][k] = level_to_8bit(colour_table[i * 3 + k]);
  }
  for (int i = 0; i < kScreenBytes; ++i) {
    const uint8_t* c = palette[display_memory[i]];
    uint8_t* o = &rgba[i * 4];
    o[0] = c[0];
    o[1] = c[1];
    o[2] = c[2];
    o[3] = 255;
  }
}

void present(bool force) {
  if (!web_host.shown) return;
  double css_w = 0, css_h = 0;
  emscripten_get_element_css_size("#screen", &css_w, &css_h);
  const double ratio = emscripten_get_device_pixel_ratio();
  const int cw = static_cast<int>(css_w * ratio + 0.5);
  const int ch = static_cast<int>(css_h * ratio + 0.5);
  const bool resized = cw != web_host.last_w || ch != web_host.last_h;
  if (!force && !resized && !web_host.fresh) return;
  web_host.last_w = cw;
  web_host.last_h = ch;
  web_host.fresh = false;
  convert_picture();
  // No texture cap: the page's intermediate is a canvas, as large as it needs.
  const Placement p = place_picture(cw, ch);
  js_present(rgba, cw, ch, p.picture.x, p.picture.y, p.picture.w, p.picture.h, p.fx, p.fy);
}

EM_BOOL on_animation_frame(double now_ms, void*) {
  if (web_host.flying) web_host.pacer.catch_up(web::frame_time_ns(now_ms));
  present(false);
  return EM_TRUE;
}

// Keys that would scroll or otherwise act on the page, and those the program
// reads, keep their default action from happening.
bool page_must_not_see(const std::string& code) {
  static const std::set<std::string> kCodes = {
      "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Space", "PageUp", "PageDown",
      "Home",    "End",       "Escape",    "KeyZ",       "Numpad8", "Numpad2", "Numpad4",
      "Numpad6", "Tab",       "Backspace"};
  return kCodes.count(code) != 0;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void*) {
  if (!web_host.flying) return EM_FALSE;
  const std::string code = e->code;
  const int id = web::key_id(code);
  if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
    // A repeat is the keyboard's typematic press byte, sent again (Pause has none).
    web_host.keys.press(id, e->repeat ? web::repeat_bytes(code) : web::press_bytes(code),
                        web::release_bytes(code));
  } else {
    web_host.keys.release(id);
  }
  return page_must_not_see(code) ? EM_TRUE : EM_FALSE;
}

// Keys held while the page loses focus would never see their release.
EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void*) {
  if (web_host.flying) web_host.keys.release_all();
  return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (web_host.flying && e->hidden) web_host.keys.release_all();
  return EM_FALSE;
}

void web_idle(void*) {
  ++web_host.idles;
  while (!web_host.pacer.take()) emscripten_sleep(kWaitMs);
  web_host.keys.deliver_pass(raise_keyboard_interrupt);
  web_host.fresh = true;  // the pass about to run draws a new picture
}

void web_mode_set(void*, uint8_t mode) { js_mode_set(mode); }

}  // namespace

extern "C" {

// Hooks the page's events and animation frames; once per page.
EMSCRIPTEN_KEEPALIVE void web_init() {
  const char* win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(win, nullptr, EM_TRUE, on_key);
  emscripten_set_keyup_callback(win, nullptr, EM_TRUE, on_key);
  emscripten_set_blur_callback(win, nullptr, EM_TRUE, on_blur);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on_visibility);
  emscripten_request_animation_frame_loop(on_animation_frame, nullptr);
  web_host.shown = true;
}

// One run of the program from a fresh start, paced, until Esc. Resolves when
// the program has ended.
EMSCRIPTEN_KEEPALIVE int web_fly() {
  if (web_host.busy) return -1;
  web_host.busy = true;
  web_host.pacer = PassGrid{web::kMaxPassesOwed};
  web_host.keys = KeyQueue{};
  web_host.idles = 0;
  web_host.flying = true;
  fresh_start();
  set_host({web_idle, web_mode_set, nullptr});
  const int status = flyover::main();
  set_host({});
  web_host.flying = false;
  web_host.busy = false;
  web_host.keys = KeyQueue{};
  present(true);
  return status;
}

// Passes completed in the current or last run.
EMSCRIPTEN_KEEPALIVE double web_passes() {
  return web_host.idles == 0 ? 0 : static_cast<double>(web_host.idles - 1);
}

// The trace line of the picture now shown (the last completed pass), for a
// look at the flight from outside.
EMSCRIPTEN_KEEPALIVE const char* web_state_line() {
  static std::string line;
  const uint64_t p = web_host.idles == 0 ? 0 : web_host.idles - 1;
  line = p == 0 ? world_line() : pass_line(p);
  return line.c_str();
}

// Test mode: the capture tool's scripted run, unpaced, reporting its trace
// lines. Returns the passes completed, or -1 for a bad key script (its
// message goes out as a line starting "error: ").
EMSCRIPTEN_KEEPALIVE double web_trace(double frames, const char* script_text) {
  if (web_host.busy) return -1;
  KeyScript script;
  ScriptError error;
  std::istringstream in(script_text ? script_text : "");
  if (!parse_key_script(in, script, error)) {
    const std::string line = "error: keys:" + std::to_string(error.line) + ": " + error.message;
    js_trace_line(line.c_str());
    return -1;
  }
  ScriptedRun run;
  run.script = &script;
  run.frames = static_cast<uint64_t>(frames);
  run.on_pass = [](uint64_t pass) {
    const std::string line = pass == 0 ? world_line() : pass_line(pass);
    js_trace_line(line.c_str());
    if (pass % kTraceYieldPasses == 0) emscripten_sleep(0);
  };
  web_host.busy = true;
  const uint64_t done = run.run();
  web_host.busy = false;
  present(true);
  return static_cast<double>(done);
}

}  // extern "C"
