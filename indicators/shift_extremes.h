// Shift of a series, and its highest and lowest values over a window. All three copy elements of x bit
// for bit.
#pragma once

#include <cstdint>

namespace barlines {

// r[i] = x[i - n] for i in [first, count), first >= n.
void shift(const float* x, int64_t first, int64_t count, int32_t n, float* r);

// For i in [a, count): r[i] is the extreme of x over max(a, i - n + 1) .. i, or over a .. i when n = 0.
// Ties (+0 and -0 among them) keep the value met first in the scan: x[i], then for the first n outputs
// x[a] onwards, for the later ones x[i - 1] backwards; with n = 0 the running value from x[a] on.
// Highest: a NaN candidate never replaces and a NaN running value is never replaced.
// Lowest: a NaN candidate always replaces and a NaN running value is always replaced.
void window_highest(const float* x, int64_t a, int64_t count, int32_t n, float* r);
void window_lowest(const float* x, int64_t a, int64_t count, int32_t n, float* r);

}  // namespace barlines
