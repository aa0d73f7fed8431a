// The table of edge cases, each a small record with its expected line.
#include "edge_case_rows.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "compare.h"

namespace support {

namespace {

// Builds a table of calls whose outcome is known in advance: each row names a function and gives
// its input record, the value it must return and the whole line it must leave in the result
// buffer. The expected numbers are written out or worked out here, without calling the function
// under test. Several blocks change one record or expected line between rows, so the order of
// statements inside a block matters.
constexpr float U = kCanary;  // an element the call must leave untouched
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// X[k] = k with bars whose prices are k: the twenty-term line is i - 19/3.
float tt_of_counting(int i) { return static_cast<float>(i - 19.0 / 3.0); }

}  // namespace

std::vector<Row> edge_case_rows() {
  std::vector<Row> rows;
  // The parameters come by value, so a row keeps its own copy and a block may go on changing its
  // record or expected line for the next row.
  auto add = [&](std::string name, std::string function, Record record, int returned, std::vector<float> expected) {
    rows.push_back({std::move(name), std::move(function), std::move(record), returned, std::move(expected)});
  };

  // Bar fields.
  {
    std::vector<tagBARDATA> bars(8, tagBARDATA{});
    const int32_t stamps[] = {(1 << 24) + 1, (1 << 24) + 3, 2147483647, 1234567891, -((1 << 24) + 1),
                              std::numeric_limits<int32_t>::min(), 0, 20080114};
    for (int i = 0; i < 8; ++i) bars[i].stamp = stamps[i];
    // Floats are 2 apart just above 2^24, so 2^24 + 1 and 2^24 + 3 are ties and go to the even
    // significand: 2^24 and 2^24 + 4. 1234567891 goes to the nearest multiple of 128, 1234567936;
    // 20080114 is even and so exact.
    add("A22_rounds_to_nearest_even", "A22", support::bars_record(bars), 0,
        {0x1p24f, 0x1p24f + 4, 0x1p31f, 1234567936.0f, -0x1p24f, -0x1p31f, 0.0f, 20080114.0f});
  }
  {
    // Each field holds patterns that a trip through arithmetic would change; the others hold plain values.
    const std::vector<float> patterns = {from_bits(0x7f800001), from_bits(0xffa00005), from_bits(0x7fc00123),
                                         -inf, -0.0f, from_bits(0x00000001)};
    const struct {
      const char* function;
      float tagBARDATA::*field;
    } fields[] = {{"A1", &tagBARDATA::close},  {"A2", &tagBARDATA::priceB}, {"A3", &tagBARDATA::priceC},
                  {"A4", &tagBARDATA::priceA}, {"A5", &tagBARDATA::extraB}, {"A6", &tagBARDATA::extraA}};
    for (const auto& f : fields) {
      std::vector<tagBARDATA> bars(patterns.size());
      for (size_t i = 0; i < bars.size(); ++i) {
        bars[i] = {static_cast<int32_t>(i), 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 0};
        bars[i].*f.field = patterns[i];
      }
      add(std::string(f.function) + "_copies_bit_patterns", f.function, support::bars_record(bars), 0, patterns);
    }
    std::vector<tagBARDATA> bars = priced_bars({1, 2, 3});
    for (auto& bar : bars) bar.priceA = bar.close * 10;
    Record two_arguments = support::bars_record(bars);
    two_arguments.series({7, 8, 9}, 0).number(2, 5);
    add("A4_ignores_arguments", "A4", two_arguments, 0, {10, 20, 30});
  }

  // Moving averages.
  add("MYMACLOSE_1_copies_close_but_negative_zero", "MYMACLOSE", close_record({1.5f, -0.0f, 0.0f, -2.0f, from_bits(0x00000003)}, 1), 0,
      {1.5f, 0.0f, 0.0f, -2.0f, from_bits(0x00000003)});
  add("MYMACLOSE_longer_than_data", "MYMACLOSE", close_record({1, 2, 3}, 5), 4, {U, U, U});
  add("MYMACLOSE_truncates_3_9", "MYMACLOSE", close_record(counting(6, 1), 3.9f), 2, {U, U, 2, 3, 4, 5});
  // 2^32 + 512 keeps its low 32 bits, 512, so the return is 511; ten bars are too few for any
  // output.
  add("MYMACLOSE_wrapped_period_512", "MYMACLOSE", close_record(counting(10), 0x1p32f + 512), 511, repeated(10, U));
  // The sum stays 2^24 (each added 1 is a tie to even); from the oldest, or in double, it would be 2^24 + 2.
  add("MYMACLOSE_sums_newest_first_in_single", "MYMACLOSE", close_record({1, 1, 0x1p24f}, 3), 2, {U, U, 5592405.5f});
  // Valid data start at index 2 with the value 1, so the first output is at 2 + 3 - 1 = 4, the
  // mean of 1, 2 and 3. A NaN from index 0 or 1, if summed, would show in the outputs.
  add("MYMAVAR_averages_only_valid_elements", "MYMAVAR", series_record(with(counting(10, -1), {{0, NaN}, {1, NaN}}), 2, {3}), 4,
      {U, U, U, U, 2, 3, 4, 5, 6, 7});
  // -(2^31 + 256) modulo 2^32 is 2^31 - 256 = 2147483392, and the return is one less.
  add("MYMAVAR_wrapped_period_near_2_31", "MYMAVAR", series_record(counting(10), 0, {-(0x1p31f + 256)}), 2147483391, repeated(10, U));
  add("A8_starts_at_N_minus_1_whatever_a", "A8", series_record(counting(10), 2, {3}), 2, {U, U, 1, 2, 3, 4, 5, 6, 7, 8});
  {
    Record number = close_record({1, 2, 3}, 5);
    add("MYMACLOSE_CALC_PREV_number", "MYMACLOSE_CALC_PREV", number, 4, {U, U, U});
    Record surplus = number;
    surplus.number(2, 3);
    add("MYMACLOSE_CALC_PREV_ignores_surplus", "MYMACLOSE_CALC_PREV", surplus, 4, {U, U, U});
    add("MYMACLOSE_refuses_surplus", "MYMACLOSE", surplus, -1, {U, U, U});
    Record series = number;
    series.param1Start = 0;
    add("MYMACLOSE_CALC_PREV_series", "MYMACLOSE_CALC_PREV", series, 0, {U, U, U});
    add("MYMACLOSE_CALC_PREV_unsigned_half", "MYMACLOSE_CALC_PREV", close_record({1, 2, 3}, 0.5f), -1, {U, U, U});
    Record absent = number;
    absent.absent(1);
    add("MYMACLOSE_CALC_PREV_absent", "MYMACLOSE_CALC_PREV", absent, 0, {U, U, U});
  }
  // The return stays 10 - 1 = 9 for each start, even 7, which lies past the three elements. The
  // absences add up: the second row lacks argument 1, the third lacks both. Names carry start + 1
  // to avoid a minus sign.
  for (int32_t start : {-1, 0, 7}) {
    Record r = series_record({1, 2, 3}, start, {10});
    add("MYMAVAR_CALC_PREV_10_start_" + std::to_string(start + 1), "MYMAVAR_CALC_PREV", r, 9, {U, U, U});
    r.absent(1);
    add("MYMAVAR_CALC_PREV_10_no_argument_1_start_" + std::to_string(start + 1), "MYMAVAR_CALC_PREV", r, 9, {U, U, U});
    r.absent(2);
    add("MYMAVAR_CALC_PREV_absent_start_" + std::to_string(start + 1), "MYMAVAR_CALC_PREV", r, 0, {U, U, U});
  }

  // Recursive smoothers. The seed is what `result` holds before the first step.
  add("A9_1_copies_finite", "A9", series_record({1, 2.5f, -3, from_bits(0x00000005)}, 2, {1}), 2, {1, 2.5f, -3, from_bits(0x00000005)});
  // With period 1 the new element weighs 2/2 and the previous output 0/2, but 0 times infinity or
  // NaN is NaN, so the outputs after the infinity are NaN.
  add("A9_1_infinity_then_nan", "A9", series_record({1, 2, inf, 3, 4}, 0, {1}), 0, {1, 2, inf, NaN, NaN});
  add("A9_1_nan_carries", "A9", series_record({1, NaN, 3}, 0, {1}), 0, {1, NaN, NaN});
  add("A9_reads_before_a_when_a_exceeds_N_minus_1", "A9", seeded(series_record(with(repeated(10, 4), {{0, NaN}}), 3, {2}), 0, 4), 4,
      {4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
  add("A9_carries_an_element_before_a", "A9", seeded(series_record(with(repeated(10, 4), {{2, NaN}}), 3, {2}), 0, 4), 4,
      {4, 4, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN});
  // N = 5 puts the seed at index 3 and the first step at 4, so the NaNs at 0 to 3 go unread. The
  // return is 3 + 5 - 1 = 7, though index 4 is already written.
  add("A9_reads_nothing_before_a", "A9", seeded(series_record(with(repeated(10, 4), {{0, NaN}, {1, NaN}, {2, NaN}, {3, NaN}}), 3, {5}), 3, 4), 7,
      {U, U, U, 4, 4, 4, 4, 4, 4, 4});
  // The two quotients nearly cancel: each rounded on its own gives this; one division of the sum, or
  // multiplications by the reciprocal, give 0.0071022729389369.
  add("A9_divides_each_term", "A9", seeded(series_record(with(repeated(10, NaN), {{9, 809422}}), 0, {10}), 8, -179871.546875f), 9,
      {U, U, U, U, U, U, U, U, -179871.546875f, 0.0071022724732756615f});
  add("A7_1_copies_finite", "A7", series_record({1, -2, 3.5f}, 0, {1}), 0, {1, -2, 3.5f});
  add("A7_2_doubles_and_subtracts", "A7", seeded(series_record({9, 2, 3, 4}, 1, {2}), 0, 0.5f), 2, {0.5f, 3.5f, 2.5f, 5.5f});
  add("A7_2_alternates", "A7", seeded(series_record(repeated(6, 6), 0, {2}), 0, 7), 1, {7, 5, 7, 5, 7, 5});
  // 3 * 6 - 2 * 7 = 4, then 3 * 6 - 2 * 4 = 10: the distance from 6 is multiplied by -2 at each
  // step.
  add("A7_3_diverges", "A7", seeded(series_record(repeated(7, 6), 0, {3}), 1, 7), 2, {U, 7, 4, 10, -2, 22, -26});
  add("A10_3_1", "A10", seeded(series_record(repeated(4, 6), 0, {3, 1}), 1, 0), 2, {U, 0, 2, static_cast<float>(10.0 / 3.0)});
  add("A10_M_0_repeats_seed", "A10", seeded(series_record(repeated(5, 6), 1, {3, 0}), 1, 7.25f), 3, {U, 7.25f, 7.25f, 7.25f, 7.25f});
  // 0 * 6 is +0, and +0 plus -0 is +0, so the seed's sign is lost at the first step.
  add("A10_M_0_negative_zero_seed", "A10", seeded(series_record(repeated(4, 6), 0, {3, 0}), 1, -0.0f), 2, {U, -0.0f, 0.0f, 0.0f});

  // Shift and window extremes.
  add("A11_1", "A11", series_record({1, 2, 3, 4, 5}, 0, {1}), 1, {U, 1, 2, 3, 4});
  add("A11_3_from_2", "A11", series_record(counting(10, 10), 2, {3}), 5, {U, U, U, U, U, 12, 13, 14, 15, 16});
  add("A11_copies_patterns", "A11", series_record({from_bits(0x7f800001), -0.0f, from_bits(0xffc00007), 1}, 0, {1}), 1,
      {U, from_bits(0x7f800001), -0.0f, from_bits(0xffc00007)});
  for (const char* f : {"A12", "A13"}) {
    add(std::string(f) + "_1_copies_from_a", f, series_record({from_bits(0x7f800001), 5, from_bits(0xff800002), -0.0f}, 1, {1}), 1,
        {U, 5, from_bits(0xff800002), -0.0f});
    add(std::string(f) + "_beyond_data", f, series_record({1, 2}, 2, {0}), 2, {U, U});
  }
  add("A12_3", "A12", series_record({1, 5, 2, 0, 0, 7}, 0, {3}), 0, {1, 5, 5, 5, 2, 7});
  add("A13_since_start", "A13", series_record({4, 6, 3, 8}, 0, {0}), 0, {4, 4, 3, 3});
  add("A12_truncates_2_9", "A12", series_record({1, 5, 2, 0, 0, 7}, 0, {2.9f}), 0, {1, 5, 5, 2, 0, 7});
  add("A12_half_is_since_start", "A12", series_record({1, 5, 2, 0, 9, 7}, 1, {0.5f}), 1, {U, 5, 5, 5, 9, 9});
  add("A12_keeps_current_positive_zero", "A12", series_record({-0.0f, 0.0f}, 0, {2}), 0, {-0.0f, 0.0f});
  add("A12_keeps_current_negative_zero", "A12", series_record({0.0f, -0.0f}, 0, {2}), 0, {0.0f, -0.0f});
  add("A12_since_start_keeps_first_zero", "A12", series_record({-0.0f, 0.0f}, 0, {0}), 0, {-0.0f, -0.0f});
  // The scan starts from the current element and takes another only if it is strictly greater. At
  // index 2 it starts from -1, meets 0.0 first going up from a, and -0.0 does not replace it.
  add("A12_first_outputs_scan_from_a", "A12", series_record({0.0f, -0.0f, -1}, 0, {3}), 0, {0.0f, -0.0f, 0.0f});
  // At index 3 the window no longer reaches a and the scan goes down: -0.0 at index 2 comes first,
  // and 0.0 at index 1 does not replace it.
  add("A12_later_outputs_scan_backwards", "A12", series_record({9, 0.0f, -0.0f, -1}, 0, {3}), 0, {9, 9, 9, -0.0f});
  add("A13_first_outputs_scan_from_a", "A13", series_record({0.0f, -0.0f, 1}, 0, {3}), 0, {0.0f, -0.0f, 0.0f});
  add("A13_later_outputs_scan_backwards", "A13", series_record({-9, 0.0f, -0.0f, 1}, 0, {3}), 0, {-9, -9, -9, -0.0f});
  {
    const float q = from_bits(0x7fc00abc);  // a NaN with a payload, which the copies keep
    add("A12_nan_since_start", "A12", series_record({5, q, 7, 3}, 0, {0}), 0, {5, 5, 7, 7});
    // A comparison with NaN takes the newer element here: the NaN replaces 5, and 7 then replaces
    // the NaN.
    add("A13_nan_since_start", "A13", series_record({5, q, 7, 3}, 0, {0}), 0, {5, q, 7, 3});
    add("A12_nan_window_3", "A12", series_record({5, q, 7, 3, 9, 8}, 0, {3}), 0, {5, q, 7, 7, 9, 9});
    // At index 1 the scan starts from the NaN and 5 replaces it; at index 2 it starts from 7,
    // takes 5, then the NaN. Index 4 has the first window that no longer holds it.
    add("A13_nan_window_3", "A13", series_record({5, q, 7, 3, 9, 8}, 0, {3}), 0, {5, 5, q, q, 3, 3});
  }

  // The weighted bar-price line.
  auto tt = [&](int bars, int32_t a, float n) {
    return with_bars(series_record(counting(bars), a, {n}), priced_bars(counting(bars)));
  };
  {
    std::vector<float> expected = repeated(21, U);
    expected[19] = tt_of_counting(19);
    expected[20] = tt_of_counting(20);
    add("TT_20_from_0", "TT", tt(21, 0, 20), 20, expected);
  }
  {
    Record r = tt(27, 0, 25);
    // The output at 24 reads twenty elements, 5 to 24, although the period is 25, so NaNs at 0 to
    // 4 must not show. The return is 25, one past the first index written.
    for (int i = 0; i < 5; ++i) r.params[0][i] = NaN;
    std::vector<float> expected = repeated(27, U);
    for (int i = 24; i < 27; ++i) expected[i] = tt_of_counting(i);
    add("TT_25_reads_from_5", "TT", r, 25, expected);
  }
  {
    Record r = tt(36, 30, 5);
    for (int i = 0; i < 15; ++i) r.params[0][i] = NaN;
    std::vector<float> expected = repeated(36, U);
    expected[34] = tt_of_counting(34);
    expected[35] = tt_of_counting(35);
    add("TT_5_from_30_reads_from_15", "TT", r, 35, expected);
    r.params[0][15] = NaN;
    // Of the two outputs, the one at 34 reads element 15 (34 - 19); the one at 35 starts from 16.
    expected[34] = NaN;
    add("TT_5_from_30_reads_15", "TT", r, 35, expected);
  }
  {
    Record r = with_bars(series_record(repeated(22, 6), 0, {20}), priced_bars(repeated(22, 6)));
    add("TT_sixes", "TT", r, 20, with(repeated(22, U), {{19, 6}, {20, 6}, {21, 6}}));
  }
  {
    // 3 * close + priceC rounds to 2^53 + 4 (a tie to even), so the order of the additions shows.
    auto bar19 = [](float c, float a, float b) {
      std::vector<tagBARDATA> bars(20, tagBARDATA{});
      bars[19].close = 1;
      bars[19].priceC = c;
      bars[19].priceA = a;
      bars[19].priceB = b;
      return bars;
    };
    // 3 + 2^53 is a tie and rounds to 2^53 + 4, so taking 2^53 away leaves 4; taking it away first
    // would leave 3. The 4 is then multiplied by 20 and divided by 6 and by 210, the sum of the
    // weights 1 to 20.
    const float four = static_cast<float>(4 * 20.0 / 6.0 / 210.0);
    add("TT_adds_priceC_before_priceA", "TT", with_bars(series_record(repeated(20, 0), 0, {20}), bar19(0x1p53f, -0x1p53f, 0)), 20,
        with(repeated(20, U), {{19, four}}));
    add("TT_adds_priceA_before_priceB", "TT", with_bars(series_record(repeated(20, 0), 0, {20}), bar19(0, 0x1p53f, -0x1p53f)), 20,
        with(repeated(20, U), {{19, four}}));
    // T = 7: the two oldest terms cancel 7 * 20 / 6 but for its last bits, in which 7 / 6 * 20 and
    // 7 * (20 / 6) differ.
    add("TT_multiplies_by_20_then_divides_by_6", "TT",
        with_bars(series_record(with(repeated(20, 0), {{0, -0x1.755556p+4f}, {1, 0x1.555556p-22f}}), 0, {20}), bar19(4, 0, 0)), 20,
        with(repeated(20, U), {{19, 0x1.861862p-54f}}));
  }
  return rows;
}

}  // namespace support
