// The shortest digits from fmt's Dragonbox, laid out as std::to_chars lays them out.
#include "common/shortest_float.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace barlines::cli {

namespace {

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int digit_count(uint32_t n) {
  return 1 + (n >= 10) + (n >= 100) + (n >= 1000) + (n >= 10000) + (n >= 100000) + (n >= 1000000) +
         (n >= 10000000) + (n >= 100000000);
}

// The `width` digits of `n` (below 10^width, leading zeros included) ending at `end`, two at a time,
// right to left. Stores only: the text is never read back, which would stall on the stores just made.
void put_digits(char* end, uint32_t n, int width) {
  for (; width >= 2; width -= 2, n /= 100) {
    end -= 2;
    std::memcpy(end, digit_pairs + 2 * (n % 100), 2);
  }
  if (width) *--end = static_cast<char>('0' + n);
}

// The `count` digits of `n` ending at `end`, a point before the last `decimals` of them (0 < decimals <
// count): right to left, so the two parts need no division of their own.
void put_digits_with_point(char* end, uint32_t n, int count, int decimals) {
  int after = decimals;
  for (; after >= 2; after -= 2, n /= 100) {
    end -= 2;
    std::memcpy(end, digit_pairs + 2 * (n % 100), 2);
  }
  if (after) {
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  *--end = '.';
  put_digits(end, n, count - decimals);
}

}  // namespace

char* put_shortest_float(char* out, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  // Zeros, infinities and NaNs: to_chars itself, which the shortest digits would not change.
  if ((bits & 0x7fffffffu) == 0 || (bits & 0x7f800000u) == 0x7f800000u)
    return std::to_chars(out, out + shortest_float_room, value).ptr;
  if (bits >> 31) *out++ = '-';
  const auto decimal = fmt::detail::dragonbox::to_decimal(std::bit_cast<float>(bits & 0x7fffffffu));
  const uint32_t digits = decimal.significand;
  const int count = digit_count(digits), exponent = decimal.exponent;
  const int point = count + exponent;  // digits before the decimal point, when positive
  // to_chars writes whichever of the fixed and the scientific form is shorter, the fixed one on a tie.
  const int scientific = count + (count > 1) + 4;  // d.ddde+XX: a float's exponent has two digits
  const int fixed = exponent >= 0 ? point : point > 0 ? count + 1 : 2 - point + count;
  if (fixed <= scientific) {
    if (exponent >= 0) {  // the digits, then zeros: at most 14 characters, or scientific is shorter
      // to_chars writes a whole number's exact digits, which the shortest digits and zeros match only
      // below 2^24, where every integer is a float.
      if ((bits & 0x7fffffffu) >= 0x4b800000u) return std::to_chars(out, out + shortest_float_room, std::fabs(value)).ptr;
      std::memset(out + count, '0', 16);
      put_digits(out + count, digits, count);
      return out + point;
    }
    if (point > 0) {  // the digits with the point among them
      put_digits_with_point(out + count + 1, digits, count, -exponent);
      return out + count + 1;
    }
    std::memset(out, '0', 16);  // "0.", zeros, the digits
    out[1] = '.';
    put_digits(out + fixed, digits, count);
    return out + fixed;
  }
  char* p = out + 1;  // d, or d.ddd
  if (count > 1) {
    put_digits_with_point(out + count + 1, digits, count, count - 1);
    p = out + count + 1;
  } else {
    out[0] = static_cast<char>('0' + digits);
  }
  const int power = point - 1;
  p[0] = 'e';
  p[1] = power < 0 ? '-' : '+';
  std::memcpy(p + 2, digit_pairs + 2 * (power < 0 ? -power : power), 2);
  return p + 4;
}

}  // namespace barlines::cli
