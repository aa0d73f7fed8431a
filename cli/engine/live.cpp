// The live door: a stream of bars through the command's live engine.
#include <cstring>
#include <limits>
#include <memory>

#include "common/error.h"
#include "engine/engine.h"
#include "lines/formulas.h"
#include "live/live.h"

using namespace barlines;

namespace {

// The plan and a copy of the loaded library (whose entries the engine resolves), then the engine over them.
struct Stream {
  // The members are built in the order they are declared, not in the order of this list. The
  // engine is made last because it takes the member library and plan, not the arguments.
  Stream(cli::Plan lines, const cli::Library& loaded)
      : plan(std::move(lines)), library(loaded), engine(library, plan) {}
  cli::Plan plan;
  cli::Library library;
  cli::live::Engine engine;
};

// Null is refused here. A non-null pointer must be one that barlines_engine_stream_open gave and
// that has not been closed, as the cast cannot check it.
Stream& stream_of(void* stream) {
  if (!stream) throw cli::Error("no stream");
  return *static_cast<Stream*>(stream);
}

// The lines at bar i, NaN before each line's first valid index.
void values_at(const Stream& stream, size_t i, float* out) {
  for (size_t k = 0; k < stream.plan.outputs().size(); ++k) {
    const cli::Line& line = stream.engine.line(k);
    // With first = 3, bars 0 to 2 give NaN and bar 3 the first value.
    out[k] = static_cast<int64_t>(i) < line.first ? std::numeric_limits<float>::quiet_NaN() : line.values[i];
  }
}

std::vector<tagBARDATA> records(const void* bars, size_t count) {
  std::vector<tagBARDATA> copied(count);
  // The copy is by bytes, so `bars` needs no alignment. It is skipped for a count of 0, when
  // `bars` may be null.
  if (count) std::memcpy(copied.data(), bars, count * sizeof(tagBARDATA));
  return copied;
}

}  // namespace

BARLINES_ENGINE_API int barlines_engine_stream_open(const char* text, size_t text_length, const char* path,
                                                    void** stream, size_t* line_count, char** names,
                                                    size_t* names_length) {
  return engine::guarded([&] {
    std::vector<cli::Formula> formulas =
        path && *path ? cli::read_formula_file(path) : cli::parse_formula_text(std::string_view(text, text_length));
    // Held by the unique_ptr until release, so that a failure while the names are copied out
    // destroys the stream.
    auto made = std::make_unique<Stream>(cli::Plan(std::move(formulas)), engine::library());
    std::string joined;
    for (const cli::Output& output : made->plan.outputs()) joined += output.name + '\n';
    engine::copy_out(joined, names, names_length);
    *line_count = made->plan.outputs().size();
    *stream = made.release();
  });
}

BARLINES_ENGINE_API int barlines_engine_stream_append(void* stream, const void* bars, size_t count, size_t* from,
                                                      float* last) {
  return engine::guarded([&] {
    Stream& s = stream_of(stream);
    const std::vector<tagBARDATA> appended = records(bars, count);
    *from = s.engine.append(appended);
    // An empty append to a stream without bars has no last bar, and leaves `last` as it was.
    if (last && s.engine.count()) values_at(s, s.engine.count() - 1, last);
  });
}

BARLINES_ENGINE_API int barlines_engine_stream_revise(void* stream, const void* bar, size_t* from, float* last) {
  return engine::guarded([&] {
    Stream& s = stream_of(stream);
    if (!s.engine.count()) throw cli::Error("no bar to revise: append one first");
    *from = s.engine.revise(records(bar, 1).front());
    if (last) values_at(s, s.engine.count() - 1, last);
  });
}

BARLINES_ENGINE_API int barlines_engine_stream_values(void* stream, size_t from, size_t count, float* values,
                                                      int64_t* firsts) {
  return engine::guarded([&] {
    const Stream& s = stream_of(stream);
    // Written without from + count, which could wrap. With 10 bars, from 8 and count 3 fail
    // because 3 > 2, while from 10 and count 0 pass.
    if (from > s.engine.count() || count > s.engine.count() - from) throw cli::Error("bars beyond the stream's");
    const size_t lines = s.plan.outputs().size();
    // One row per bar: with 2 lines, bar from + 3 goes to values[6] and values[7].
    for (size_t i = 0; i < count; ++i) values_at(s, from + i, values + i * lines);
    if (firsts)
      for (size_t k = 0; k < lines; ++k) firsts[k] = s.engine.line(k).first;
  });
}

BARLINES_ENGINE_API void barlines_engine_stream_close(void* stream) { delete static_cast<Stream*>(stream); }
