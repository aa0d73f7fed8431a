// The library's exports linked into the test, with every kernel choice pinned to one path: the lines a
// test computes through them take that path's kernels whatever their length.
#pragma once

#include "kernel_paths.h"
#include "lines/library.h"

namespace barlines::testing_paths {

// Pins the kernels of every call on this thread to `kernels` (null: the library's own choice). A call
// whose result overlaps what it reads keeps the plain kernels, as the library decides.
void pin_kernels(const Kernels* kernels);

// The linked exports as a library, resolved.
cli::Library pinned_library();

}  // namespace barlines::testing_paths
