#include "host/saver/saver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "host/cli/exit_status.h"
#include "host/image/colour.h"
#include "host/image/placement.h"
#include "host/image/scaler.h"
#include "host/live/options.h"
#include "host/live/pacing.h"
#include "host/platform/platform.h"
#include "host/run/run_program.h"
#include "host/run/span_path_env.h"
#include "host/x11/lost_display.h"
#include "machine/machine.h"

namespace flyover {
namespace {

// The saver ends a hack with SIGTERM; a terminal's Ctrl-C and a hang-up end
// it as quietly. The flight ends its own way first; the process then ends
// by the signal, as a hack that had not caught it would, so that the saver
// sees a hack it stopped rather than one that exited by itself. Held off
// while the handler runs, the first signal is the one kept.
volatile std::sig_atomic_t stop_signal = 0;
void request_stop(int sig) {
  if (stop_signal == 0) stop_signal = sig;
}

// The window can vanish under the hack at any moment; the next request on it
// fails, and that ends the run rather than the process.
bool x_failed = false;
int note_x_error(Display*, XErrorEvent*) {
  x_failed = true;
  return 0;
}

// Desktops that draw their background in a window of their own name it in
// __SWM_VROOT on one of the root's children; a hack draws there.
Window virtual_root(Display* dpy) {
  const Window root = DefaultRootWindow(dpy);
  const Atom vroot = XInternAtom(dpy, "__SWM_VROOT", False);
  Window found = root, root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &root_return, &parent, &children, &n)) return root;
  for (unsigned i = 0; i < n && found == root; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && items == 1 && data) {
      found = *reinterpret_cast<Window*>(data);
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

// One 8-bit level of a 0xRRGGBB pixel, at bit `at`, moved to its field under
// a visual's mask: its top bits where the field is narrower, shifted up
// where it is wider. A mask and a shift each, so a row of pixels converts
// without a table lookup.
struct Field {
  uint32_t keep = 0;
  int left = 0, right = 0;
  uint32_t operator()(uint32_t p) const { return (p & keep) << left >> right; }
};

Field field(unsigned long mask, int at) {
  if (mask == 0) return {};
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask >> shift);
  const int dropped = bits < 8 ? 8 - bits : 0;
  const int move = shift + bits - 8 - at;
  return {(0xFFu >> dropped << dropped) << at, move > 0 ? move : 0, move < 0 ? -move : 0};
}

// The largest picture the hack draws: 4:3, the height of an 8K screen
// (7680 x 4320). It takes 100 MB here and as much again in the server's
// pixmap; a larger window, a wall of screens, has it in its middle between
// black bars. Well under 2 GiB, its sizes in Xlib's images and requests
// (ints) and in the server cannot overflow.
constexpr int kMaxPictureW = 5760, kMaxPictureH = 4320;
static_assert(uint64_t{kMaxPictureW} * kMaxPictureH * 4 <= uint64_t{INT32_MAX});

// The picture as place_picture fits it in the window, or the largest in the
// window's middle. A picture that fits in the cap's box is bound by the same
// side of the window whether or not the window is first cut to that box, so
// the cut changes only the pictures that would be larger.
Placement place_in_window(int w, int h) {
  Placement p = place_picture(std::min(w, kMaxPictureW), std::min(h, kMaxPictureH));
  p.picture.x = (w - p.picture.w) / 2;
  p.picture.y = (h - p.picture.h) / 2;
  return p;
}

// Any true-colour window whose pixels are 32 bits (depth 24, 32, and 30 on
// deep-colour screens) or 16 bits wide (depth 15 and 16): the colours are
// placed under the visual's masks, whatever their widths.
bool can_draw_in(Display* dpy, const XWindowAttributes& a) {
  if (a.visual->c_class != TrueColor) return false;
  int n = 0, bits = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(dpy, &n);
  for (int i = 0; i < n; ++i) {
    if (formats[i].depth == a.depth) bits = formats[i].bits_per_pixel;
  }
  if (formats) XFree(formats);
  return bits == 32 || bits == 16;
}

// The scaler blends each byte of a pixel as a channel of its own, so it can
// draw in the window's own format only where each mask is a whole byte.
bool whole_bytes(unsigned long mask) {
  const int shift = std::countr_zero(mask);
  return mask != 0 && shift % 8 == 0 && (mask >> shift) == 0xFF;
}

// Only the structure is Xlib's: the pixels and a shared segment's details
// are the hack's.
void destroy_image(XImage* image) {
  image->data = nullptr;
  image->obdata = nullptr;
  XDestroyImage(image);
}

class Saver {
 public:
  Saver(Display* dpy, Window win, LiveSession& session) : dpy_(dpy), win_(win), session_(session) {
    // The server reads a shared image as it lies in memory, in its own
    // byte order; the pixels are written in this machine's.
    const int native = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    can_share_ = XShmQueryExtension(dpy_) && ImageByteOrder(dpy_) == native;
    if (can_share_) completion_ = XShmGetEventBase(dpy_) + ShmCompletion;
  }
  ~Saver() {
    drop_image();
    if (gc_) XFreeGC(dpy_, gc_);
  }
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  int status() const { return status_; }

  void idle() {
    pacer_.wait_for_tick();
    session_.begin_pass();
    if (!ending_ && (stop_signal != 0 || !draw())) {
      session_.press_esc();
      ending_ = true;
    }
    session_.deliver(raise_keyboard_interrupt);
  }

 private:
  // False once the window is gone.
  bool draw();
  void convert_pixels();
  bool fit(const XWindowAttributes& a);
  bool share_image(const XWindowAttributes& a, unsigned w, unsigned h);
  void drop_image() {
    if (pixmap_) XFreePixmap(dpy_, pixmap_);
    pixmap_ = 0;
    if (segment_.address) {
      // The server lets go of the segment as it reads this, and the segment
      // goes with it.
      XShmDetach(dpy_, &shm_);
      platform::close_shared_segment(segment_);
      shm_ = {};
      in_flight_ = false;
    }
    // Fresh vectors rather than cleared ones: a large window's pixels go
    // back to the system when it shrinks.
    owned_ = std::vector<uint32_t>();
    levels_ = std::vector<uint32_t>();
    if (image_) destroy_image(image_);
    image_ = nullptr;
  }

  Display* dpy_;
  Window win_;
  LiveSession& session_;
  SteadyClock clock_;
  Pacer pacer_{clock_};
  GC gc_ = nullptr;
  int w_ = 0, h_ = 0;
  Placement placed_;
  SharpScaler scaler_;
  // Where the window's channels are not whole bytes (depth 16, 30), the
  // picture is scaled in 8-bit levels and each pixel then made of its three
  // levels; elsewhere the palette alone is.
  bool convert_ = false;
  Field red_, green_, blue_;
  // The picture in 8-bit levels where the image's pixels are 16 bits wide;
  // 32 bits wide, the scaler writes in the image itself.
  std::vector<uint32_t> levels_;
  XImage* image_ = nullptr;
  // The image in memory the server maps: each frame reaches the window in
  // one request, with no copy of its pixels through the connection. Until
  // the server says it has read them, they are not written again.
  bool can_share_ = false;
  int completion_ = -1;
  platform::SharedSegment segment_;
  XShmSegmentInfo shm_{};
  bool in_flight_ = false;
  // Else the image's pixels are ours, and Xlib splits a large image into
  // several requests; put together off screen, the frame reaches the window
  // in one copy, never torn.
  std::vector<uint32_t> owned_;
  Pixmap pixmap_ = 0;
  std::array<uint32_t, 256> palette_{};
  bool ending_ = false;
  int status_ = 0;
};

bool Saver::fit(const XWindowAttributes& a) {
  if (a.width == w_ && a.height == h_ && (image_ || placed_.picture.w == 0)) return true;
  drop_image();
  w_ = a.width;
  h_ = a.height;
  // A drawing request reaches no pixel past 32767, though a window may be
  // 65535 wide: in a wider one the picture is centred in the part it
  // reaches, and the bars start there and run on to the far edges.
  constexpr int kReach = 32767;
  placed_ = place_in_window(std::min(w_, kReach), std::min(h_, kReach));
  const PixelRect& r = placed_.picture;
  if (r.w == 0) return true;
  if (!can_draw_in(dpy_, a)) return false;
  const unsigned w = static_cast<unsigned>(r.w), h = static_cast<unsigned>(r.h);
  if (!share_image(a, w, h)) {
    image_ = XCreateImage(dpy_, a.visual, static_cast<unsigned>(a.depth), ZPixmap, 0, nullptr, w, h,
                          32, 0);
    if (!image_) return false;
  }
  if (image_->bits_per_pixel != 32 && image_->bits_per_pixel != 16) {
    drop_image();
    return false;
  }
  scaler_.configure(kScreenW, kScreenH, placed_.fx, placed_.fy, r.w, r.h);
  const Visual& v = *a.visual;
  convert_ = image_->bits_per_pixel != 32 || !whole_bytes(v.red_mask) ||
             !whole_bytes(v.green_mask) || !whole_bytes(v.blue_mask);
  red_ = field(v.red_mask, 16);
  green_ = field(v.green_mask, 8);
  blue_ = field(v.blue_mask, 0);
  if (image_->bits_per_pixel == 16) levels_.assign(static_cast<size_t>(w) * h, 0);
  if (segment_.address) return true;
  // Rows of either width are padded to 32 bits.
  owned_.assign(static_cast<size_t>(image_->bytes_per_line / 4) * h, 0);
  image_->data = reinterpret_cast<char*>(owned_.data());
  pixmap_ = XCreatePixmap(dpy_, win_, w, h, static_cast<unsigned>(a.depth));
  // The pixels are written as this machine's words; Xlib swaps them for a
  // server of the other order.
  image_->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  return true;
}

// False where the image is to be the hack's own: no extension, a segment
// the system or the server refuses.
bool Saver::share_image(const XWindowAttributes& a, unsigned w, unsigned h) {
  if (!can_share_) return false;
  XImage* image = XShmCreateImage(dpy_, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr,
                                  &shm_, w, h);
  if (!image) return false;
  std::string error;
  if (!platform::open_shared_segment(static_cast<size_t>(image->bytes_per_line) * h, segment_,
                                     error)) {
    destroy_image(image);
    shm_ = {};
    return false;
  }
  shm_.shmid = segment_.id;
  shm_.shmaddr = image->data = static_cast<char*>(segment_.address);
  shm_.readOnly = True;
  // A server on another machine has the extension but cannot map the
  // segment: it refuses the attach with an error, which comes back only
  // later. Synced on both sides, the error is the attach's alone.
  XSync(dpy_, False);
  const bool earlier = x_failed;
  x_failed = false;
  XShmAttach(dpy_, &shm_);
  XSync(dpy_, False);
  const bool refused = x_failed;
  x_failed = earlier;
  // The server has it now, or never will: removed, the segment goes when the
  // last of the two lets go, even if the hack is killed.
  platform::remove_shared_segment(segment_);
  if (refused) {
    // No server that refused one segment takes the next.
    can_share_ = false;
    platform::close_shared_segment(segment_);
    shm_ = {};
    destroy_image(image);
    return false;
  }
  image_ = image;
  return true;
}

void Saver::convert_pixels() {
  const size_t w = static_cast<size_t>(placed_.picture.w),
               h = static_cast<size_t>(placed_.picture.h);
  const Field r = red_, g = green_, b = blue_;
  const auto pixel = [r, g, b](uint32_t p) { return r(p) | g(p) | b(p); };
  const size_t line = static_cast<size_t>(image_->bytes_per_line);
  if (levels_.empty()) {
    for (size_t y = 0; y < h; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(image_->data + y * line);
      for (size_t x = 0; x < w; ++x) row[x] = pixel(row[x]);
    }
    return;
  }
  // At 16 bits a pixel's fields fit in its low half.
  for (size_t y = 0; y < h; ++y) {
    const uint32_t* from = &levels_[y * w];
    uint16_t* to = reinterpret_cast<uint16_t*>(image_->data + y * line);
    for (size_t x = 0; x < w; ++x) to[x] = static_cast<uint16_t>(pixel(from[x]));
  }
}

bool Saver::draw() {
  x_failed = false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy_, win_, &a) || x_failed) return false;
  // The hack asks for no event, yet the server sends some to every client
  // (a changed keyboard mapping, say); read, they cannot pile up in Xlib's
  // queue pass after pass.
  while (XEventsQueued(dpy_, QueuedAlready) > 0) {
    XEvent e;
    XNextEvent(dpy_, &e);
    if (e.type == completion_) {
      XShmCompletionEvent done;
      std::memcpy(&done, &e, sizeof done);
      if (done.shmseg == shm_.shmseg) in_flight_ = false;
    }
  }
  if (!gc_) {
    // Without graphics exposures, each frame's copy from the pixmap brings
    // no NoExpose event back.
    XGCValues v{};
    v.foreground = 0;
    v.graphics_exposures = False;
    gc_ = XCreateGC(dpy_, win_, GCForeground | GCGraphicsExposures, &v);
  }
  if (!fit(a)) {
    std::fprintf(stderr, "flyover: window 0x%lx: cannot draw in a window of depth %d\n", win_,
                 a.depth);
    status_ = kExitFailed;
    return false;
  }
  // The server has read the last frame by the time the sync that follows
  // it returns; where it has not yet said so, the window keeps that frame
  // for a pass.
  if (a.map_state != IsViewable || !image_ || in_flight_) return true;
  // The colour table can change on any pass; the picture's colours follow.
  palette_ = display_colours(colour_table);
  if (!convert_)
    for (uint32_t& p : palette_) p = red_(p) | green_(p) | blue_(p);
  const PixelRect& r = placed_.picture;
  if (levels_.empty()) {
    scaler_.scale(display_memory, palette_.data(), image_->data, image_->bytes_per_line);
  } else {
    scaler_.scale(display_memory, palette_.data(), levels_.data(), r.w * 4);
  }
  if (convert_) convert_pixels();
  const unsigned w = static_cast<unsigned>(r.w), h = static_cast<unsigned>(r.h);
  if (segment_.address) {
    XShmPutImage(dpy_, win_, gc_, image_, 0, 0, r.x, r.y, w, h, True);
    in_flight_ = true;
  } else {
    XPutImage(dpy_, pixmap_, gc_, image_, 0, 0, 0, 0, w, h);
    XCopyArea(dpy_, pixmap_, win_, gc_, 0, 0, w, h, r.x, r.y);
  }
  const XRectangle bars[4] = {
      {0, 0, static_cast<unsigned short>(w_), static_cast<unsigned short>(r.y)},
      {0, static_cast<short>(r.y + r.h), static_cast<unsigned short>(w_),
       static_cast<unsigned short>(h_ - r.y - r.h)},
      {0, static_cast<short>(r.y), static_cast<unsigned short>(r.x),
       static_cast<unsigned short>(r.h)},
      {static_cast<short>(r.x + r.w), static_cast<short>(r.y),
       static_cast<unsigned short>(w_ - r.x - r.w), static_cast<unsigned short>(r.h)}};
  XFillRectangles(dpy_, win_, gc_, const_cast<XRectangle*>(bars), 4);
  // Waits for the server to take the frame, so that frames never queue up,
  // and hears of a window that went meanwhile.
  XSync(dpy_, False);
  return !x_failed;
}

}  // namespace

int run_saver(const WindowOptions& options, LiveSession& session) {
  const unsigned long id = options.window_id;
  platform::on_ending_signals(request_stop, false);
  // A trace into a pipe whose reader has gone, or past the size limit, is a
  // failed write, reported, and the flight goes on.
  platform::ignore_broken_pipes_and_size_limits();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "flyover: cannot open the display %s\n",
                 name && *name ? name : "(DISPLAY is not set)");
    return kExitFailed;
  }
  XSetErrorHandler(note_x_error);
  end_run_when_display_is_lost("x11");
  Window win = id;
  if (win == 0) {
    // Read as --window-id reads its value, so that 010 is ten, not eight.
    const char* env = std::getenv("XSCREENSAVER_WINDOW");
    if (env && *env && !parse_window_id(env, win)) {
      std::fprintf(stderr, "flyover: XSCREENSAVER_WINDOW is not a window id: '%s'\n", env);
      XCloseDisplay(dpy);
      return kExitRefused;
    }
    if (win == 0) win = virtual_root(dpy);
  }
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, win, &a) || x_failed) {
    std::fprintf(stderr, "flyover: there is no window 0x%lx\n", win);
    XCloseDisplay(dpy);
    return kExitRefused;
  }
  if (!can_draw_in(dpy, a)) {
    std::fprintf(stderr, "flyover: window 0x%lx: cannot draw in a window of depth %d\n", win,
                 a.depth);
    XCloseDisplay(dpy);
    return kExitRefused;
  }
  span_path_from_environment();
  // Only now, with a window it can draw in, is the trace opened and emptied.
  std::string error;
  if (!session.open(options, error)) {
    std::fprintf(stderr, "flyover: %s\n", error.c_str());
    XCloseDisplay(dpy);
    return kExitRefused;
  }
  int status = 0;
  {
    Saver saver(dpy, win, session);
    status = run_program({[](void* ctx) { static_cast<Saver*>(ctx)->idle(); }, nullptr, &saver});
    if (status == 0) status = saver.status();
  }
  XCloseDisplay(dpy);
  if (status == 0 && session.failed()) status = 1;
  // Every pass went to the files in a write of its own, so they are whole
  // now; a run that failed says so by its status instead.
  if (status == 0 && stop_signal != 0) platform::end_by_signal(stop_signal);
  return status;
}

}  // namespace flyover
