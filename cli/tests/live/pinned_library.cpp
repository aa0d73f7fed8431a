// The pinning of the kernels: the test links with --wrap of the library's choice of kernels, so that the
// families' calls of it come here.
#include "pinned_library.h"

#include "exports.h"

namespace barlines::testing_paths {

namespace {
thread_local const Kernels* pinned = nullptr;
}

void pin_kernels(const Kernels* kernels) { pinned = kernels; }

cli::Library pinned_library() {
  std::array<cli::Entry, cli::function_count + 1> entries{};
#define BARLINES_ENTRY(ordinal, name, ...) entries[ordinal] = &name;
  BARLINES_EXPORT_TABLE(BARLINES_ENTRY)
#undef BARLINES_ENTRY
  return cli::Library::of(entries, "the linked exports");
}

}  // namespace barlines::testing_paths

using barlines::Kernels;
using barlines::Reads;

const Kernels&
real_kernels_for(long long work, const float* r, int64_t count, std::initializer_list<Reads> reads) __asm__(
    "__real__ZN8barlines11kernels_forExPKflSt16initializer_listINS_5ReadsEE");
const Kernels&
wrapped_kernels_for(long long work, const float* r, int64_t count, std::initializer_list<Reads> reads) __asm__(
    "__wrap__ZN8barlines11kernels_forExPKflSt16initializer_listINS_5ReadsEE");

const Kernels& wrapped_kernels_for(long long work, const float* r, int64_t count, std::initializer_list<Reads> reads) {
  const Kernels& chosen = real_kernels_for(work, r, count, reads);
  using barlines::testing_paths::pinned;
  return pinned && &chosen != &barlines::plain_kernels ? *pinned : chosen;
}
