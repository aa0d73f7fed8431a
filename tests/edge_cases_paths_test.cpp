// Every edge-case row through every path's kernel, with elements appended after the row's (no output
// depends on a later element) so that the vector loops compute the row's outputs, or with a few, so
// that each of its outputs meets the tails too. The row's call is made on the kernel the way its
// export makes it; the plain kernels must give the row's expected line, every path the plain bits.
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "edge_case_rows.h"
#include "export_list.h"
#include "kernel_paths.h"
#include "period.h"

using namespace barlines;
using namespace barlines::testing_paths;

namespace {

// An export's kernel call on a record that the export accepts.
using KernelCall = std::function<void(const Kernels&, const tagCALCINFO&)>;

// Argument k (1 to 3) converted as the exports convert it.
int32_t argument(const tagCALCINFO& c, int k) {
  const float* const arguments[] = {c.param1, c.param2, c.param3};
  return to_period(arguments[k - 1][0]);
}

KernelCall field(size_t offset) {
  return [=](const Kernels& k, const tagCALCINFO& c) { k.copy_bar_field(c.bars, c.barCount, offset, c.result); };
}

KernelCall smoother(void (*Kernels::*kernel)(const float*, int64_t, int32_t, float*)) {
  return [=](const Kernels& k, const tagCALCINFO& c) { (k.*kernel)(c.param1, c.barCount, argument(c, 2), c.result); };
}

KernelCall extreme(void (*Kernels::*kernel)(const float*, int64_t, int64_t, int32_t, float*)) {
  return [=](const Kernels& k, const tagCALCINFO& c) {
    (k.*kernel)(c.param1, c.param1Start, c.barCount, argument(c, 2), c.result);
  };
}

const std::map<std::string, KernelCall>& kernel_calls() {
  static const std::map<std::string, KernelCall> calls = {
      {"A1", field(offsetof(tagBARDATA, close))},
      {"A2", field(offsetof(tagBARDATA, priceB))},
      {"A3", field(offsetof(tagBARDATA, priceC))},
      {"A4", field(offsetof(tagBARDATA, priceA))},
      {"A5", field(offsetof(tagBARDATA, extraB))},
      {"A6", field(offsetof(tagBARDATA, extraA))},
      {"A22", [](const Kernels& k, const tagCALCINFO& c) { k.convert_stamps(c.bars, c.barCount, c.result); }},
      {"MYMACLOSE",
       [](const Kernels& k, const tagCALCINFO& c) {
         const int32_t n = argument(c, 1);
         k.window_average(&c.bars->close, sizeof(tagBARDATA) / sizeof(float), n - 1, c.barCount, n, c.result);
       }},
      {"MYMAVAR",
       [](const Kernels& k, const tagCALCINFO& c) {
         const int32_t n = argument(c, 2);
         k.window_average(c.param1, 1, c.param1Start + int64_t{n} - 1, c.barCount, n, c.result);
       }},
      {"A8",
       [](const Kernels& k, const tagCALCINFO& c) {
         const int32_t n = argument(c, 2);
         k.window_average(c.param1, 1, n - 1, c.barCount, n, c.result);
       }},
      {"A7", smoother(&Kernels::smooth_integer_weight)},
      {"A9", smoother(&Kernels::smooth_exponential)},
      {"A10",
       [](const Kernels& k, const tagCALCINFO& c) {
         k.smooth_weight_m_of_n(c.param1, c.barCount, argument(c, 2), argument(c, 3), c.result);
       }},
      {"A11",
       [](const Kernels& k, const tagCALCINFO& c) {
         const int32_t n = argument(c, 2);
         k.shift(c.param1, c.param1Start + int64_t{n}, c.barCount, n, c.result);
       }},
      {"A12", extreme(&Kernels::window_highest)},
      {"A13", extreme(&Kernels::window_lowest)},
      {"TT",
       [](const Kernels& k, const tagCALCINFO& c) {
         k.weighted_price_line(c.bars, c.param1, c.param1Start + int64_t{argument(c, 2)} - 1, c.barCount, c.result);
       }},
  };
  return calls;
}

// The row's record with `extra` elements appended to each array: copies of its last bar and element,
// and untouched results.
support::Record appended(support::Record r, size_t extra) {
  if (!r.bars.empty()) r.bars.insert(r.bars.end(), extra, r.bars.back());
  if (r.param1Start >= 0 && !r.params[0].empty()) r.params[0].insert(r.params[0].end(), extra, r.params[0].back());
  r.result.insert(r.result.end(), extra, support::kCanary);
  r.barCount += static_cast<int32_t>(extra);
  return r;
}

// The rows whose call a kernel makes: lines the export accepts, whose arrays are the bar count long.
std::vector<support::Row> kernel_rows() {
  std::vector<support::Row> rows;
  for (support::Row& row : support::edge_case_rows()) {
    const support::Record& r = row.record;
    const size_t count = static_cast<size_t>(r.barCount < 0 ? 0 : r.barCount);
    const bool whole = r.result.size() == count && (r.bars.empty() || r.bars.size() == count) &&
                       (r.param1Start < 0 || r.params[0].size() == count);
    if (row.returned >= 0 && kernel_calls().count(row.function) && whole && count > 0) rows.push_back(std::move(row));
  }
  return rows;
}

class EdgeCaseRowPaths : public FastPath {};

TEST_P(EdgeCaseRowPaths, AsThePlainKernels) {
  for (const support::Row& row : kernel_rows()) {
    const KernelCall& call = kernel_calls().at(row.function);
    const bool computed = !copies_bits(support::export_named(row.function).family);
    for (size_t extra : {0, 1, 2, 3, 5, 7, 8, 13, 16, 31, 64, 127, 128, 300}) {
      support::Record expected = appended(row.record, extra), actual = expected;
      const tagCALCINFO expected_info = expected.info(), actual_info = actual.info();
      call(plain_kernels, expected_info);
      call(kernels(), actual_info);
      const std::vector<float> row_part(expected.result.begin(), expected.result.begin() + row.expected.size());
      ASSERT_TRUE(same_bits(row.expected, row_part, computed)) << row.name << ": the plain kernel, " << extra << " appended";
      ASSERT_TRUE(same_bits(expected.result, actual.result, computed)) << row.name << ", " << extra << " appended";
    }
  }
}

BARLINES_INSTANTIATE_PATHS(EdgeCaseRowPaths);

}  // namespace
