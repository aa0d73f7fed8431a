// One bar of the host's bar array, 32 bytes on every platform: the record the kernels read and the
// calculation record (host/calcinfo.h) points to. Valid C as well as C++, as it is part of the installed
// interface.
#ifndef BARLINES_BAR_DATA_H
#define BARLINES_BAR_DATA_H

#include <stdint.h>

typedef struct tagBARDATA {
  int32_t stamp;  // converted by A22; the command stores the date as YYYYMMDD
  float priceA;   // open, by default
  float priceB;   // high
  float priceC;   // low
  float close;
  float extraA;  // volume
  float extraB;  // amount
  uint32_t reserved;
} tagBARDATA;

#endif
