// The page's CRC-32 (web/crc32, built here under another name) against
// zlib's, over the lengths where its vector blocks end and the tables take over,
// and at every alignment.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" uLong flyover_web_crc32(uLong crc, const Bytef* buf, uInt len);

namespace {

TEST(WebCrc32, EqualsZlibAtEveryLengthAndAlignment) {
  std::vector<Bytef> data(70000);
  std::mt19937 gen(7);
  for (Bytef& b : data) b = static_cast<Bytef>(gen());
  std::vector<uInt> lengths;
  for (uInt n = 0; n < 40; ++n) lengths.push_back(n);
  // The lanes take whole 16-byte steps in blocks of 64, the first block short
  // (1040: one step, then a whole block), and leave the rest to the tables;
  // 64,000 is a frame.
  for (uInt n : {1016u, 1023u, 1024u, 1025u, 1031u, 1040u, 1047u, 2047u, 2048u, 3077u, 64000u, 65536u,
                 69990u})
    lengths.push_back(n);
  for (uInt len : lengths)
    for (size_t off = 0; off < 8; ++off) {
      const uLong seed = crc32(0L, data.data() + 9, 5);  // a running CRC, not only the start
      ASSERT_EQ(flyover_web_crc32(seed, data.data() + off, len), crc32(seed, data.data() + off, len))
          << "length " << len << ", offset " << off;
      ASSERT_EQ(flyover_web_crc32(0, data.data() + off, len), crc32(0, data.data() + off, len));
    }
  EXPECT_EQ(flyover_web_crc32(123, Z_NULL, 0), 0u);
}

}  // namespace
