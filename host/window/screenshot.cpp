/*
 * Names a PNG after a pass number and writes the display memory, coloured through the current
 * colour table, into it.
 */
#include "host/window/screenshot.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "host/image/png/png_writer.h"
#include "host/platform/platform.h"
#include "machine/machine.h"

namespace flyover {

std::string screenshot_path(const std::string& dir, uint64_t pass) {
  // The longest uint64_t has 20 digits, which makes 33 bytes with the terminator.
  char name[40];
  std::snprintf(name, sizeof name, "flyover-%06" PRIu64 ".png", pass);
  return (platform::utf8_path(dir) / name).string();
}

bool save_screenshot(const std::string& path, std::string& error) {
  const FrameView frame{display_memory, kScreenW, kScreenH, colour_table};
  return write_png(path, frame, 1, error);
}

}  // namespace flyover
