// The exponential smoother A9 with N = 3 of a step from 0 to 8: (2 * X + 2 * R[i-1]) / 4 halves the gap
// each bar, from the seed 0 just before index 2.
#include <barlines/barlines.h>

#include <cstdio>

int main() {
  float x[6] = {0, 0, 8, 8, 8, 8};
  float result[6] = {0, 0, 0, 0, 0, 0};
  float period = 3;
  tagCALCINFO info{};
  info.barCount = 6;
  info.param1Start = 0;
  info.param1 = x;
  info.param2 = &period;
  info.result = result;
  const float expected[] = {4, 6, 7, 7.5f};
  if (A9(&info) != 2) return std::fprintf(stderr, "A9(x, 3) should start at index 2\n"), 1;
  for (int i = 0; i < 4; ++i)
    if (result[i + 2] != expected[i])
      return std::fprintf(stderr, "A9(x, 3)[%d] is %g, expected %g\n", i + 2, result[i + 2], expected[i]), 1;
  std::puts("C++ through find_package: A9(x, 3) = 4 6 7 7.5");
  return 0;
}
