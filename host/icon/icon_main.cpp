// flyover-icon SIZE FILE.png: the program's icon at SIZE x SIZE as an RGB
// PNG, for the menu's icons and the page's. flyover-icon FILE.ico: the icon
// Windows shows for the programs, every size it asks for in one file. A
// build tool, not installed.
#include <png.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/exit_status.h"
#include "host/files/output_file.h"
#include "host/image/icon.h"

namespace {

constexpr int kMaxSize = 4096;
// What Windows draws icons at: title bars, the taskbar, Explorer's views,
// at 100 % to 200 % scaling; it scales the nearest down for the rest.
constexpr std::array<int, 6> kIcoSizes = {16, 24, 32, 48, 64, 256};

int usage(const char* message) {
  std::fprintf(stderr,
               "flyover-icon: %s\nusage: flyover-icon SIZE FILE.png (SIZE 1 to %d)\n"
               "       flyover-icon FILE.ico\n",
               message, kMaxSize);
  return flyover::kExitRefused;
}

int cannot_write(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "flyover-icon: cannot write %s: %s\n", path.c_str(), why.c_str());
  return flyover::kExitFailed;
}

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() > end.size() && s.substr(s.size() - end.size()) == end;
}

// The icon at `size` as a PNG in memory: RGB, or RGBA (all opaque) for an
// icon file, whose readers take 32-bit images everywhere.
bool encode(int size, bool alpha, std::vector<uint8_t>& bytes, std::string& error) {
  const std::vector<uint32_t> argb = flyover::icon_from_display(size);
  std::vector<uint8_t> pixels;
  pixels.reserve(argb.size() * 4);
  for (uint32_t p : argb) {
    pixels.push_back(static_cast<uint8_t>(p >> 16));
    pixels.push_back(static_cast<uint8_t>(p >> 8));
    pixels.push_back(static_cast<uint8_t>(p));
    if (alpha) pixels.push_back(static_cast<uint8_t>(p >> 24));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t n = 0;
  if (!png_image_write_to_memory(&image, nullptr, &n, 0, pixels.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  bytes.resize(n);
  if (!png_image_write_to_memory(&image, bytes.data(), &n, 0, pixels.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  bytes.resize(n);
  return true;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// An icon file: a directory of entries, each image a whole PNG (which
// Windows reads in icons since Vista), 256 written as 0 in the byte a side
// has in the entry.
bool encode_ico(std::vector<uint8_t>& out, std::string& error) {
  std::vector<std::vector<uint8_t>> images;
  for (int size : kIcoSizes) {
    if (!encode(size, true, images.emplace_back(), error)) return false;
  }
  put16(out, 0);  // reserved
  put16(out, 1);  // an icon, not a cursor
  put16(out, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const uint8_t side = static_cast<uint8_t>(kIcoSizes[i] & 0xFF);
    out.push_back(side);
    out.push_back(side);
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // colour planes
    put16(out, 32);  // bits a pixel
    put32(out, static_cast<uint32_t>(images[i].size()));
    put32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::printf("usage: flyover-icon SIZE FILE.png\n"
                "       flyover-icon FILE.ico\n"
                "Writes the flight's first picture as a SIZE x SIZE RGB PNG (SIZE 1 to %d),\n"
                "or as a Windows icon file at 16, 24, 32, 48, 64 and 256 pixels.\n",
                kMaxSize);
    return flyover::kExitOk;
  }
  std::string path;
  int size = 0;
  if (argc == 2) {
    path = argv[1];
    if (!ends_with(path, ".ico")) return usage("one argument is an icon file, FILE.ico");
  } else if (argc == 3) {
    const std::string_view size_arg = argv[1];
    const auto [end, ec] =
        std::from_chars(size_arg.data(), size_arg.data() + size_arg.size(), size);
    if (ec != std::errc{} || end != size_arg.data() + size_arg.size() || size < 1 ||
        size > kMaxSize) {
      return usage(("bad size '" + std::string(size_arg) + "'").c_str());
    }
    path = argv[2];
    if (path.empty()) return usage("needs a file name");
  } else {
    return usage("needs a size and a file name");
  }

  flyover::draw_icon_frame();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!(size == 0 ? encode_ico(bytes, error) : encode(size, false, bytes, error)))
    return cannot_write(path, error);
  // A build waits for this name, so it never sees half an icon there.
  flyover::OutputFile out;
  if (!out.open(path, error)) return cannot_write(path, error);
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) {
    out.abandon();
    return cannot_write(path, "a write failed");
  }
  if (!out.commit(error)) return cannot_write(path, error);
  return flyover::kExitOk;
}
