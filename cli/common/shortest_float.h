// Floats in the shortest text that reads back to the same float, the bytes std::to_chars gives.
#pragma once

namespace barlines::cli {

// The most a float's shortest text takes: "-1.17549435e-38" is 15.
inline constexpr int shortest_float_bound = 15;
// The room put_shortest_float needs at `out`: it may write past the text's end up to here.
inline constexpr int shortest_float_room = 32;

// Writes `value` at `out`, which has room for shortest_float_room bytes, and returns the end: "101.34",
// "2.5e-07", "1e+06", "-0", "inf", "-inf", "nan", "-nan". The same bytes as std::to_chars(out, end, value)
// for every float, and several times faster.
char* put_shortest_float(char* out, float value);

}  // namespace barlines::cli
