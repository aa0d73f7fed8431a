// Every float's shortest text, put_shortest_float's against std::to_chars', byte for byte: all 2^32 bit
// patterns on every core, run by hand (bench/RESULTS.md holds its result); the tests check random samples.
//
// usage: shortest_float_check [THREADS]
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/shortest_float.h"

// Each pattern is formatted twice into separate buffers and compared by length, then bytes. The
// process exits with 1 if any pattern differed, otherwise 0.
int main(int argc, char** argv) {
  using barlines::cli::put_shortest_float;
  using barlines::cli::shortest_float_room;
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : std::thread::hardware_concurrency();
  // Held in 64 bits, because 2^32 does not fit in 32 and a 32-bit counter would wrap to 0 before
  // reaching it.
  constexpr uint64_t patterns = uint64_t{1} << 32;
  std::atomic<uint64_t> differing{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  // t is captured by copy, since the loop changes it while earlier threads are running.
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      // The threads interleave without sharing a counter: with 8 of them, thread 3 takes 3, 11, 19
      // and so on.
      for (uint64_t bits = t; bits < patterns; bits += threads) {
        const float value = std::bit_cast<float>(static_cast<uint32_t>(bits));
        char expected[shortest_float_room], ours[shortest_float_room];
        const size_t expected_length = std::to_chars(expected, expected + sizeof expected, value).ptr - expected;
        const size_t our_length = put_shortest_float(ours, value) - ours;
        if (our_length == expected_length && std::memcmp(ours, expected, our_length) == 0) continue;
        // Every difference is counted, but only the first 20 are printed. The lengths bound the
        // output because to_chars writes no terminating null.
        if (differing++ < 20)
          std::printf("%08x: to_chars %.*s, ours %.*s\n", static_cast<unsigned>(bits), static_cast<int>(expected_length),
                      expected, static_cast<int>(our_length), ours);
      }
    });
  // Joining comes first, so that the time and the count cover all the work.
  for (std::thread& thread : pool) thread.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu of %llu float bit patterns differ from std::to_chars (%u threads, %.0f s)\n",
              static_cast<unsigned long long>(differing.load()), static_cast<unsigned long long>(patterns), threads, seconds);
  return differing ? 1 : 0;
}
