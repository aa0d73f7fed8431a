// --follow: the lines of one bar file (or of standard input) written as the whole run writes them, then
// a row for each bar appended to it, as it arrives, from the live engine.
#pragma once

#include "app/options.h"

namespace barlines::cli {

// Follows until standard input ends, the file is truncated or replaced (an Error), or a signal ends
// the process. Returns the exit status.
int follow(const Options& options);

}  // namespace barlines::cli
