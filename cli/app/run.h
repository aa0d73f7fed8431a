// The driver: bar files in, one output per file, computed in parallel, written only when all succeed.
#pragma once

#include "app/options.h"

namespace barlines::cli {

// Runs one command; bad input throws an Error after removing whatever it had begun to write. Returns the
// exit status (1 when some bar file failed: each failure has been reported on standard error).
int run(const Options& options);

}  // namespace barlines::cli
