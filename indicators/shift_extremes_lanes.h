// Window extremes on vectors: the full windows of short periods are rescanned with one output per lane,
// each lane comparing in the definition's order; the rest goes through the one-element-at-a-time parts
// (shift_extremes.h), whose cost per output does not grow with n. Instantiated for each instruction
// set's vector type by paths_lanes.h; internal linkage throughout.
#pragma once

#include <cstdint>

#include "shift_extremes.h"

namespace barlines {
namespace {

struct Highest {
  template <class V>
  static typename V::F replace(typename V::F c, typename V::F m) {
    return V::max(c, m);
  }
  static constexpr auto running = serial::highest_running, head = serial::highest_head;
  static constexpr auto blocks = serial::highest_blocks, rescan = serial::highest_rescan;
};

struct Lowest {
  template <class V>
  static typename V::F replace(typename V::F c, typename V::F m) {
    return V::select_not_ge(c, m);
  }
  static constexpr auto running = serial::lowest_running, head = serial::lowest_head;
  static constexpr auto blocks = serial::lowest_blocks, rescan = serial::lowest_rescan;
};

// Up to this period a rescan of the window in vectors costs less than the blocks.
template <class V>
constexpr int32_t rescan_limit = 8 * V::floats;

template <class V, class Rule>
void rescan_lanes(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  using F = typename V::F;
  constexpr int width = V::floats, chains = V::chains;
  int64_t i = first;
  for (; i + width * chains <= count; i += width * chains) {
    F m[chains];
    for (int c = 0; c < chains; ++c) m[c] = V::load(x + i + c * width);
    for (int64_t j = 1; j < n; ++j)
      for (int c = 0; c < chains; ++c) m[c] = Rule::template replace<V>(V::load(x + i + c * width - j), m[c]);
    for (int c = 0; c < chains; ++c) V::store(r + i + c * width, m[c]);
  }
  for (; i + width <= count; i += width) {
    F m = V::load(x + i);
    for (int64_t j = 1; j < n; ++j) m = Rule::template replace<V>(V::load(x + i - j), m);
    V::store(r + i, m);
  }
  Rule::rescan(x, i, count, n, r);
}

// Vector loads and stores move the bits as they are.
template <class V>
void shift_lanes(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  constexpr int width = V::floats;
  int64_t i = first;
  for (; i + 4 * width <= count; i += 4 * width) {
    const typename V::F v0 = V::load(x + i - n), v1 = V::load(x + i - n + width), v2 = V::load(x + i - n + 2 * width),
                        v3 = V::load(x + i - n + 3 * width);
    V::store(r + i, v0);
    V::store(r + i + width, v1);
    V::store(r + i + 2 * width, v2);
    V::store(r + i + 3 * width, v3);
  }
  for (; i + width <= count; i += width) V::store(r + i, V::load(x + i - n));
  plain::shift(x, i, count, n, r);
}

template <class V, class Rule>
void window_extreme_lanes(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  if (a >= count) return;
  if (n == 0) return Rule::running(x, a, count, r);
  const int64_t full = a + n;
  Rule::head(x, a, full < count ? full : count, r);
  if (full >= count) return;
  if (n <= rescan_limit<V>)
    rescan_lanes<V, Rule>(x, full, count, n, r);
  else
    Rule::blocks(x, full, count, n, r);
}

}  // namespace
}  // namespace barlines
