#include "host/image/gif/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace flyover {
namespace {

int gif_output(GifFileType* gif, const GifByteType* data, int size) {
  auto* sink = static_cast<GifWriter::Sink*>(gif->UserData);
  const size_t n = std::fwrite(data, 1, static_cast<size_t>(size), sink->file);
  if (n != static_cast<size_t>(size) && sink->error == 0) sink->error = errno ? errno : EIO;
  return static_cast<int>(n);
}

// The screen descriptor's aspect byte: (width / height of a pixel) * 64 - 15,
// 0 for square pixels. Few viewers honour it; it costs nothing to be right.
GifByteType aspect_byte(int scale) {
  const double ratio = 5.0 * block_height(scale) / (6.0 * scale);
  const long byte = std::lround(ratio * 64) - 15;
  return byte == 49 ? 0 : static_cast<GifByteType>(std::clamp(byte, 1L, 255L));
}

ColorMapObject* colour_map(const uint8_t* table) {
  GifColorType colours[256];
  const auto rgb = display_colours(table);
  for (size_t i = 0; i < 256; ++i) colours[i] = {red_of(rgb[i]), green_of(rgb[i]), blue_of(rgb[i])};
  return GifMakeMapObject(256, colours);
}

int to_memory(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

// One image as it goes into the file: its graphic control extension, image
// descriptor, local colour table if `local_table`, and LZW data. giflib
// writes it through a handle of its own whose screen descriptor is dropped;
// nothing of one image's encoding carries over to the next.
bool encode_image(const FrameView& frame, int scale, uint32_t delay_cs, bool local_table,
                  std::vector<uint8_t>& out, int& error) {
  out.clear();
  // Enough for most frames of the flight at scale 1 (about a quarter of the
  // pixels); larger ones grow.
  out.reserve(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) / 2 + 1024);
  error = 0;
  GifFileType* gif = EGifOpen(&out, to_memory, &error);
  if (!gif) return false;
  ColorMapObject* map = colour_map(frame.colour_table);
  const int width = frame.width * scale, height = frame.height * block_height(scale);
  bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
  const size_t begin = out.size();

  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = static_cast<int>(delay_cs);
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  const size_t ext_size = EGifGCBToExtension(&gcb, ext);
  ok = ok &&
       EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(ext_size), ext) == GIF_OK &&
       EGifPutImageDesc(gif, 0, 0, width, height, false, local_table ? map : nullptr) == GIF_OK;
  std::vector<uint8_t> row(static_cast<size_t>(width));
  const int bh = block_height(scale);
  for (int y = 0; ok && y < frame.height; ++y) {
    for (int i = 0; ok && i < bh; ++i) {
      // giflib may mask the line in place, so it is rebuilt for every row.
      scale_row(frame, y, scale, row.data());
      ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
    }
  }
  const size_t end = out.size();
  if (!ok) error = gif->Error ? gif->Error : E_GIF_ERR_NOT_ENOUGH_MEM;
  int ignored;
  EGifCloseFile(gif, &ignored);
  if (map) GifFreeMapObject(map);
  if (!ok) return false;
  out.resize(end);
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(begin));
  return true;
}

// Longest delay one image can carry; a longer still is stored as repeats.
constexpr uint64_t kMaxDelayCs = 65000;

}  // namespace

GifSchedule::Step GifSchedule::add(bool repeats) {
  const uint64_t start = frame_start_cs(frames_++, passes_per_frame_);
  if (held_ && repeats) return {Fate::lengthens, 0};
  if (held_ && start - held_start_ < kMinDelayCs) return {Fate::replaces, 0};
  const uint64_t put = ready_ ? held_start_ - ready_start_ : 0;
  ready_ = held_;
  ready_start_ = held_start_;
  held_ = true;
  held_start_ = start;
  return {Fate::held, put};
}

GifSchedule::End GifSchedule::finish() const {
  if (!held_) return {0, 0};
  const uint64_t end = frame_start_cs(frames_, passes_per_frame_);
  const uint64_t last = end - held_start_;
  if (!ready_) return {0, std::max<uint64_t>(last, kMinDelayCs)};
  const uint64_t before = held_start_ - ready_start_;
  if (last >= kMinDelayCs) return {before, last};
  // Too short to be shown as it is: it begins a little early if the image
  // before can spare the time, else that image stays up instead.
  if (before - (kMinDelayCs - last) >= kMinDelayCs)
    return {before - (kMinDelayCs - last), kMinDelayCs};
  return {end - ready_start_, 0};
}

GifWriter::~GifWriter() { abandon(); }

bool GifWriter::open(const std::string& path, int width, int height, int scale,
                     uint64_t passes_per_frame, std::string& error) {
  abandon();
  width_ = width;
  height_ = height;
  scale_ = scale;
  schedule_ = GifSchedule(passes_per_frame);
  images_written_ = 0;
  ready_.valid = pending_.valid = false;
  global_table_.clear();
  if (!out_.open(path, error)) return false;
  sink_ = {out_.stream(), 0};
  gif_ = EGifOpen(&sink_, gif_output, &gif_error_);
  if (!gif_) return fail(error);
  EGifSetGifVersion(gif_, true);
  return true;
}

void GifWriter::hold(Held& h, const FrameView& frame) {
  h.valid = true;
  const size_t n = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  h.pixels = std::make_shared<const std::vector<uint8_t>>(frame.pixels, frame.pixels + n);
  h.table.assign(frame.colour_table, frame.colour_table + 768);
}

bool GifWriter::add_frame(const FrameView& frame, std::string& error) {
  if (!gif_) {
    error = "not open";
    return false;
  }
  const bool repeats =
      pending_.valid &&
      std::memcmp(pending_.pixels->data(), frame.pixels, pending_.pixels->size()) == 0 &&
      std::memcmp(pending_.table.data(), frame.colour_table, 768) == 0;
  const GifSchedule::Step step = schedule_.add(repeats);
  switch (step.fate) {
    case GifSchedule::Fate::lengthens: return true;
    case GifSchedule::Fate::replaces: hold(pending_, frame); return true;
    case GifSchedule::Fate::held:
      if (step.put_ready_cs && !put_image(ready_, step.put_ready_cs)) return fail(error);
      std::swap(ready_, pending_);
      hold(pending_, frame);
      return true;
  }
  return true;
}

bool GifWriter::finish(std::string& error) {
  if (!gif_) {
    error = "not open";
    return false;
  }
  if (!schedule_.holds()) {
    abandon();
    error = "no frame to record";
    return false;
  }
  const GifSchedule::End end = schedule_.finish();
  bool ok = (!end.ready_cs || put_image(ready_, end.ready_cs)) &&
            (!end.held_cs || put_image(pending_, end.held_cs));
  ready_.valid = pending_.valid = false;
  // Waits for the images still being encoded; a pool stopped by another
  // writer's failure has dropped some.
  if (pool_ && !pool_->finish()) ok = false;
  if (!ok) return fail(error);
  const int closed = EGifCloseFile(gif_, &gif_error_);
  gif_ = nullptr;
  if (closed != GIF_OK || sink_.error) return fail(error);
  return out_.commit(error);
}

bool GifWriter::put_image(const Held& h, uint64_t delay_cs) {
  while (delay_cs > kMaxDelayCs) {
    if (!put_one_image(h, kMaxDelayCs)) return false;
    delay_cs -= kMaxDelayCs;
  }
  return put_one_image(h, static_cast<uint32_t>(delay_cs));
}

bool GifWriter::put_one_image(const Held& h, uint32_t delay_cs) {
  if (images_written_ == 0) {
    // The first image's colours become the global table, and the loop
    // extension has to come before any image.
    global_table_ = h.table;
    ColorMapObject* map = colour_map(global_table_.data());
    gif_->AspectByte = aspect_byte(scale_);
    const int put =
        EGifPutScreenDesc(gif_, width_ * scale_, height_ * block_height(scale_), 8, 0, map);
    GifFreeMapObject(map);
    if (put != GIF_OK) return false;
    static const GifByteType kLoopForever[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif_, 3, kLoopForever) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK)
      return false;
  }

  ++images_written_;
  // Encoded apart from the file (by the pool's workers if there is a pool)
  // and written here in turn, so the bytes are the same either way.
  auto image = std::make_shared<EncodedImage>();
  auto encode = [image, pixels = h.pixels, table = h.table, width = width_, height = height_,
                 scale = scale_, delay_cs, local = h.table != global_table_] {
    image->ok = encode_image({pixels->data(), width, height, table.data()}, scale, delay_cs, local,
                             image->bytes, image->error);
  };
  auto deliver = [this, image] { return write_image(*image); };
  if (pool_) {
    pool_->submit(std::move(encode), std::move(deliver));
  } else {
    encode();
    deliver();
  }
  return sink_.error == 0 && gif_error_ == 0;
}

bool GifWriter::write_image(const EncodedImage& image) {
  if (!gif_) return true;  // abandoned meanwhile
  if (!image.ok) {
    gif_error_ = image.error ? image.error : E_GIF_ERR_NOT_ENOUGH_MEM;
    return false;
  }
  if (sink_.error) return false;
  if (std::fwrite(image.bytes.data(), 1, image.bytes.size(), sink_.file) != image.bytes.size()) {
    sink_.error = errno ? errno : EIO;
    return false;
  }
  return true;
}

bool GifWriter::fail(std::string& error) {
  if (gif_ && gif_->Error) gif_error_ = gif_->Error;
  if (sink_.error)
    error = std::string("cannot write it: ") + std::strerror(sink_.error);
  else if (gif_error_)
    error = GifErrorString(gif_error_) ? GifErrorString(gif_error_) : "GIF encoding failed";
  else
    error = "GIF encoding failed";
  abandon();
  return false;
}

void GifWriter::abandon() {
  if (gif_) {
    int ignored;
    EGifCloseFile(gif_, &ignored);
    gif_ = nullptr;
  }
  out_.abandon();
  ready_.valid = pending_.valid = false;
}

}  // namespace flyover
