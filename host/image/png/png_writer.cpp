/*
 * Encodes a frame as a palette PNG in memory with libpng and, for write_png, then stores the bytes
 * through OutputFile. encode_png owns the palette, the row buffer and the output vector and lends
 * encode plain pointers to them, so that a libpng error can jump back into encode without skipping
 * a destructor. The path is opened only after encoding has succeeded, so a frame that fails to
 * encode never touches it.
 */
#include "host/image/png/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "host/files/output_file.h"

namespace flyover {
namespace {

// What libpng's callbacks report back. libpng leaves by longjmp, so the
// encoding below keeps no object with a destructor alive across it.
struct Sink {
  std::vector<uint8_t>* bytes;
  char message[256];
};

void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  // Only the first message is kept, cut to 255 characters; encode_png starts it empty.
  if (sink->message[0] == '\0') std::snprintf(sink->message, sizeof sink->message, "%s", message);
  // libpng requires that its error callback never return; this lands in encode's setjmp branch.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  sink->bytes->insert(sink->bytes->end(), data, data + size);
}

void on_flush(png_structp) {}

bool encode(Sink* sink, const FrameView& frame, int scale, const png_color* palette,
            png_bytep row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Neither png nor info is assigned after this point, so both still hold their values when a jump
  // arrives here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const int bh = block_height(scale);
  png_set_write_fn(png, sink, on_write, on_flush);
  png_set_IHDR(png, info, frame.width * scale, frame.height * bh, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  const PixelDensity d = png_density(scale);
  png_set_pHYs(png, info, d.x, d.y, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    scale_row(frame, y, scale, row);
    // The same line goes out bh times: at scale 3 each frame row becomes 4 image rows.
    for (int i = 0; i < bh; ++i) png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PixelDensity png_density(int scale) {
  // A display pixel is 5 units wide and 6 tall; its block is `scale` image
  // pixels across and block_height(scale) down.
  const uint32_t x = 6 * static_cast<uint32_t>(scale);
  // At scale 3, x = 18 and y = 5 * 4 = 20; divided by 2 that gives 9:10, so a 3 x 4 block shows as
  // 3/9 by 4/10, which is 5:6.
  const uint32_t y = 5 * static_cast<uint32_t>(block_height(scale));
  const uint32_t g = std::gcd(x, y);
  return {x / g, y / g};
}

bool encode_png(const FrameView& frame, int scale, std::vector<uint8_t>& bytes,
                std::string& error) {
  const std::vector<uint8_t> rgb = palette_8bit(frame.colour_table);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  std::vector<png_byte> row(static_cast<size_t>(frame.width) * scale);
  bytes.clear();
  Sink sink{&bytes, {}};
  if (!encode(&sink, frame, scale, palette, row.data())) {
    // The message is still empty when libpng returned a null struct without calling on_error.
    error = sink.message[0] ? sink.message : "could not encode the image";
    return false;
  }
  return true;
}

bool write_png_bytes(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& error) {
  OutputFile out;
  if (!out.open(path, error)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) {
    // errno is read before abandon(), whose own calls could change it.
    error = std::string("cannot write it: ") + std::strerror(errno);
    out.abandon();
    return false;
  }
  return out.commit(error);
}

bool write_png(const std::string& path, const FrameView& frame, int scale, std::string& error) {
  std::vector<uint8_t> bytes;
  return encode_png(frame, scale, bytes, error) && write_png_bytes(path, bytes, error);
}

}  // namespace flyover
