// Recursive smoothers. The single chain: the term that depends only on x (the current element's weighted
// share, divided where the formula divides) computed ahead in vectors, so that only the previous output's
// term, the addition and the rounding to single precision stay on the chain. The exponential and the
// weight M of N, whose steps contract, also run as many chains side by side (chain_blocks below) on
// long lines. Instantiated for each instruction set's vector type by paths_lanes.h; internal linkage
// throughout.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "smoothers.h"
#include "wrapping.h"

namespace barlines {
namespace {

// ahead(D) and ahead(double) give the term of x; chain(term, previous) the step's value in double. The terms
// of the next vector of outputs are computed before the steps of the current one, so that they overlap.
template <class V, class Ahead, class Chain>
void recurse_lanes(const float* x, int64_t count, int32_t n, float* r, Ahead ahead, Chain chain) {
  constexpr int width = V::doubles;
  const int64_t first = int64_t{n} - 1;
  if (first >= count) return;
  float previous = first > 0 ? r[first - 1] : 0.0f;
  int64_t i = first;
  if (i + width <= count) {
    typename V::D current = ahead(V::widen(x + i));
    for (; i + width <= count; i += width) {
      const typename V::D next = i + 2 * width <= count ? ahead(V::widen(x + i + width)) : current;
      alignas(64) double terms[width];
      V::store(terms, current);
      // Kept a loop: unrolled, the compiler pairs two steps into one vector operation, which lengthens
      // the chain by the shuffles that build it.
#pragma GCC unroll 1
      for (int k = 0; k < width; ++k) {
        previous = static_cast<float>(chain(terms[k], static_cast<double>(previous)));
        r[i + k] = previous;
      }
      current = next;
    }
  }
  for (; i < count; ++i) {
    previous = static_cast<float>(chain(ahead(static_cast<double>(x[i])), static_cast<double>(previous)));
    r[i] = previous;
  }
}

// The vector operations of V, and the same on a single double, for the terms computed ahead.
template <class V>
struct Terms : V {
  using V::div;
  using V::mul;
  static double mul(double a, double b) { return a * b; }
  static double div(double a, double b) { return a / b; }
  template <class T>
  static T splat(double v) {
    if constexpr (std::is_same_v<T, double>)
      return v;
    else
      return V::set(v);
  }
};

template <class V>
void integer_weight_lanes(const float* x, int64_t count, int32_t n, float* r) {
  using O = Terms<V>;
  const double weight = n, carry = wrapping_sub(1, n);
  recurse_lanes<V>(
      x, count, n, r, [=](auto xi) { return O::mul(O::template splat<decltype(xi)>(weight), xi); },
      [=](double term, double prev) { return term + carry * prev; });
}

// The contractive smoothers, exponential and weight M of N: r[i] = float(term + (carry * r[i - 1]) / divisor),
// term = (weight * x[i]) / divisor.
struct Contraction {
  double weight, carry, divisor;
  double term(double xi) const { return (weight * xi) / divisor; }
  float step(double term, float previous) const {
    return static_cast<float>(term + (carry * static_cast<double>(previous)) / divisor);
  }
  // Steps over which the distance between two chains shrinks by a factor e; 0 when it never shrinks.
  double reach() const {
    const double c = carry < 0 ? -carry : carry, d = divisor < 0 ? -divisor : divisor;
    return c < d ? d / (d - c) : 0.0;
  }
};

inline bool same_value(float a, float b) {
  uint32_t p, q;
  std::memcpy(&p, &a, sizeof p);
  std::memcpy(&q, &b, sizeof q);
  return p == q || (a != a && b != b);
}

// Outputs the checked chain takes at a time.
constexpr int64_t checked_stretch = 64;

// The literal chain from r[begin - 1] (the seed +0 when begin is 0) through [begin, end), at about half
// the latency of its steps: in each stretch a guess multiplies the previous output by carry / divisor,
// where the literal step multiplies and divides, and nearly always rounds to the same float. Beside each
// guess the literal step from the guess before it is computed, off the chain, in the time the guesses
// take: up to the first that differs (a NaN for a NaN) the guesses are the literal chain's, by induction;
// from there the stretch goes on with the literal steps alone.
inline void chain_checked(const float* x, int64_t begin, int64_t end, float* r, const Contraction& s) {
  if (begin >= end) return;
  const double factor = s.carry / s.divisor;
  double terms[checked_stretch];
  // outs[0] the output before the stretch, outs[k + 1] the stretch's k-th; literal[k] the step from outs[k].
  float outs[checked_stretch + 1], literal[checked_stretch];
  outs[0] = begin > 0 ? r[begin - 1] : 0.0f;
  for (int64_t at = begin; at < end; at += checked_stretch) {
    const int64_t len = end - at < checked_stretch ? end - at : checked_stretch;
    float guess = outs[0];
    for (int64_t k = 0; k < len; ++k) {
      terms[k] = s.term(static_cast<double>(x[at + k]));
      literal[k] = s.step(terms[k], guess);
      guess = static_cast<float>(terms[k] + factor * static_cast<double>(guess));
      outs[k + 1] = guess;
    }
    if (std::memcmp(literal, outs + 1, sizeof(float) * static_cast<size_t>(len)) != 0) {
      int64_t k = 0;
      while (k < len && same_value(literal[k], outs[k + 1])) ++k;
      if (k < len) outs[k + 1] = literal[k];
      for (++k; k < len; ++k) outs[k + 1] = s.step(terms[k], outs[k]);
    }
    std::memcpy(r + at, outs + 1, sizeof(float) * static_cast<size_t>(len));
    outs[0] = outs[len];
  }
}

// r[begin, end) holds a chain that may have started from a wrong state. Steps the literal chain from
// r[begin - 1] until it meets the value already there: two chains that hold the same float at one index
// are the same chain from there on, and a NaN stays a NaN whatever comes after.
inline void settle(const float* x, int64_t begin, int64_t end, float* r, const Contraction& s) {
  float previous = r[begin - 1];
  for (int64_t i = begin; i < end; ++i) {
    previous = s.step(s.term(static_cast<double>(x[i])), previous);
    if (same_value(previous, r[i])) return;
    r[i] = previous;
  }
}

// out[t][i] = in[i][t] for a tile of 4 by 4 floats, the bits unchanged.
inline void transpose4(const float* const (&in)[4], float* const (&out)[4]) {
  __m128 a = _mm_loadu_ps(in[0]), b = _mm_loadu_ps(in[1]), c = _mm_loadu_ps(in[2]), d = _mm_loadu_ps(in[3]);
  _MM_TRANSPOSE4_PS(a, b, c, d);
  _mm_storeu_ps(out[0], a);
  _mm_storeu_ps(out[1], b);
  _mm_storeu_ps(out[2], c);
  _mm_storeu_ps(out[3], d);
}

// How the block-parallel chain runs on V: `vectors` vectors of chains, and steps per round (the floats
// that each chain moves through a buffer at a time). Three vectors of 8 keep the divider as busy as six:
// fewer lanes, longer blocks, less warm-up in all.
template <class V>
struct ChainLanes {
  static constexpr int vectors = V::doubles == 8 ? 3 : sizeof(void*) == 8 ? 6 : 4, lanes = V::doubles * vectors,
                       round = 32;
};

// The line cut into blocks, one per lane: lane 0 runs the literal chain from the seed; lane k > 0 starts
// `warmup` steps before its block, from a state that the plain exponential recursion (in double,
// no rounding, multiplications only) reaches over up to 2 * warmup elements before that. The lanes run in
// vectors, and store only their blocks; then each block, in order, is settled from its true entry. The
// elements after the last block follow serially. Whatever the warm-up, the bits are the literal chain's;
// the warm-up decides only how soon the settling meets the lane.
template <class V>
void chain_blocks(const float* x, int64_t count, int32_t n, float* r, const Contraction& s, int64_t warmup) {
  using D = typename V::D;
  using Lanes = ChainLanes<V>;
  constexpr int width = V::doubles, vectors = Lanes::vectors, lanes = Lanes::lanes, round = Lanes::round;
  const int64_t first = int64_t{n} - 1;
  if (first >= count) return;
  const int64_t block = (count - first - warmup) / lanes;
  if (block < 1) return chain_checked(x, first, count, r, s);

  // Lane k's exact run starts at first + k * block; its stored block at that plus warmup (lane 0: at first).
  int64_t start[lanes];
  for (int k = 0; k < lanes; ++k) start[k] = first + k * block;
  alignas(64) float xs[round * lanes], rs[round * lanes];
  // xs[j * lanes + k] = x[from[k] + j], in tiles of 4 lanes by 4 steps.
  const auto gather = [&](const int64_t* from, int64_t steps) {
    for (int k = 0; k < lanes; k += 4) {
      int64_t j = 0;
      for (; j + 4 <= steps; j += 4)
        transpose4({x + from[k] + j, x + from[k + 1] + j, x + from[k + 2] + j, x + from[k + 3] + j},
                   {xs + j * lanes + k, xs + (j + 1) * lanes + k, xs + (j + 2) * lanes + k, xs + (j + 3) * lanes + k});
      for (; j < steps; ++j)
        for (int i = 0; i < 4; ++i) xs[j * lanes + k + i] = x[from[k + i] + j];
    }
  };

  // The guesses: each lane's approach to its start, lane 0's discarded (it starts from the seed).
  const int64_t approach = 2 * warmup < block ? 2 * warmup : block;
  int64_t from[lanes];
  for (int k = 0; k < lanes; ++k) from[k] = start[k > 0 ? k : 1] - approach;
  alignas(64) double guess[lanes];
  for (int k = 0; k < lanes; ++k) {
    const float g = x[from[k]];
    guess[k] = g - g == 0.0f ? g : 0.0;
  }
  D state[vectors];
  for (int v = 0; v < vectors; ++v) state[v] = V::load(guess + v * width);
  const D alpha = V::set(s.weight / s.divisor), rho = V::set(s.carry / s.divisor);
  for (int64_t q = 0; q < approach; q += round) {
    const int64_t steps = approach - q < round ? approach - q : round;
    gather(from, steps);
    for (int k = 0; k < lanes; ++k) from[k] += steps;
    for (int64_t j = 0; j < steps; ++j)
      for (int v = 0; v < vectors; ++v)
        state[v] = V::add(V::mul(alpha, V::widen(xs + j * lanes + v * width)), V::mul(rho, state[v]));
  }
  for (int v = 0; v < vectors; ++v) V::store_narrowed(rs + v * width, state[v]);
  rs[0] = first > 0 ? r[first - 1] : 0.0f;
  for (int v = 0; v < vectors; ++v) state[v] = V::widen(rs + v * width);

  // The exact runs, every lane the literal step.
  const D weight = V::set(s.weight), carry = V::set(s.carry), divisor = V::set(s.divisor);
  const int64_t run = warmup + block;
  for (int k = 0; k < lanes; ++k) from[k] = start[k];
  for (int64_t q = 0; q < run; q += round) {
    const int64_t steps = run - q < round ? run - q : round;
    gather(from, steps);
    for (int64_t j = 0; j < steps; ++j)
      for (int v = 0; v < vectors; ++v) {
        const D term = V::div(V::mul(weight, V::widen(xs + j * lanes + v * width)), divisor);
        state[v] = V::store_rounded(rs + j * lanes + v * width, V::add(term, V::div(V::mul(carry, state[v]), divisor)));
      }
    int64_t j = 0;
    if (q >= warmup)
      for (; j + 4 <= steps; j += 4)
        for (int k = 0; k < lanes; k += 4)
          transpose4({rs + j * lanes + k, rs + (j + 1) * lanes + k, rs + (j + 2) * lanes + k, rs + (j + 3) * lanes + k},
                     {r + from[k] + j, r + from[k + 1] + j, r + from[k + 2] + j, r + from[k + 3] + j});
    for (int k = 0; k < lanes; ++k) {
      const int64_t stored = k == 0 || q >= warmup ? j : warmup - q;
      for (int64_t t = stored; t < steps; ++t) r[from[k] + t] = rs[t * lanes + k];
      from[k] += steps;
    }
  }

  for (int k = 1; k < lanes; ++k) settle(x, start[k] + warmup, start[k] + warmup + block, r, s);
  chain_checked(x, first + lanes * block + warmup, count, r, s);
}

// Steps of warm-up after which a lane has met the literal chain, nearly always: the distance from the
// guess shrinks by e every reach() steps, and the last float of difference is absorbed at a rate of
// 1 / reach() per step. 0 when the chains never meet.
inline int64_t chain_warmup(const Contraction& s) {
  const double reach = s.reach();
  // Through a 32-bit integer: the 32-bit build converts a double to a 64-bit one on the x87 unit, whose
  // inexact flag would be left raised.
  return reach > 0 && reach < 1e6 ? static_cast<int32_t>(6 * reach) + 32 : 0;
}

template <class V>
void contraction_lanes(const float* x, int64_t count, int32_t n, float* r, const Contraction& s) {
  const int64_t warmup = chain_warmup(s), outputs = count - (int64_t{n} - 1);
  const auto at = [](const float* p) { return reinterpret_cast<uintptr_t>(p); };
  const uintptr_t bytes = static_cast<uintptr_t>(count) * sizeof(float);
  const bool apart = at(r) + bytes <= at(x) || at(x) + bytes <= at(r);
  if (warmup > 0 && apart && 4 * outputs >= ChainLanes<V>::lanes * warmup)
    return chain_blocks<V>(x, count, n, r, s, warmup);
  chain_checked(x, int64_t{n} - 1, count, r, s);
}

inline Contraction exponential_contraction(int32_t n) {
  return {2.0, static_cast<double>(wrapping_sub(n, 1)), static_cast<double>(wrapping_add(n, 1))};
}

inline Contraction weight_m_of_n_contraction(int32_t n, int32_t m) {
  return {static_cast<double>(m), static_cast<double>(wrapping_sub(n, m)), static_cast<double>(n)};
}

template <class V>
void exponential_lanes(const float* x, int64_t count, int32_t n, float* r) {
  contraction_lanes<V>(x, count, n, r, exponential_contraction(n));
}

template <class V>
void weight_m_of_n_lanes(const float* x, int64_t count, int32_t n, int32_t m, float* r) {
  contraction_lanes<V>(x, count, n, r, weight_m_of_n_contraction(n, m));
}

template <class V>
void exponential_blocks_lanes(const float* x, int64_t count, int32_t n, float* r, int64_t warmup) {
  chain_blocks<V>(x, count, n, r, exponential_contraction(n), warmup);
}

template <class V>
void weight_m_of_n_blocks_lanes(const float* x, int64_t count, int32_t n, int32_t m, float* r, int64_t warmup) {
  chain_blocks<V>(x, count, n, r, weight_m_of_n_contraction(n, m), warmup);
}

}  // namespace
}  // namespace barlines
