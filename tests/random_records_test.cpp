// Every export against the reference on seeded random records: the same return value and the same bits
// in the whole of `result`, written elements and untouched ones alike.
#include <gtest/gtest.h>

#include <string>

#include "compare.h"
#include "export_list.h"
#include "random_records.h"

namespace {

using support::Export;

class RandomRecords : public ::testing::TestWithParam<Export> {};

constexpr int kRecords = 4000;

TEST_P(RandomRecords, MatchReferenceBitForBit) {
  const Export& e = GetParam();
  support::RandomRecords random(0x5eed0000u + static_cast<uint64_t>(e.ordinal));
  for (int n = 0; n < kRecords; ++n) {
    const support::Record record = random.record(e);
    SCOPED_TRACE("record " + std::to_string(n) + ": barCount " + std::to_string(record.barCount) +
                 ", param1Start " + std::to_string(record.param1Start));
    const support::Outcome expected = support::run(e.reference, record);
    support::Record twice = record;
    const int returned = support::call(e.library, twice);
    ASSERT_EQ(returned, expected.returned);
    ASSERT_TRUE(support::same_line(record.result, expected.result, twice.result, support::copies_bits(e)));
    // A second call on the same record, its own output now in `result`, gives the same line: even a
    // smoother's seed lies before everything that it writes.
    const std::vector<float> first = twice.result;
    ASSERT_EQ(support::call(e.library, twice), returned);
    ASSERT_TRUE(support::same_line(first, first, twice.result, true));
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, RandomRecords, ::testing::ValuesIn(support::exports().begin(), support::exports().end()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
