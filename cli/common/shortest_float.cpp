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

// The ten digits of `n` (below 10^10, leading zeros included) ending at `end`, two at a time.
void put_ten_digits(char* end, uint64_t n) {
  for (int pair = 1; pair <= 5; ++pair, n /= 100) std::memcpy(end - 2 * pair, digit_pairs + 2 * (n % 100), 2);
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
  // The digits end at the middle of `text`, zeros after them; the copies below are of fixed sizes, so
  // they are a few moves, and write past the text's end within shortest_float_room.
  char text[32];
  put_ten_digits(text + 16, digits);
  std::memset(text + 16, '0', 16);
  const char* const first = text + 16 - count;
  if (fixed <= scientific) {
    if (exponent >= 0) {  // the digits, then zeros: at most 14 characters, or scientific is shorter
      // to_chars writes a whole number's exact digits, which the shortest digits and zeros match only
      // below 2^24, where every integer is a float.
      if ((bits & 0x7fffffffu) >= 0x4b800000u) return std::to_chars(out, out + shortest_float_room, std::fabs(value)).ptr;
      std::memcpy(out, first, 16);
      return out + point;
    }
    if (point > 0) {  // the digits with the point among them; at most 8 after it
      std::memcpy(out, first, 16);
      out[point] = '.';
      std::memcpy(out + point + 1, first + point, 8);
      return out + count + 1;
    }
    std::memset(out, '0', 16);  // "0.", zeros, the digits
    out[1] = '.';
    std::memcpy(out + 2 - point, first, 9);
    return out + fixed;
  }
  out[0] = first[0];
  out[1] = '.';
  std::memcpy(out + 2, first + 1, 8);
  char* p = out + (count > 1 ? count + 1 : 1);
  const int power = point - 1;
  p[0] = 'e';
  p[1] = power < 0 ? '-' : '+';
  std::memcpy(p + 2, digit_pairs + 2 * (power < 0 ? -power : power), 2);
  return p + 4;
}

}  // namespace barlines::cli
