// The page host: the engine's own blocking program, with ASYNCIFY letting it
// hand control back to the browser at the machine's idle point. Animation
// frames release passes at 70 Hz and show the picture; key events queue
// until the next pass. Every run records the bytes the machine receives as
// a key script, and a run can replay one instead of taking live keys. The
// page's script (page.js) calls the exports below.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "flight/flight.h"
#include "host/common/colour.h"
#include "host/common/key_script.h"
#include "host/common/live_run.h"
#include "host/common/pass_grid.h"
#include "host/common/placement.h"
#include "host/common/scripted_run.h"
#include "host/common/trace.h"
#include "host/common/typematic.h"
#include "machine/machine.h"
#include "host/web/web_host.h"

namespace {

using namespace flyover;

// How long the loop sleeps while it waits for a pass to fall due; browsers
// stretch short timeouts to about 4 ms, so this is the polling step.
constexpr int kWaitMs = 1;
// Test mode lets the page breathe this often, by time, not by passes.
constexpr double kTraceYieldMs = 100;

// The keys of the on-screen buttons and the game controller, in the order
// page.js numbers them.
constexpr std::array<const char*, 6> kButtonCodes = {"ArrowUp",    "ArrowDown", "ArrowLeft",
                                                     "ArrowRight", "KeyZ",      "Escape"};

// What the host is doing: nothing, a paced run that keys and frames drive,
// or test mode's unpaced one.
enum class Run { none, flying, tracing };

struct WebHost {
  Run run = Run::none;
  bool page = false;           // web_init has run: there is a page to draw on
  bool fresh = false;          // a pass has run since the picture was last shown
  int last_w = 0, last_h = 0;
  PassGrid pacer{web::kMaxPassesOwed};
  std::optional<LiveRun> live;  // the paced run under way, or the last one
  Typematic typematic;          // for the buttons: a keyboard repeats by itself
  std::optional<KeyScript> loaded;  // the flight the next run replays
  std::string flight;           // the paced run's recording
  std::string load_error;       // why the last web_load_flight refused its text

  bool flying() const { return run == Run::flying; }
  KeyQueue& keys() { return live->keys(); }
};
// The exports below are the page's only way in, so they reach the host
// through this; the engine's hooks and the browser's callbacks are given it.
WebHost web_host;

uint8_t rgba[kScreenBytes * 4];
// The picture on screen, as colour indices and 8-bit palette, for Save picture.
uint8_t shown_indices[kScreenBytes];
uint8_t shown_palette[256 * 3];

EM_JS(void, js_present,
      (const uint8_t* pixels, int size, int cw, int ch, int x, int y, int w, int h, int kx, int ky), {
        if (Module.flyoverPresent)
          Module.flyoverPresent(HEAPU8.subarray(pixels, pixels + size), cw, ch, x, y, w, h, kx, ky);
      });

EM_JS(void, js_mode_set, (int mode), {
  if (Module.flyoverModeSet) Module.flyoverModeSet(mode);
});

// Hands control to the browser for one turn of its event loop. A message,
// unlike a timeout (emscripten_sleep), is not stretched to 4 ms.
EM_ASYNC_JS(void, js_yield, (), {
  await new Promise(resolve => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { channel.port1.close(); resolve(); };
    channel.port2.postMessage(0);
  });
});

// Trace lines, each ending in a newline, handed over in batches: a call into
// JavaScript and a text decoding for each pass would cost more than the pass.
EM_JS(void, js_trace_lines, (const char* lines), {
  if (!Module.flyoverTraceLine) return;
  const all = UTF8ToString(lines).split('\n');
  for (let i = 0; i + 1 < all.length; ++i) Module.flyoverTraceLine(all[i]);
});

// The picture in 8-bit RGBA, for the page to draw as it is; the page's script
// does no colour arithmetic of its own.
void convert_picture() {
  for (int i = 0; i < 256 * 3; ++i) shown_palette[i] = level_to_8bit(colour_table[i]);
  std::memcpy(shown_indices, display_memory, kScreenBytes);
  for (int i = 0; i < kScreenBytes; ++i) {
    const uint8_t* c = &shown_palette[shown_indices[i] * 3];
    uint8_t* o = &rgba[i * 4];
    o[0] = c[0];
    o[1] = c[1];
    o[2] = c[2];
    o[3] = 255;
  }
}

void present(WebHost& h, bool force) {
  if (!h.page) return;
  double css_w = 0, css_h = 0;
  emscripten_get_element_css_size("#screen", &css_w, &css_h);
  const double ratio = emscripten_get_device_pixel_ratio();
  const int cw = static_cast<int>(css_w * ratio + 0.5);
  const int ch = static_cast<int>(css_h * ratio + 0.5);
  const bool resized = cw != h.last_w || ch != h.last_h;
  if (!force && !resized && !h.fresh) return;
  h.last_w = cw;
  h.last_h = ch;
  h.fresh = false;
  convert_picture();
  // No texture cap: the page's intermediate is a canvas, as large as it needs.
  const Placement p = place_picture(cw, ch);
  js_present(rgba, static_cast<int>(sizeof rgba), cw, ch, p.picture.x, p.picture.y, p.picture.w,
             p.picture.h, p.fx, p.fy);
}

EM_BOOL on_animation_frame(double now_ms, void* ctx) {
  WebHost& h = *static_cast<WebHost*>(ctx);
  if (h.flying()) h.pacer.catch_up(web::frame_time_ns(now_ms));
  // A test run shows its picture when it ends; looking up the canvas's size
  // on every frame meanwhile took an eighth of its time.
  if (h.run == Run::tracing) return EM_TRUE;
  present(h, false);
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

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* ctx) {
  WebHost& h = *static_cast<WebHost*>(ctx);
  if (!h.flying()) return EM_FALSE;
  const std::string code = e->code;
  const int id = web::key_id(code);
  if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
    // A repeat is the keyboard's typematic press byte, sent again (Pause has none).
    h.keys().press(id, e->repeat ? web::repeat_bytes(code) : web::press_bytes(code),
                   web::release_bytes(code));
  } else {
    h.keys().release(id);
  }
  return page_must_not_see(code) ? EM_TRUE : EM_FALSE;
}

// Keys held while the page loses focus would never see their release.
void let_go_all(WebHost& h) {
  h.keys().release_all();
  h.typematic.let_go_all();
}

EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void* ctx) {
  WebHost& h = *static_cast<WebHost*>(ctx);
  if (h.flying()) let_go_all(h);
  return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void* ctx) {
  WebHost& h = *static_cast<WebHost*>(ctx);
  if (h.flying() && e->hidden) let_go_all(h);
  return EM_FALSE;
}

void web_idle(void* ctx) {
  WebHost& h = *static_cast<WebHost*>(ctx);
  h.live->begin_pass();
  while (!h.pacer.take()) emscripten_sleep(kWaitMs);
  h.typematic.pass([&h](int id) {
    const char* code = kButtonCodes[static_cast<size_t>(id)];
    h.keys().press(web::key_id(code), web::repeat_bytes(code), web::release_bytes(code));
  });
  h.live->deliver(raise_keyboard_interrupt);
  h.fresh = true;  // the pass about to run draws a new picture
}

void web_mode_set(void*, uint8_t mode) { js_mode_set(mode); }

bool parse_text(const char* text, int length, KeyScript& script, ScriptError& error) {
  const size_t size = text && length > 0 ? static_cast<size_t>(length) : 0;
  std::istringstream in(std::string(text ? text : "", size));
  return parse_key_script(in, script, error);
}

std::string script_error_text(const char* source, const ScriptError& e) {
  return std::string(source) + ":" + std::to_string(e.line) + ": " + e.message;
}

}  // namespace

extern "C" {

// Hooks the page's events and animation frames; once per page.
EMSCRIPTEN_KEEPALIVE void web_init() {
  const char* win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  WebHost* h = &web_host;
  emscripten_set_keydown_callback(win, h, EM_TRUE, on_key);
  emscripten_set_keyup_callback(win, h, EM_TRUE, on_key);
  emscripten_set_blur_callback(win, h, EM_TRUE, on_blur);
  emscripten_set_visibilitychange_callback(h, EM_FALSE, on_visibility);
  emscripten_request_animation_frame_loop(on_animation_frame, h);
  h->page = true;
}

// A flight (a key script of `length` bytes) for the next run to replay.
// Returns 0, or -1 with the reason in web_error() ("SOURCE:LINE: ...").
EMSCRIPTEN_KEEPALIVE int web_load_flight(const char* text, int length, const char* source) {
  KeyScript script;
  ScriptError error;
  if (!parse_text(text, length, script, error)) {
    web_host.load_error = script_error_text(source ? source : "flight", error);
    web_host.loaded.reset();
    return -1;
  }
  web_host.loaded = std::move(script);
  return 0;
}

EMSCRIPTEN_KEEPALIVE const char* web_error() { return web_host.load_error.c_str(); }

// One run of the program from a fresh start, paced, until Esc: the loaded
// flight if there is one, else live keys. Resolves when the program has ended.
EMSCRIPTEN_KEEPALIVE int web_fly() {
  WebHost& h = web_host;
  if (h.run != Run::none) return -1;
  h.run = Run::flying;
  h.pacer = PassGrid{web::kMaxPassesOwed};
  h.typematic = Typematic{};
  h.live.emplace();
  if (h.loaded) {
    h.live->play(std::move(*h.loaded), LiveRun::AfterScript::keys_steer);
    h.loaded.reset();
  }
  h.flight = "# recorded by the flyover page: the bytes the machine received, by pass\n";
  h.live->record({"the flight", [flight = &h.flight](const std::string& text, std::string&) {
                    *flight += text;
                    return true;
                  }});
  fresh_start();
  set_host({web_idle, web_mode_set, &h});
  const int status = flyover::main();
  set_host({});
  h.run = Run::none;
  present(h, true);
  return status;
}

// Ends the paced run as Esc would (the machine receives the Esc tap, and it
// is recorded); for the page to start another.
EMSCRIPTEN_KEEPALIVE void web_stop() {
  if (!web_host.flying()) return;
  const int id = web::key_id("Escape");
  web_host.keys().press(id, web::press_bytes("Escape"), web::release_bytes("Escape"));
  web_host.keys().release(id);
}

// An on-screen button or controller button (0 to 5: Up, Down, Left, Right,
// Z, Esc) goes down (1) or up (0); the page has merged its sources.
EMSCRIPTEN_KEEPALIVE void web_button(int button, int down) {
  WebHost& h = web_host;
  if (!h.flying() || button < 0 || button >= static_cast<int>(kButtonCodes.size())) return;
  const std::string code = kButtonCodes[static_cast<size_t>(button)];
  const int id = web::key_id(code);
  if (down) {
    // A button the replay holds back does not repeat either.
    if (h.keys().press(id, web::press_bytes(code), web::release_bytes(code)))
      h.typematic.hold(button);
  } else {
    h.keys().release(id);
    h.typematic.let_go(button);
  }
}

// Passes completed in the current or last run.
EMSCRIPTEN_KEEPALIVE double web_passes() {
  return web_host.live ? static_cast<double>(web_host.live->completed()) : 0;
}

// 1 while the run replays a flight whose events are not all delivered yet.
EMSCRIPTEN_KEEPALIVE int web_replaying() {
  return web_host.flying() && web_host.live->playing() ? 1 : 0;
}

// The current or last run's recording, as a key script.
EMSCRIPTEN_KEEPALIVE const char* web_flight() { return web_host.flight.c_str(); }

// The trace line of the picture now shown (the last completed pass), for a
// look at the flight from outside.
EMSCRIPTEN_KEEPALIVE const char* web_state_line() {
  static std::string line;
  line = trace_line(web_host.live ? web_host.live->completed() : 0);
  return line.c_str();
}

// The picture on screen: 320 x 200 colour indices, and 256 RGB triples.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_shown_indices() { return shown_indices; }
EMSCRIPTEN_KEEPALIVE const uint8_t* web_shown_palette() { return shown_palette; }

// Test mode: the capture tool's scripted run, unpaced, reporting its trace
// lines. Returns the passes completed, or -1 for a bad pass count or key
// script (its message goes out as a line starting "error: ").
EMSCRIPTEN_KEEPALIVE double web_trace(double frames, const char* script_text, int length) {
  if (web_host.run != Run::none) return -1;
  // Every whole number up to 2^53 is a double exactly; NaN fails both tests.
  constexpr double kMaxFrames = 9007199254740992.0;
  if (!(frames >= 0 && frames <= kMaxFrames) || std::floor(frames) != frames) {
    js_trace_lines("error: the number of passes must be a whole number from 0 to 2^53\n");
    return -1;
  }
  KeyScript script;
  ScriptError error;
  if (!parse_text(script_text, length, script, error)) {
    js_trace_lines(("error: " + script_error_text("keys", error) + "\n").c_str());
    return -1;
  }
  static double last_yield = 0;
  static std::string lines;
  last_yield = emscripten_get_now();
  lines.clear();
  ScriptedRun run;
  run.script = &script;
  run.frames = static_cast<uint64_t>(frames);
  run.on_pass = [](uint64_t pass) {
    lines += trace_line(pass);
    lines += '\n';
    if (emscripten_get_now() - last_yield >= kTraceYieldMs) {
      js_trace_lines(lines.c_str());
      lines.clear();
      js_yield();
      last_yield = emscripten_get_now();
    }
  };
  web_host.run = Run::tracing;
  const uint64_t done = run.run();
  js_trace_lines(lines.c_str());
  lines.clear();
  web_host.run = Run::none;
  present(web_host, true);
  return static_cast<double>(done);
}

}  // extern "C"
