// The progress bar of a run over many bar files, on standard error when it is a terminal.
#pragma once

#include <cstddef>

namespace barlines::cli {

class Progress {
 public:
  Progress(size_t total, bool shown) : total_(total), shown_(shown) {}
  void draw(size_t done) const;
  void clear() const;

 private:
  size_t total_;
  bool shown_;
};

}  // namespace barlines::cli
