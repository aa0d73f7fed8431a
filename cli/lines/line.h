// A computed line, and a line with the name it is shown under: what the writers and the chart take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace barlines::cli {

struct Line {
  std::vector<float> values;  // one per bar
  int64_t first;              // first valid index; at or beyond the bar count when the line is empty
};

struct NamedLine {
  std::string name;
  const Line* line;
};

}  // namespace barlines::cli
