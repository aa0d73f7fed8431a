// The sample of real daily bars built into the executable (data/daily-2004-2008.csv, generated into a
// source at build time), so that barlines runs from any directory.
#pragma once

#include <cstddef>
#include <string_view>

namespace barlines::cli {

extern const unsigned char sample_bytes[];
extern const size_t sample_size;
inline constexpr std::string_view sample_name = "daily-2004-2008.csv";

inline std::string_view sample_text() { return {reinterpret_cast<const char*>(sample_bytes), sample_size}; }

}  // namespace barlines::cli
