// The element-wise kernels: plain loops over contiguous floats, written so that the compiler
// vectorizes them (no branch the vector units cannot select, sqrt without errno).
#include "lines/elementwise.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace barlines::cli {

namespace {

inline bool truth(float x) { return std::fabs(x) > 0.0f; }
inline float flag(bool b) { return b ? 1.0f : 0.0f; }

// max and min without a branch. `a > b ? a : b` is the processor's own max, which gives b when the two
// are equal or unordered; taken both ways round, it gives a and b for +0 and -0, whose bits' AND is the
// +0 of max (their OR the -0 of min) and which is the larger operand itself otherwise. With a NaN
// operand, a NaN.
inline uint32_t mask(bool b) { return 0u - static_cast<uint32_t>(b); }

template <bool larger>
inline float extreme(float a, float b) {
  const uint32_t one_way = std::bit_cast<uint32_t>(larger ? (a > b ? a : b) : (a < b ? a : b));
  const uint32_t other_way = std::bit_cast<uint32_t>(larger ? (b > a ? b : a) : (b < a ? b : a));
  const uint32_t r = larger ? one_way & other_way : one_way | other_way;
  const uint32_t nan = mask(a != a || b != b);
  return std::bit_cast<float>((nan & std::bit_cast<uint32_t>(a + b)) | (~nan & r));
}

template <class F>
void unary(F f, const Operand& x, float* r, size_t n) {
  const float* a = x.values;
  if (x.scalar) {
    const float v = f(a[0]);
    for (size_t i = 0; i < n; ++i) r[i] = v;
    return;
  }
  for (size_t i = 0; i < n; ++i) r[i] = f(a[i]);
}

// One loop for each arrangement of scalar and array operands, so that each is a plain loop.
template <class F>
void binary(F f, const Operand& x, const Operand& y, float* r, size_t n) {
  const float* a = x.values;
  const float* b = y.values;
  if (x.scalar && y.scalar) {
    const float v = f(a[0], b[0]);
    for (size_t i = 0; i < n; ++i) r[i] = v;
  } else if (x.scalar) {
    const float s = a[0];
    for (size_t i = 0; i < n; ++i) r[i] = f(s, b[i]);
  } else if (y.scalar) {
    const float s = b[0];
    for (size_t i = 0; i < n; ++i) r[i] = f(a[i], s);
  } else {
    for (size_t i = 0; i < n; ++i) r[i] = f(a[i], b[i]);
  }
}

void choose(const Operand& c, const Operand& x, const Operand& y, float* r, size_t n) {
  if (c.scalar) {
    const Operand& chosen = truth(c.values[0]) ? x : y;
    unary([](float v) { return v; }, chosen, r, n);
    return;
  }
  const float* condition = c.values;
  if (!x.scalar && !y.scalar) {
    const float *a = x.values, *b = y.values;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t chosen = mask(truth(condition[i]));
      r[i] = std::bit_cast<float>((chosen & std::bit_cast<uint32_t>(a[i])) | (~chosen & std::bit_cast<uint32_t>(b[i])));
    }
    return;
  }
  const size_t dx = x.scalar ? 0 : 1, dy = y.scalar ? 0 : 1;
  for (size_t i = 0; i < n; ++i) r[i] = truth(condition[i]) ? x.values[i * dx] : y.values[i * dy];
}

}  // namespace

void apply_elementwise(Operation operation, std::span<const Operand> o, float* r, size_t n) {
  switch (operation) {
    case Operation::negate: return unary([](float a) { return -a; }, o[0], r, n);
    case Operation::abs: return unary([](float a) { return std::fabs(a); }, o[0], r, n);
    case Operation::sqrt: return unary([](float a) { return std::sqrt(a); }, o[0], r, n);
    case Operation::logical_not: return unary([](float a) { return flag(!truth(a)); }, o[0], r, n);
    case Operation::add: return binary([](float a, float b) { return a + b; }, o[0], o[1], r, n);
    case Operation::subtract: return binary([](float a, float b) { return a - b; }, o[0], o[1], r, n);
    case Operation::multiply: return binary([](float a, float b) { return a * b; }, o[0], o[1], r, n);
    case Operation::divide: return binary([](float a, float b) { return a / b; }, o[0], o[1], r, n);
    case Operation::less: return binary([](float a, float b) { return flag(a < b); }, o[0], o[1], r, n);
    case Operation::less_equal: return binary([](float a, float b) { return flag(a <= b); }, o[0], o[1], r, n);
    case Operation::greater: return binary([](float a, float b) { return flag(a > b); }, o[0], o[1], r, n);
    case Operation::greater_equal: return binary([](float a, float b) { return flag(a >= b); }, o[0], o[1], r, n);
    case Operation::equal: return binary([](float a, float b) { return flag(a == b); }, o[0], o[1], r, n);
    // Ordered and unequal: a NaN is no value, so it differs from nothing.
    case Operation::not_equal: return binary([](float a, float b) { return flag(a < b || a > b); }, o[0], o[1], r, n);
    case Operation::logical_and: return binary([](float a, float b) { return flag(truth(a) && truth(b)); }, o[0], o[1], r, n);
    case Operation::logical_or: return binary([](float a, float b) { return flag(truth(a) || truth(b)); }, o[0], o[1], r, n);
    case Operation::max: return binary(extreme<true>, o[0], o[1], r, n);
    case Operation::min: return binary(extreme<false>, o[0], o[1], r, n);
    case Operation::choose: return choose(o[0], o[1], o[2], r, n);
    case Operation::call:
    case Operation::number:
    case Operation::name: break;
  }
}

}  // namespace barlines::cli
