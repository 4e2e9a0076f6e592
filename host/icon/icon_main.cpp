// flyover-icon SIZE FILE.png: the program's icon at SIZE x SIZE as an RGB
// PNG, for the menu's icons and the page's. A build tool, not installed.
#include <png.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/exit_status.h"
#include "host/files/output_file.h"
#include "host/image/icon.h"

namespace {

constexpr int kMaxSize = 4096;

int usage(const char* message) {
  std::fprintf(stderr, "flyover-icon: %s\nusage: flyover-icon SIZE FILE.png (SIZE 1 to %d)\n",
               message, kMaxSize);
  return flyover::kExitRefused;
}

int cannot_write(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "flyover-icon: cannot write %s: %s\n", path.c_str(), why.c_str());
  return flyover::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::printf("usage: flyover-icon SIZE FILE.png\n"
                "Writes the flight's first picture as a SIZE x SIZE RGB PNG (SIZE 1 to %d).\n",
                kMaxSize);
    return flyover::kExitOk;
  }
  if (argc != 3) return usage("needs a size and a file name");
  const std::string_view size_arg = argv[1];
  int size = 0;
  const auto [end, ec] = std::from_chars(size_arg.data(), size_arg.data() + size_arg.size(), size);
  if (ec != std::errc{} || end != size_arg.data() + size_arg.size() || size < 1 ||
      size > kMaxSize) {
    return usage(("bad size '" + std::string(size_arg) + "'").c_str());
  }
  const std::string path = argv[2];
  if (path.empty()) return usage("needs a file name");

  flyover::draw_icon_frame();
  const std::vector<uint32_t> argb = flyover::icon_from_display(size);
  std::vector<uint8_t> rgb;
  rgb.reserve(argb.size() * 3);
  for (uint32_t p : argb) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGB;
  // A build waits for this name, so it never sees half an icon there.
  flyover::OutputFile out;
  std::string error;
  if (!out.open(path, error)) return cannot_write(path, error);
  if (!png_image_write_to_stdio(&image, out.stream(), 0, rgb.data(), 0, nullptr))
    return cannot_write(path, image.message);
  if (!out.commit(error)) return cannot_write(path, error);
  return flyover::kExitOk;
}
