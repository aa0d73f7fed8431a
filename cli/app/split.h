// --by: one bar file of many instruments split into one input per value of a column, each a safe file
// name for its outputs.
#pragma once

#include <string>
#include <vector>

#include "app/inputs.h"

namespace barlines::cli {

// One input for each series of the one bar file of `inputs`, its bars read already; the file's notes
// go to `notes`. An Error for several files, a value that is no safe file name, and two values that
// differ only in case.
std::vector<Input> split_input(const std::vector<Input>& inputs, const ReadOptions& options, std::vector<std::string>& notes);

}  // namespace barlines::cli
