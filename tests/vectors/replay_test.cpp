// The Linux build replays the vector file that it wrote, so that a mismatch in the Windows replay points
// at the DLL and not at the file, its reader or the comparison.
#include <gtest/gtest.h>

#include "export_list.h"
#include "native_call.h"
#include "vector_file.h"

using namespace barlines::vectors;

TEST(Vectors, LinuxBuildReproducesTheFile) {
  std::vector<Case> cases;
  ASSERT_TRUE(read_cases(BARLINES_TEST_VECTORS, cases)) << BARLINES_TEST_VECTORS;
  ASSERT_GT(cases.size(), 1000u);
  int failures = 0;
  for (const Case& c : cases) {
    Bits result;
    const int32_t returned = call_native(c, result);
    const std::string difference = compare(c, returned, result.data());
    if (!difference.empty() && ++failures <= 20) ADD_FAILURE() << c.label << ": " << difference;
  }
  EXPECT_EQ(failures, 0);
}

TEST(Vectors, ComparisonToleratesOnlyAnotherNanWhereOneIsComputed) {
  Case smoother;  // A9 computes its outputs
  smoother.ordinal = static_cast<uint32_t>(support::export_named("A9").ordinal);
  smoother.expected_result = {0xffc00000, 0x3f800000};
  const uint32_t other_nan[] = {0x7fc12345, 0x3f800000};
  const uint32_t infinity[] = {0x7f800000, 0x3f800000};
  const uint32_t last_bit[] = {0xffc00000, 0x3f800001};
  EXPECT_EQ(compare(smoother, 0, other_nan), "");
  EXPECT_NE(compare(smoother, 0, infinity), "");
  EXPECT_NE(compare(smoother, 0, last_bit), "");
  EXPECT_NE(compare(smoother, 1, smoother.expected_result.data()), "");

  Case copy = smoother;  // A11 copies
  copy.ordinal = static_cast<uint32_t>(support::export_named("A11").ordinal);
  copy.expected_result = {0x7f800001, 0};
  const uint32_t quieted[] = {0x7fc00001, 0};
  EXPECT_NE(compare(copy, 0, quieted), "");
}
