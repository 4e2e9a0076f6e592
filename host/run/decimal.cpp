#include "host/run/decimal.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace flyover {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr int kDigits = 9;

// base^i for i in 0..count - 1.
template <int base, int count>
struct Powers {
  u128 p[count];
  constexpr Powers() : p{} {
    p[0] = 1;
    for (int i = 1; i < count; ++i) p[i] = p[i - 1] * base;
  }
};
constexpr Powers<10, 39> kTen;  // the powers of ten that fit 128 bits
constexpr Powers<5, 55> kFive;

int decimal_length(u128 n) {
  int d = 1;
  while (d < 39 && n >= kTen.p[d]) ++d;
  return d;
}

// Where the exact integers would pass 128 bits, and for infinities and NaN.
size_t by_printf(double v, char* out) {
  return static_cast<size_t>(std::snprintf(out, 32, "%.9g", v));
}

}  // namespace

size_t format_g9(double v, char* out) {
  uint64_t bits;  // std::bit_cast, which the page's C++ library lacks
  std::memcpy(&bits, &v, sizeof bits);
  const bool negative = bits >> 63;
  const auto biased = static_cast<int>(bits >> 52 & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return by_printf(v, out);
  char* p = out;
  if (negative) *p++ = '-';
  if (biased == 0 && m == 0) {
    *p++ = '0';
    *p = '\0';
    return static_cast<size_t>(p - out);
  }
  int e;
  if (biased == 0) {
    e = -1074;
  } else {
    m |= uint64_t{1} << 52;
    e = biased - 1075;
  }
  // |v| = m 2^e with m odd: then |v| = n 10^-k exactly, n = m 5^k for k = -e.
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  e += zeros;
  const int mbits = 64 - std::countl_zero(m);
  u128 n;
  int k;
  if (e >= 0) {
    if (mbits + e > 127) return by_printf(v, out);
    n = static_cast<u128>(m) << e;
    k = 0;
  } else {
    k = -e;
    // 5^k has fewer than 2.33 k bits, and m 5^k at most mbits more.
    if (mbits + (k * 233 + 99) / 100 > 127) return by_printf(v, out);
    n = m * kFive.p[k];
  }
  // Nine significant digits, the rest rounded half to even.
  int length = decimal_length(n);
  int exponent = length - 1 - k;  // of the leading digit
  uint64_t q;
  if (length > kDigits) {
    const u128 unit = kTen.p[length - kDigits];
    u128 rest;
    if (n >> 64 == 0) {  // one instruction, where the 128-bit division is a library call
      q = static_cast<uint64_t>(n) / static_cast<uint64_t>(unit);
      rest = static_cast<uint64_t>(n) % static_cast<uint64_t>(unit);
    } else {
      q = static_cast<uint64_t>(n / unit);
      rest = n % unit;
    }
    const u128 half = unit / 2;
    if (rest > half || (rest == half && (q & 1))) ++q;
    if (q == 1000000000) {
      q = 100000000;
      ++exponent;
    }
  } else {
    q = static_cast<uint64_t>(n * kTen.p[kDigits - length]);
  }
  char digits[kDigits];
  for (int i = kDigits - 1; i >= 0; --i, q /= 10) digits[i] = static_cast<char>('0' + q % 10);
  int used = kDigits;
  while (used > 1 && digits[used - 1] == '0') --used;

  if (exponent >= -4 && exponent < kDigits) {
    if (exponent < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < -exponent - 1; ++i) *p++ = '0';
      std::memcpy(p, digits, static_cast<size_t>(used));
      p += used;
    } else {
      const int whole = exponent + 1;
      for (int i = 0; i < whole; ++i) *p++ = i < used ? digits[i] : '0';
      if (used > whole) {
        *p++ = '.';
        std::memcpy(p, digits + whole, static_cast<size_t>(used - whole));
        p += used - whole;
      }
    }
  } else {
    *p++ = digits[0];
    if (used > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, static_cast<size_t>(used - 1));
      p += used - 1;
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int x = exponent < 0 ? -exponent : exponent;
    if (x >= 100) *p++ = static_cast<char>('0' + x / 100);
    *p++ = static_cast<char>('0' + x / 10 % 10);
    *p++ = static_cast<char>('0' + x % 10);
  }
  *p = '\0';
  return static_cast<size_t>(p - out);
}

}  // namespace flyover
