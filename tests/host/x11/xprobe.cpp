// xprobe: what the window test needs from the X server beyond xdotool, and
// the pixel arithmetic on its screenshots.
//   xprobe shot WINDOW FILE              the window's pixels as a binary PPM
//   xprobe close WINDOW                  what a window manager's close button sends
//   xprobe cursor                        whether the pointer's cursor is shown or hidden
//   xprobe window W H [vroot]            makes a black W x H window at 0,0 out of the
//                                        window manager's hands, prints its id and
//                                        keeps it until killed (a screensaver's window);
//                                        with vroot, named the desktop's virtual root
//   xprobe place WINDOW X Y W H          moves and resizes a window, to any X and Y
//                                        (xdotool takes a negative one for an option)
//   xprobe box FILE                      bounding box of the non-black pixels: X Y W H
//   xprobe kinds FILE X Y W H            percentages of the rectangle's pixels
//                                        that are sky (blue the largest part),
//                                        terrain (red well over blue) and black
//   xprobe uneven FILE X Y W H BW BH     blocks of BW x BH inside the rectangle
//                                        whose pixels are not all the same colour
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

int fail(const std::string& message) {
  std::cerr << "xprobe: " << message << "\n";
  return 2;
}

Window window_id(const char* text) { return static_cast<Window>(std::strtoul(text, nullptr, 0)); }

int shot(const char* id, const char* path) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  const Window w = window_id(id);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return fail("no such window");
  XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return fail("cannot read the window");
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << a.width << " " << a.height << "\n255\n";
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (!mask) return uint8_t{0};
    int shift = 0;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<uint8_t>(((pixel >> shift) & mask) * 255 / mask);
  };
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      const char px[3] = {static_cast<char>(channel(p, img->red_mask)),
                          static_cast<char>(channel(p, img->green_mask)),
                          static_cast<char>(channel(p, img->blue_mask))};
      out.write(px, 3);
    }
  }
  XDestroyImage(img);
  XCloseDisplay(d);
  return out ? 0 : fail(std::string("cannot write ") + path);
}

int close_window(const char* id) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window_id(id);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}

// A cursor with no pixel that is not fully transparent is a hidden one.
int cursor() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  int event_base = 0, error_base = 0;
  if (!XFixesQueryExtension(d, &event_base, &error_base)) return fail("no XFIXES");
  XFixesCursorImage* c = XFixesGetCursorImage(d);
  if (!c) return fail("cannot read the cursor");
  bool shown = false;
  for (int i = 0; i < c->width * c->height; ++i) shown = shown || (c->pixels[i] >> 24) != 0;
  XFree(c);
  XCloseDisplay(d);
  std::cout << (shown ? "shown" : "hidden") << "\n";
  return 0;
}

bool load(const char* path, Image& img) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> img.w >> img.h >> max;
  in.get();
  if (!in || magic != "P6" || max != 255 || img.w <= 0 || img.h <= 0) return false;
  img.rgb.resize(static_cast<size_t>(img.w) * img.h * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  return static_cast<bool>(in);
}

int box(const Image& img) {
  int x0 = img.w, y0 = img.h, x1 = -1, y1 = -1;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const uint8_t* p = img.at(x, y);
      if (p[0] > 8 || p[1] > 8 || p[2] > 8) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  }
  if (x1 < 0) {
    std::cout << "none\n";
  } else {
    std::cout << x0 << " " << y0 << " " << x1 - x0 + 1 << " " << y1 - y0 + 1 << "\n";
  }
  return 0;
}

bool inside(const Image& img, int x, int y, int w, int h) {
  return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= img.w && y + h <= img.h;
}

int kinds(const Image& img, int x, int y, int w, int h) {
  if (!inside(img, x, y, w, h)) return fail("rectangle outside the image");
  uint64_t sky = 0, terrain = 0, black = 0;
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) {
      const int r = img.at(i, j)[0], g = img.at(i, j)[1], b = img.at(i, j)[2];
      if (r <= 8 && g <= 8 && b <= 8) {
        ++black;
      } else if (b >= r && b >= g && b > 100) {
        ++sky;
      } else if (r > b + 20) {
        ++terrain;
      }
    }
  }
  const uint64_t n = static_cast<uint64_t>(w) * h;
  std::cout << sky * 100 / n << " " << terrain * 100 / n << " " << black * 100 / n << "\n";
  return 0;
}

int uneven(const Image& img, int x, int y, int w, int h, int bw, int bh) {
  if (!inside(img, x, y, w, h) || bw <= 0 || bh <= 0) return fail("bad rectangle or block");
  int count = 0;
  for (int by = y; by + bh <= y + h; by += bh) {
    for (int bx = x; bx + bw <= x + w; bx += bw) {
      const uint8_t* first = img.at(bx, by);
      bool same = true;
      for (int j = by; j < by + bh && same; ++j) {
        for (int i = bx; i < bx + bw && same; ++i) {
          const uint8_t* p = img.at(i, j);
          same = p[0] == first[0] && p[1] == first[1] && p[2] == first[2];
        }
      }
      count += !same;
    }
  }
  std::cout << count << "\n";
  return 0;
}

int place(const char* id, int x, int y, int w, int h) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  if (w <= 0 || h <= 0) return fail("a window of no size");
  XMoveResizeWindow(d, window_id(id), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}

int make_window(int w, int h, bool vroot) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = BlackPixel(d, DefaultScreen(d));
  const Window win = XCreateWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w),
                                   static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
  if (vroot) {
    // As a desktop with a virtual root names it: on a child of the root.
    const Atom name = XInternAtom(d, "__SWM_VROOT", False);
    XChangeProperty(d, win, name, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&win), 1);
  }
  XMapWindow(d, win);
  XSync(d, False);
  std::printf("0x%lx\n", win);
  std::fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  auto num = [&](int i) { return std::atoi(argv[i]); };
  if (cmd == "shot" && argc == 4) return shot(argv[2], argv[3]);
  if (cmd == "close" && argc == 3) return close_window(argv[2]);
  if (cmd == "cursor" && argc == 2) return cursor();
  if (cmd == "window" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "vroot")))
    return make_window(num(2), num(3), argc == 5);
  if (cmd == "place" && argc == 7) return place(argv[2], num(3), num(4), num(5), num(6));
  Image img;
  if ((cmd == "box" && argc == 3) || (cmd == "kinds" && argc == 7) ||
      (cmd == "uneven" && argc == 9)) {
    if (!load(argv[2], img)) return fail(std::string("cannot read ") + argv[2]);
    if (cmd == "box") return box(img);
    if (cmd == "kinds") return kinds(img, num(3), num(4), num(5), num(6));
    return uneven(img, num(3), num(4), num(5), num(6), num(7), num(8));
  }
  return fail("usage: xprobe shot|close|cursor|window|place|box|kinds|uneven ...");
}
