// The progress bar of a run over many bar files.
#include "app/progress.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace barlines::cli {

void Progress::draw(size_t done) const {
  if (!shown_) return;
  constexpr size_t width = 30;
  const size_t filled = width * done / total_;
  std::fprintf(stderr, "\rbarlines: [%s%s] %zu/%zu bar files", std::string(filled, '#').c_str(),
               std::string(width - filled, '.').c_str(), done, total_);
  std::fflush(stderr);
}

void Progress::clear() const {
  if (shown_) std::fputs(clear_progress_line(), stderr);
}

}  // namespace barlines::cli
