// The page's "%.9g" (host/run/decimal) against the C library's, over the
// cases where rounding, the choice of style and the fall-backs turn, and over
// random floats (the trace's numbers) and doubles.
#include "host/run/decimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace {

void expect_as_printf(double v) {
  char ours[32], theirs[64];
  const size_t n = flyover::format_g9(v, ours);
  std::snprintf(theirs, sizeof theirs, "%.9g", v);
  ASSERT_STREQ(ours, theirs) << "bits " << std::hex << [&] {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  }();
  ASSERT_EQ(n, std::strlen(theirs));
}

TEST(FormatG9, TurningPoints) {
  const double cases[] = {
      0.0, -0.0, 1.0, -1.0, 0.2f, 133.728821f, -15.2971592f, 0.00439805817f,
      // Ties at the ninth digit, both ways (2^-13 = 0.0001220703125, 2^-14 ...).
      std::ldexp(1.0, -13), std::ldexp(1.0, -14), std::ldexp(3.0, -15), 0.5, 2.5, 1234567885.0,
      // Rounding that carries into a tenth digit, and the styles' borders.
      999999999.0, 999999999.5, 999999999.4, 1e9, 123456789.0, 1234567890.0, 0.0001,
      0.00009999999995, 0.000099999999949, 1e-5, 9.9999999949e-5, 1e100, 1e-100, 123e300,
      // Outside the exact integer range: the C library's own conversion.
      DBL_MAX, DBL_MIN, DBL_TRUE_MIN, std::ldexp(1.0, -1022) / 3, 1e-300,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), FLT_MAX, FLT_MIN, FLT_TRUE_MIN};
  for (double v : cases) expect_as_printf(v);
}

TEST(FormatG9, RandomFloatsAndDoubles) {
  std::mt19937_64 gen(11);
  for (int i = 0; i < 1000000; ++i) {
    const auto bits = static_cast<uint32_t>(gen());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    expect_as_printf(f);
  }
  for (int i = 0; i < 300000; ++i) {
    const uint64_t bits = gen();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    expect_as_printf(d);
    // And doubles of the size of the flight's numbers.
    expect_as_printf(std::ldexp(static_cast<double>(bits >> 11), -static_cast<int>(bits % 70)));
  }
}

}  // namespace
