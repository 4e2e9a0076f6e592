// Every CRC-32 the hosts may be built with against zlib's: the one this build
// chose, the zlib fall-back and the page's (on plain arrays here; web/test.sh
// runs it as WebAssembly).
#include "host/crc32/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" uint32_t flyover_crc32_zlib(uint32_t crc, const void* data, size_t size);
extern "C" uint32_t flyover_crc32_web(uint32_t crc, const void* data, size_t size);

namespace {

using Crc = uint32_t (*)(uint32_t, const void*, size_t);

uint32_t zlib_crc(uint32_t crc, const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32_z(crc, p, n));
}

std::vector<uint8_t> random_bytes(size_t n) {
  std::vector<uint8_t> data(n);
  std::mt19937 gen(7);
  for (uint8_t& b : data) b = static_cast<uint8_t>(gen());
  return data;
}

constexpr size_t kLongest = 70000;

// Every length up to past a frame, each from a running CRC and at one of the
// 64 alignments in turn; then every alignment of the first 64 bytes, from 0
// and from a running CRC, over the short lengths where folding code hands
// over to its tail and over whole frames.
TEST(Crc32, NativeEqualsZlib) {
  const std::vector<uint8_t> data = random_bytes(kLongest + 64);
  const uint32_t seed = zlib_crc(0, data.data() + 9, 5);
  ASSERT_NE(seed, 0u);
  const struct {
    const char* name;
    Crc crc;
  } crcs[] = {{"chosen", flyover_crc32}, {"zlib fall-back", flyover_crc32_zlib}};
  for (size_t len = 0; len <= kLongest; ++len) {
    const uint8_t* p = data.data() + len * 37 % 64;
    const uint32_t want = zlib_crc(seed, p, len);
    for (const auto& c : crcs) ASSERT_EQ(c.crc(seed, p, len), want) << c.name << ", length " << len;
  }
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {1023u, 1024u, 1025u, 4095u, 4096u, 64000u, 65536u, 70000u}) lengths.push_back(n);
  for (size_t off = 0; off < 64; ++off)
    for (size_t len : lengths)
      for (uint32_t start : {0u, seed}) {
        const uint8_t* p = data.data() + off;
        const uint32_t want = zlib_crc(start, p, len);
        for (const auto& c : crcs)
          ASSERT_EQ(c.crc(start, p, len), want)
              << c.name << ", length " << len << ", offset " << off << ", start " << start;
      }
  for (const auto& c : crcs) {
    // Going on from a split gives the whole buffer's CRC.
    EXPECT_EQ(c.crc(c.crc(0, data.data(), 30000), data.data() + 30000, 34000),
              zlib_crc(0, data.data(), 64000))
        << c.name;
    EXPECT_EQ(c.crc(seed, nullptr, 0), seed) << c.name;
  }
}

// The page's lanes take whole 16-byte steps in blocks of 64, the first block
// short (1040: one step, then a whole block), and leave the rest to tables.
TEST(Crc32, PageEqualsZlib) {
  const std::vector<uint8_t> data = random_bytes(kLongest);
  std::vector<size_t> lengths;
  for (size_t n = 0; n < 40; ++n) lengths.push_back(n);
  for (size_t n : {1016u, 1023u, 1024u, 1025u, 1031u, 1040u, 1047u, 2047u, 2048u, 3077u, 64000u,
                   65536u, 69990u})
    lengths.push_back(n);
  const uint32_t seed = zlib_crc(0, data.data() + 9, 5);
  for (size_t len : lengths)
    for (size_t off = 0; off < 8; ++off)
      for (uint32_t start : {0u, seed}) {
        const uint8_t* p = data.data() + off;
        ASSERT_EQ(flyover_crc32_web(start, p, len), zlib_crc(start, p, len))
            << "length " << len << ", offset " << off << ", start " << start;
      }
  EXPECT_EQ(flyover_crc32_web(seed, nullptr, 0), seed);
}

}  // namespace
