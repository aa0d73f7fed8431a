// Window extremes on vectors: the full windows of short periods are rescanned with one output per lane,
// each lane comparing in the definition's order; those of longer periods combine block prefixes and
// suffixes (van Herk/Gil-Werman) in vectors where they hold no NaN. The rest goes through the
// one-element-at-a-time parts (shift_extremes.h). Instantiated for each instruction set's vector type by
// paths_lanes.h; internal linkage throughout.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "paired_loads.h"
#include "shift_extremes.h"

namespace barlines {
namespace {

// replace(c, m): the scan's test, c replacing m. ext(older, newer): the extreme of two elements of a window
// without NaNs, ties going to the newer one, which the scan meets first; associative, and idempotent, so
// that a vector may take in an element twice.
struct Highest {
  template <class V>
  static typename V::F replace(typename V::F c, typename V::F m) {
    return V::max(c, m);
  }
  template <class V>
  static typename V::F ext(typename V::F older, typename V::F newer) {
    return V::max(older, newer);
  }
  static float ext(float older, float newer) { return older > newer ? older : newer; }
  static constexpr float nothing = -std::numeric_limits<float>::infinity();
  // The replacement where neither value is a NaN, one operation; whether it differs from replace() with
  // NaNs.
  template <class V>
  static typename V::F replace_among_numbers(typename V::F c, typename V::F m) {
    return V::max(c, m);
  }
  static constexpr bool nan_rule_differs = false;
  static constexpr auto running = serial::highest_running, head = serial::highest_head;
  static constexpr auto blocks = serial::highest_blocks, rescan = serial::highest_rescan;
};

struct Lowest {
  template <class V>
  static typename V::F replace(typename V::F c, typename V::F m) {
    return V::select_not_ge(c, m);
  }
  template <class V>
  static typename V::F ext(typename V::F older, typename V::F newer) {
    return V::min(older, newer);
  }
  static float ext(float older, float newer) { return older < newer ? older : newer; }
  static constexpr float nothing = std::numeric_limits<float>::infinity();
  template <class V>
  static typename V::F replace_among_numbers(typename V::F c, typename V::F m) {
    return V::min(c, m);
  }
  static constexpr bool nan_rule_differs = true;
  static constexpr auto running = serial::lowest_running, head = serial::lowest_head;
  static constexpr auto blocks = serial::lowest_blocks, rescan = serial::lowest_rescan;
};

// Up to this period a rescan of the window in vectors costs less than the blocks. With 16 lanes the
// blocks cost the same from N = 40 on (0.3 to 0.45 ns an output), the rescan N / 90 ns and more.
template <class V>
constexpr int32_t rescan_limit = V::floats == 16 ? 32 : 8 * V::floats;

// Whether p[0 .. len) holds a NaN; len >= V::floats.
template <class V>
bool any_nan_in(const float* p, int64_t len) {
  bool nan = false;
  for (int64_t t = 0;; t += V::floats) {
    const int64_t at = t + V::floats > len ? len - V::floats : t;
    nan |= V::any_nan(V::load(p + at));
    if (at + V::floats == len) return nan;
  }
}

template <class V, class Rule>
void rescan_lanes(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  using F = typename V::F;
  constexpr int width = V::floats, chains = V::chains;
  int64_t i = first;
  for (; i + width * chains <= count; i += width * chains) {
    F m[chains];
    for (int c = 0; c < chains; ++c) m[c] = V::load(x + i + c * width);
    if (n - 1 >= width && !(Rule::nan_rule_differs && any_nan_in<V>(x + i - n + 1, width * chains + n - 1)))
      fold_paired<V>(x + i, 1, n, m, [](F m, F c) { return Rule::template replace_among_numbers<V>(c, m); });
    else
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

// Within a vector: lane j the extreme of lanes 0 .. j (prefix) or of lanes j .. last (suffix), the higher
// lane being the newer element.
template <class V, class Rule, int k = 1>
typename V::F prefix(typename V::F v) {
  if constexpr (k < V::floats)
    return prefix<V, Rule, 2 * k>(Rule::template ext<V>(V::template from_lower<k>(v), v));
  else
    return v;
}

template <class V, class Rule, int k = 1>
typename V::F suffix(typename V::F v) {
  if constexpr (k < V::floats)
    return suffix<V, Rule, 2 * k>(Rule::template ext<V>(v, V::template from_higher<k>(v)));
  else
    return v;
}

// p[t] = lane t of v for t in [from, to).
template <class V>
void store_lanes(float* p, typename V::F v, int64_t from, int64_t to) {
  float lanes[V::floats];
  V::store(lanes, v);
  std::memcpy(p + from, lanes + from, sizeof(float) * static_cast<size_t>(to - from));
}

template <class V>
typename V::F filled(float value) {
  float values[V::floats];
  for (float& v : values) v = value;
  return V::load(values);
}

// The outputs of block [s, end), end <= s + n, whose windows hold no NaN, in vectors: the suffix parts
// x[k .. s - 1] of the block before, from s - 1 down, parked in r[k + n - 1]; then the prefix parts
// x[s .. i], from s up, each combined with the suffix part parked in r[i] (none for the block's last
// output, i = s + n - 1). A vector that would reach past the range starts at its end instead and takes in
// some elements again, which the idempotent combination allows for its new lanes. Needs n > V::floats,
// and no NaN in x[s - n + 1 .. s). Returns whether x[s .. end) holds a NaN, and r[s .. end) is then in any
// state.
template <class V, class Rule>
bool clean_block_lanes(const float* x, int64_t s, int64_t end, int32_t n, float* r) {
  using F = typename V::F;
  constexpr int width = V::floats;
  const int64_t lowest_k = s - n + 1, last_parked = end - n;
  F carry = filled<V>(Rule::nothing);
  for (int64_t top = s;;) {
    const int64_t k = top - width < lowest_k ? lowest_k : top - width;
    const F inner = suffix<V, Rule>(V::load(x + k));
    const F part = Rule::template ext<V>(inner, carry);
    // The same as part's lane 0 in every lane, with one operation on the carried chain.
    carry = Rule::template ext<V>(V::first_everywhere(inner), carry);
    // Lanes from top on took in the carry's older elements: they are not the suffix parts of their own.
    const int64_t parked = (top <= last_parked + 1 ? top : last_parked + 1) - k;
    if (parked == width)
      V::store(r + k + n - 1, part);
    else if (parked > 0)
      store_lanes<V>(r + k + n - 1, part, 0, parked);
    if (k == lowest_k) break;
    top = k;
  }
  if (s + n - 1 < end) r[s + n - 1] = Rule::nothing;
  bool nan = false;
  if (end - s < width) {
    float p = Rule::nothing;
    for (int64_t i = s; i < end; ++i) {
      nan |= x[i] != x[i];
      p = Rule::ext(p, x[i]);
      r[i] = Rule::ext(r[i], p);
    }
    return nan;
  }
  carry = filled<V>(Rule::nothing);
  for (int64_t i = s;;) {
    const int64_t j = i + width > end ? end - width : i;
    const F v = V::load(x + j);
    nan |= V::any_nan(v);
    const F inner = prefix<V, Rule>(v);
    const F part = Rule::template ext<V>(carry, inner);
    carry = Rule::template ext<V>(carry, V::last_everywhere(inner));
    // Lanes below i took in the carry's newer elements, and hold their outputs already.
    const F out = Rule::template ext<V>(V::load(r + j), part);
    if (j == i)
      V::store(r + j, out);
    else
      store_lanes<V>(r + j, out, i - j, width);
    if (j + width == end) break;
    i = j + width;
  }
  return nan;
}

// The full windows from first = a + n on, block by block; a block with a NaN in its windows goes through
// the element-at-a-time rules.
// the element-at-a-time rules. A block's windows reach back into the block before, whose NaNs are known
// by then.
template <class V, class Rule>
void blocks_lanes(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  bool nan_before = any_nan_in<V>(x + first - n + 1, n - 1);
  for (int64_t s = first; s < count; s += n) {
    const int64_t end = count - s < n ? count : s + n;
    bool nan_here;
    if (nan_before) {
      nan_here = end - s >= V::floats ? any_nan_in<V>(x + s, end - s) : true;
      Rule::blocks(x, s, end, n, r);
    } else {
      nan_here = clean_block_lanes<V, Rule>(x, s, end, n, r);
      if (nan_here) Rule::blocks(x, s, end, n, r);
    }
    nan_before = nan_here;
  }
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
    blocks_lanes<V, Rule>(x, full, count, n, r);
}

}  // namespace
}  // namespace barlines
