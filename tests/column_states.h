// What the span-walk tests compare and start from: the page with the column
// state as a walk leaves them, and column states as a frame leaves them or
// as no frame does.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "render/render.h"
#include "sky/sky.h"

namespace test {

using flyover::kColumns;
using flyover::kStoreBytes;
using flyover::lastc;
using flyover::lasty;
using flyover::Video;

// The page (with its store's tail) and the column state.
struct Snapshot {
  std::vector<uint8_t> video;
  std::vector<int32_t> ly, lc;
  static Snapshot take() {
    return {std::vector<uint8_t>(Video, Video + kStoreBytes),
            std::vector<int32_t>(lasty, lasty + kColumns),
            std::vector<int32_t>(lastc, lastc + kColumns)};
  }
  void restore() const {
    std::memcpy(Video, video.data(), kStoreBytes);
    std::memcpy(lasty, ly.data(), sizeof lasty);
    std::memcpy(lastc, lc.data(), sizeof lastc);
  }
};

// Names the first byte or column where `got` differs from `want`.
inline ::testing::AssertionResult same(const Snapshot& want, const Snapshot& got) {
  for (size_t k = 0; k < want.video.size(); ++k)
    if (want.video[k] != got.video[k])
      return ::testing::AssertionFailure()
             << "Video row " << k / 320 << " column " << k % 320 << ": " << int{got.video[k]}
             << ", expected " << int{want.video[k]};
  for (size_t i = 0; i < want.ly.size(); ++i)
    if (want.ly[i] != got.ly[i] || want.lc[i] != got.lc[i])
      return ::testing::AssertionFailure()
             << "column " << i << ": lasty " << got.ly[i] << " lastc " << got.lc[i] << ", expected "
             << want.ly[i] << " " << want.lc[i];
  return ::testing::AssertionSuccess();
}

// Fresh (as a frame starts), full (every column reached to the top), as a
// frame leaves them mid-way, rows under the page still to skip, and wild
// (beyond 16 bits, negative, colours past 2^24), which no frame produces.
enum class State { Fresh, Full, Frame, BelowPage, Wild };
inline const State kStates[] = {State::Fresh, State::Full, State::Frame, State::BelowPage,
                                State::Wild};
inline const char* const kStateNames[] = {"fresh", "full", "frame", "below page", "wild"};

inline void set_state(State st, std::mt19937& rng) {
  for (int i = 0; i < kColumns; ++i) {
    const auto r = static_cast<uint32_t>(rng());
    switch (st) {
      case State::Fresh:
        lasty[i] = 200;
        lastc[i] = -1;
        break;
      case State::Full:
        lasty[i] = 0;
        lastc[i] = static_cast<int32_t>(r % (255 * 65536 + 1));
        break;
      case State::Frame:
        lasty[i] = static_cast<int32_t>(r % 201);
        lastc[i] = r % 7 == 0 ? -1 : static_cast<int32_t>(rng() % (255 * 65536 + 1));
        break;
      case State::BelowPage:
        lasty[i] = 150 + static_cast<int32_t>(r % 300);
        lastc[i] = static_cast<int32_t>(rng() % (255 * 65536 + 1));
        break;
      case State::Wild:
        lasty[i] = static_cast<int32_t>(rng() % 90000) - 45000;
        lastc[i] = r % 5 == 0 ? -1 : static_cast<int32_t>(rng() % (1u << 30)) - (1 << 29);
        break;
    }
  }
}

// A slice as a frame walks one, anywhere on the map: its end points up to
// `reach` half cells apart in any direction, an eye height and a projection
// scale from the ranges a flight gives.
struct RandomSlice {
  int32_t x0, y0, x1, y1, hy, s;
};

inline RandomSlice random_slice(std::mt19937& rng, uint32_t reach) {
  RandomSlice sl{};
  sl.x0 = static_cast<int32_t>(rng());
  sl.y0 = static_cast<int32_t>(rng());
  const double th = static_cast<double>(rng() % 100000) / 100000.0 * 2 * std::numbers::pi;
  const double r = static_cast<double>(rng() % reach) * 32768.0;
  sl.x1 = static_cast<int32_t>(static_cast<uint32_t>(sl.x0) +
                               static_cast<uint32_t>(static_cast<int32_t>(std::cos(th) * r)));
  sl.y1 = static_cast<int32_t>(static_cast<uint32_t>(sl.y0) +
                               static_cast<uint32_t>(static_cast<int32_t>(std::sin(th) * r)));
  sl.hy = static_cast<int32_t>(rng() % 511) - 35;
  sl.s = 404 + static_cast<int32_t>(rng() % (7680 - 404 + 1));
  return sl;
}

}  // namespace test
