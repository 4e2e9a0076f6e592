// The page host: the engine's own blocking program, with ASYNCIFY letting it
// hand control back to the browser at the machine's idle point. The run
// sleeps until the next animation frame whenever no pass is due, so frames
// release passes at 70 Hz and show the picture; key events queue until the
// next pass. Every run records the bytes the machine receives as
// a key script, and a run can replay one instead of taking live keys. The
// page's script (web/src, bundled into page.js) calls the exports below;
// EMSCRIPTEN_KEEPALIVE on each is what exports it, and the link names no
// list of its own.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "host/crc32/crc32.h"
#include "host/image/colour.h"
#include "host/image/placement.h"
#include "host/image/scaler.h"
#include "host/image/video_picture.h"
#include "host/input/typematic.h"
#include "host/live/live_run.h"
#include "host/run/key_script.h"
#include "host/run/pass_grid.h"
#include "host/run/run_program.h"
#include "host/run/scripted_run.h"
#include "host/run/trace.h"
#include "host/web/web_host.h"
#include "machine/machine.h"

namespace {

using namespace flyover;

// Test mode lets the page breathe this often, by time, not by passes.
constexpr double kTraceYieldMs = 100;
// Test mode's pass counts and a flight's passes: every whole number up to
// 2^53 is a JavaScript number exactly.
constexpr uint64_t kMaxPasses = uint64_t{1} << 53;

// What the host is doing: nothing, a paced run that keys and frames drive,
// or test mode's unpaced one.
enum class Run { none, flying, tracing };

// Test mode's running digest of the trace it hands over.
struct TraceDigest {
  uint32_t crc = 0;
  uint64_t bytes = 0;
};

// All that the page's runs keep between the exports' calls. There is one,
// and nothing copies it: the engine's hooks hold its address.
struct WebHost {
  WebHost() = default;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  Run run = Run::none;
  bool page = false;   // web_init has run: there is a page to draw on
  bool fresh = false;  // a pass has run since the picture was last shown
  // The stage in device pixels as the page last measured it, and as the
  // picture on screen was placed in it.
  int stage_w = 0, stage_h = 0;
  int last_w = 0, last_h = 0;
  uint64_t shown_pass = 0;  // the pass whose picture is on screen
  std::string shown_line;   // and its trace line
  PassGrid pacer{web::kMaxPassesOwed};
  std::optional<LiveRun> live;        // the paced run under way, or the last one
  Typematic typematic;                // for the buttons: a keyboard repeats by itself
  std::optional<KeyScript> loaded;    // the flight the next run replays
  std::string flight;                 // the paced run's recording
  std::string load_error;             // why the last web_load_flight refused its text
  std::optional<KeyScript> replayed;  // the flight the paced run replays, whole
  // Save video: the next run hands every frame over (armed), this one does
  // (video), and the last pass handed over.
  bool video_armed = false, video = false;
  uint64_t video_pass = 0;
  // The colour table last handed over with a frame, and it as Y'CbCr.
  uint8_t video_table[256 * 3] = {};
  uint8_t video_ycbcr[256 * 3] = {};

  // The picture on screen as colour indices and 8-bit palette, for Save
  // picture; and as the page draws it: scaled by the window's sharp scaler
  // to its place in device pixels, 8-bit RGBA, through each index's pixel.
  uint8_t shown_indices[kScreenBytes] = {};
  uint8_t shown_palette[256 * 3] = {};
  uint32_t rgba_palette[256] = {};
  SharpScaler scaler;
  Placement scaled_for;  // the placement the scaler is configured for
  std::vector<uint8_t> scaled;

  std::string trace_error;  // why the last test run was refused
  TraceDigest trace_digest;
  // Test mode's lines not yet handed over, and when it last let the page breathe.
  std::string trace_lines;
  double last_yield = 0;

  bool flying() const { return run == Run::flying; }
  KeyQueue& keys() { return live->keys(); }
};
// The exports below are the page's only way in, so they reach the host
// through this; the engine's hooks and the browser's callbacks are given it.
WebHost web_host;

// The JavaScript inside these is clang-format's to leave alone: it would
// split its arrows ("= >"), which no JavaScript parser reads.
// clang-format off
EM_JS(void, js_present, (const uint8_t* pixels, int x, int y, int w, int h), {
  if (Module.flyoverPresent)
    Module.flyoverPresent(HEAPU8.subarray(pixels, pixels + 4 * w * h), x, y, w, h);
});

EM_JS(void, js_mode_set, (int mode), {
  if (Module.flyoverModeSet) Module.flyoverModeSet(mode);
});

// Sleeps until the browser's next animation frame; returns its time stamp.
// No timer is involved, so a waiting run costs the page nothing between frames.
EM_ASYNC_JS(double, js_next_frame, (), {
  return await new Promise(resolve => requestAnimationFrame(resolve));
});

EM_JS(void, js_replay_done, (), {
  if (Module.flyoverReplayDone) Module.flyoverReplayDone();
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

// Trace lines, each ending in a newline, handed over in batches as bytes: a
// call into JavaScript and a text decoding for each pass would cost more than
// the pass. The page keeps them as it likes (a file's parts, the last lines).
EM_JS(void, js_trace_bytes, (const char* text, size_t size), {
  if (Module.flyoverTrace) Module.flyoverTrace(HEAPU8.slice(text, text + size));
});

// A completed pass's frame for Save video: its colour indices, and the
// colour table as Y'CbCr (256 Y', then 256 Cb, then 256 Cr) when it is not
// the one handed over before, else null. The page posts them on to its
// encoder at once; the scaling and encoding happen there.
EM_JS(void, js_video_frame, (double pass, const uint8_t* indices, int size, const uint8_t* table), {
  if (Module.flyoverVideoFrame)
    Module.flyoverVideoFrame(pass, HEAPU8.slice(indices, indices + size),
                             table ? HEAPU8.slice(table, table + 768) : null);
});
// clang-format on

// Hands the frame of the pass just completed to Save video. Copying 64,000
// bytes is all the frame loop pays, so recording never changes its pace.
void hand_over_frame(WebHost& h) {
  const uint64_t pass = h.live->completed();
  if (!h.video || pass == 0 || pass == h.video_pass) return;
  const bool first = h.video_pass == 0;
  h.video_pass = pass;
  const bool changed = first || std::memcmp(h.video_table, colour_table, sizeof h.video_table) != 0;
  if (changed) {
    std::memcpy(h.video_table, colour_table, sizeof h.video_table);
    uint8_t* ycbcr = h.video_ycbcr;
    ycbcr_tables(colour_table, ycbcr, ycbcr + 256, ycbcr + 512);
  }
  js_video_frame(static_cast<double>(pass), display_memory, kScreenBytes,
                 changed ? h.video_ycbcr : nullptr);
}

// The picture of the last pass as Save picture takes it, and each colour
// index's pixel as the page draws it (bytes R, G, B, 255 in memory order);
// the page's script does no colour arithmetic of its own.
void take_picture(WebHost& h) {
  const auto colours = display_colours(colour_table);
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t r = red_of(colours[i]), g = green_of(colours[i]), b = blue_of(colours[i]);
    h.shown_palette[i * 3] = r;
    h.shown_palette[i * 3 + 1] = g;
    h.shown_palette[i * 3 + 2] = b;
    h.rgba_palette[i] = 0xFF000000u | uint32_t{b} << 16 | uint32_t{g} << 8 | r;
  }
  std::memcpy(h.shown_indices, display_memory, kScreenBytes);
}

// Shows the picture of the last completed pass, if it is new or the stage has
// changed size, and remembers which pass it is: Save picture and stateLine()
// describe what is on screen, not the pass the engine has reached since.
// The picture goes to the page at its size in device pixels, scaled as the
// window scales it, so that the compositor has nothing left to scale.
void present(WebHost& h, bool force) {
  if (!h.page) return;
  const int cw = h.stage_w, ch = h.stage_h;
  const bool resized = cw != h.last_w || ch != h.last_h;
  if (!force && !resized && !h.fresh) return;
  h.last_w = cw;
  h.last_h = ch;
  h.fresh = false;
  take_picture(h);
  h.shown_pass = h.live ? h.live->completed() : 0;
  h.shown_line = trace_line(h.shown_pass);
  // No texture cap: the scaler writes the page's pixels itself.
  const Placement p = place_picture(cw, ch);
  const PixelRect& r = p.picture;
  if (r.w > 0 && r.h > 0) {
    if (!(p == h.scaled_for)) {
      h.scaler.configure(kScreenW, kScreenH, p.fx, p.fy, r.w, r.h);
      h.scaled.resize(static_cast<size_t>(r.w) * static_cast<size_t>(r.h) * 4);
      h.scaled_for = p;
    }
    h.scaler.scale(h.shown_indices, h.rgba_palette, h.scaled.data(), std::ptrdiff_t{r.w} * 4);
  }
  js_present(h.scaled.data(), r.x, r.y, r.w, r.h);
}

// Keys that would scroll or otherwise act on the page, and those the program
// reads, keep their default action from happening.
bool page_must_not_see(const std::string& code) {
  static const std::set<std::string> kCodes = {"ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
                                               "Space",   "PageUp",    "PageDown",  "Home",
                                               "End",     "Escape",    "KeyZ",      "Numpad8",
                                               "Numpad2", "Numpad4",   "Numpad6",   "Backspace"};
  return kCodes.count(code) != 0;
}

// Tab is the page's own, as Alt+Enter and F12 are the window's: it moves the
// focus between the controls and never reaches the machine.
bool page_key(const std::string& code) { return code == "Tab"; }

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* ctx) {
  WebHost& h = *static_cast<WebHost*>(ctx);
  if (!h.flying()) return EM_FALSE;
  const std::string code = e->code;
  if (page_key(code)) return EM_FALSE;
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
  hand_over_frame(h);
  while (!h.pacer.take()) {
    // The passes of this frame are done: show the last, then wait for the next.
    present(h, false);
    h.pacer.catch_up(web::frame_time_ns(js_next_frame()));
  }
  h.typematic.pass([&h](int id) {
    const std::string_view code = web::known_codes()[static_cast<size_t>(id)];
    h.keys().press(id, web::repeat_bytes(code), web::release_bytes(code));
  });
  const bool replaying = h.live->playing();
  h.live->deliver(raise_keyboard_interrupt);
  if (replaying && !h.live->playing()) js_replay_done();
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

// A pass count in plain decimal digits from 0 to 2^53, worded as the capture
// tool words its --frames: "" when it is good.
std::string pass_count_error(std::string_view text, uint64_t& value) {
  if (text.empty()) return "trace needs a number; the value is empty";
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text[0] == '+' || ptr != end || ec == std::errc::invalid_argument)
    return "'" + std::string(text) + "' is not a whole number";
  if (ec == std::errc::result_out_of_range || value > kMaxPasses)
    return std::string(text) + " is out of range (0 to " + std::to_string(kMaxPasses) + ")";
  return {};
}

void hand_over_trace(WebHost& h) {
  std::string& lines = h.trace_lines;
  h.trace_digest.crc = flyover_crc32(h.trace_digest.crc, lines.data(), lines.size());
  h.trace_digest.bytes += lines.size();
  js_trace_bytes(lines.data(), lines.size());
  lines.clear();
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
  h->page = true;
}

// The stage's size in device pixels, which the page measures as it changes
// (its CSS size or the device pixel ratio); between runs the picture is
// placed again at once, and a paced run places it at its next frame.
EMSCRIPTEN_KEEPALIVE void web_resize(int w, int h) {
  web_host.stage_w = w;
  web_host.stage_h = h;
  if (web_host.run == Run::none) present(web_host, false);
}

// A flight (a key script of `length` bytes, read as the capture tool reads a
// file) for the next run to replay. Returns 0, or -1 with the reason in
// web_error() ("SOURCE:LINE: ..."); a refused flight leaves the one loaded
// before it, if any, to fly.
EMSCRIPTEN_KEEPALIVE int web_load_flight(const char* text, int length, const char* source) {
  KeyScript script;
  ScriptError error;
  const std::string name = source ? source : "flight";
  if (length <= 0) {
    web_host.load_error = name + ": empty, not a flight";
    return -1;
  }
  if (!parse_text(text, length, script, error)) {
    web_host.load_error = script_error_text(name.c_str(), error);
    return -1;
  }
  if (!script.events.empty() && script.events.back().pass > kMaxPasses) {
    web_host.load_error = name + ": its last pass, " + std::to_string(script.events.back().pass) +
                          ", is past 2^53, more than a replay can reach";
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
  h.replayed = std::move(h.loaded);
  h.loaded.reset();
  if (h.replayed) h.live->play(*h.replayed, LiveRun::AfterScript::keys_steer);
  h.video = h.video_armed;
  h.video_armed = false;
  h.video_pass = 0;
  h.flight = "# recorded by the flyover page: the bytes the machine received, by pass\n";
  h.live->record({"the flight", [flight = &h.flight](const std::string& text, std::string&) {
                    *flight += text;
                    return true;
                  }});
  const int status = run_program({web_idle, web_mode_set, &h});
  h.run = Run::none;
  h.video = false;
  present(h, true);
  return status;
}

// Save video: the next run hands every completed pass's frame to the page
// (web_video_arm), until web_video_stop or the run's end.
EMSCRIPTEN_KEEPALIVE void web_video_arm() { web_host.video_armed = true; }
EMSCRIPTEN_KEEPALIVE void web_video_stop() {
  web_host.video_armed = false;
  web_host.video = false;
}

// For the next run, the flight this one replays, from its start, if it is
// still replaying: 1 if so, 0 (nothing loaded) if not.
EMSCRIPTEN_KEEPALIVE int web_replay_again() {
  WebHost& h = web_host;
  if (!h.flying() || !h.live->playing() || !h.replayed) return 0;
  h.loaded = h.replayed;
  return 1;
}

// Ends the paced run as Esc would (the machine receives the Esc tap, and it
// is recorded); for the page to start another.
EMSCRIPTEN_KEEPALIVE void web_stop() {
  if (!web_host.flying()) return;
  const int id = web::key_id("Escape");
  web_host.keys().press(id, web::press_bytes("Escape"), web::release_bytes("Escape"));
  web_host.keys().release(id);
}

// An on-screen or controller button goes down (1) or up (0): the key it
// stands for, by KeyboardEvent.code (the page's button table names it); the
// page has merged its sources.
EMSCRIPTEN_KEEPALIVE void web_button(const char* button_key, int down) {
  WebHost& h = web_host;
  if (!h.flying() || !button_key) return;
  const std::string code = button_key;
  const int id = web::key_id(code);
  if (id < 0) return;
  if (down) {
    // A button the replay holds back does not repeat either.
    if (h.keys().press(id, web::press_bytes(code), web::release_bytes(code))) h.typematic.hold(id);
  } else {
    h.keys().release(id);
    h.typematic.let_go(id);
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

// The trace line of the pass whose picture is on screen, for a look at the
// flight from outside.
EMSCRIPTEN_KEEPALIVE const char* web_state_line() { return web_host.shown_line.c_str(); }
// That pass, which Save picture names.
EMSCRIPTEN_KEEPALIVE double web_shown_pass() { return static_cast<double>(web_host.shown_pass); }

// The page's one CRC-32 (zlib's), for the chunks of a saved picture.
EMSCRIPTEN_KEEPALIVE uint32_t web_crc32(uint32_t crc, const uint8_t* data, int size) {
  return flyover_crc32(crc, data, size > 0 ? static_cast<size_t>(size) : 0);
}

// The picture on screen: 320 x 200 colour indices, and 256 RGB triples.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_shown_indices() { return web_host.shown_indices; }
EMSCRIPTEN_KEEPALIVE const uint8_t* web_shown_palette() { return web_host.shown_palette; }

// Why the last web_trace refused its run ("" when it ran).
EMSCRIPTEN_KEEPALIVE const char* web_trace_error() { return web_host.trace_error.c_str(); }

// Test mode: the capture tool's scripted run of `count` passes (its text, in
// the capture tool's rules for --frames), unpaced, handing over its trace as
// bytes. Returns the passes completed, or -1 for a bad count or key script,
// with the reason in web_trace_error().
EMSCRIPTEN_KEEPALIVE double web_trace(const char* count, const char* script_text, int length) {
  WebHost& h = web_host;
  std::string& error = h.trace_error;
  if (h.run != Run::none) return -1;
  uint64_t frames = 0;
  error = pass_count_error(count ? count : "", frames);
  KeyScript script;
  ScriptError script_error;
  if (error.empty() && !parse_text(script_text, length, script, script_error))
    error = script_error_text("keys", script_error);
  if (!error.empty()) return -1;
  h.last_yield = emscripten_get_now();
  h.trace_lines.clear();
  h.trace_digest = {};
  ScriptedRun run;
  run.script = &script;
  run.frames = frames;
  run.on_pass = [&host = h](uint64_t pass) {
    host.trace_lines += trace_line(pass);
    host.trace_lines += '\n';
    if (emscripten_get_now() - host.last_yield >= kTraceYieldMs) {
      hand_over_trace(host);
      js_yield();
      host.last_yield = emscripten_get_now();
    }
  };
  h.run = Run::tracing;
  const uint64_t done = run.run();
  hand_over_trace(h);
  h.run = Run::none;
  present(h, true);
  return static_cast<double>(done);
}

// The trace's CRC-32 (zlib's) and its length in bytes, so far in the current
// test run or of the last.
EMSCRIPTEN_KEEPALIVE uint32_t web_trace_crc() { return web_host.trace_digest.crc; }
EMSCRIPTEN_KEEPALIVE double web_trace_bytes() {
  return static_cast<double>(web_host.trace_digest.bytes);
}

}  // extern "C"
