/* A C99 program built against the public header as a user would: on Linux against the installed package
   through pkg-config, with MinGW against the Windows ZIP's header and import library. The 3-bar average of
   five closes, through MYMACLOSE, one of the functions of C++ linkage, which C reaches through the
   header's asm labels. */
#include <barlines/barlines.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  tagBARDATA bars[5];
  float result[5] = {0, 0, 0, 0, 0};
  float period = 3;
  const float closes[5] = {10, 11, 12, 13, 17};
  const float expected[3] = {11, 12, 14};
  tagCALCINFO info;
  int i;
  memset(bars, 0, sizeof bars);
  for (i = 0; i < 5; ++i) bars[i].close = closes[i];
  memset(&info, 0, sizeof info);
  info.barCount = 5;
  info.bars = bars;
  info.param1Start = -1;
  info.param1 = &period;
  info.result = result;
  if (MYMACLOSE(&info) != 2 || MYMACLOSE_CALC_PREV(&info) != 2) {
    fprintf(stderr, "MYMACLOSE(3) should start at index 2\n");
    return 1;
  }
  for (i = 0; i < 3; ++i)
    if (result[i + 2] != expected[i]) {
      fprintf(stderr, "MYMACLOSE(3)[%d] is %g, expected %g\n", i + 2, result[i + 2], expected[i]);
      return 1;
    }
  /* Every function of C++ linkage links under its label. */
  {
    int(BARLINES_CALL* const labelled[])(tagCALCINFO*) = {MYMACLOSE, MYMACLOSE_CALC_PREV, MYMAVAR, MYMAVAR_CALC_PREV};
    for (i = 0; i < 4; ++i)
      if (!labelled[i]) return 1;
  }
  puts("C through the public header: MYMACLOSE(3) = 11 12 14");
  return 0;
}
