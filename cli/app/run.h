// The driver: bar files in, one output per file, computed in parallel, written only when all succeed.
#pragma once

#include "app/options.h"
#include "lines/plan.h"

namespace barlines::cli {

// Runs one command; bad input throws an Error after removing whatever it had begun to write. Returns the
// exit status (1 when some bar file failed: each failure has been reported on standard error).
int run(const Options& options);

// The lines of the command: the formula files' in their order, then the command line's (or the default set).
Plan compile_lines(const Options& options);

}  // namespace barlines::cli
