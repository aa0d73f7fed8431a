// A table of every family's fast kernels, instantiated from the families' lanes templates for the vector
// type V, for paths_<set>.cpp; internal linkage throughout.
#pragma once

#include "bar_fields_lanes.h"
#include "moving_average_lanes.h"
#include "paths.h"
#include "shift_extremes_lanes.h"
#include "smoothers_lanes.h"
#include "weighted_price_lanes.h"

namespace barlines {
namespace {

template <class V>
constexpr Kernels lanes_kernels() {
  return {
      .copy_bar_field = copy_bar_field_lanes<V>,
      .convert_stamps = convert_stamps_lanes<V>,
      .window_average = window_average_lanes<V>,
      .smooth_integer_weight = integer_weight_lanes<V>,
      .smooth_exponential = exponential_lanes<V>,
      .smooth_weight_m_of_n = weight_m_of_n_lanes<V>,
      .smooth_exponential_blocks = exponential_blocks_lanes<V>,
      .smooth_weight_m_of_n_blocks = weight_m_of_n_blocks_lanes<V>,
      .shift = shift_lanes<V>,
      .window_highest = window_extreme_lanes<V, Highest>,
      .window_lowest = window_extreme_lanes<V, Lowest>,
      .weighted_price_line = weighted_price_lanes<V>,
  };
}

}  // namespace
}  // namespace barlines
