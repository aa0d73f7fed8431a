// The reading doors: bar files, date columns and column names read by the command's own reader.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "engine/engine.h"
#include "reading/aliases.h"
#include "reading/bar_text.h"
#include "reading/bars.h"

using namespace barlines;

namespace {

// `values` handed to the caller as a buffer of its own.
template <class T>
T* handed_out(const std::vector<T>& values) {
  // The buffer is released with free, not delete, as the holders in barlines_engine_read_bars do.
  // The bytes are copied as they are, so T must be trivially copyable.
  T* out = engine::allocate<T>(values.size());
  if (!values.empty()) std::memcpy(out, values.data(), values.size() * sizeof(T));
  return out;
}

}  // namespace

BARLINES_ENGINE_API int barlines_engine_read_bars(const char* path, const char* text, size_t text_length,
                                                  const char* const* options, size_t option_count, void** records,
                                                  int32_t** dates, int32_t** seconds, int32_t** nanoseconds,
                                                  size_t* count, char** notes, size_t* notes_length) {
  return engine::guarded([&] {
    cli::ReadOptions reading;
    // Options come as name and value side by side: option_count counts the pairs, so the array
    // holds twice as many strings, and pair 1 is at indexes 2 and 3.
    for (size_t k = 0; k < option_count; ++k) cli::apply_read_option(reading, options[2 * k], options[2 * k + 1]);
    const std::string name = path ? path : "bars";
    cli::Bars bars;
    // Text that is not null wins over the path, even when its length is 0. The path then serves as
    // the name of the bars.
    if (text) {
      bars = cli::read_bars(std::string_view(text, text_length), name, reading);
    } else {
      const cli::Bytes bytes = cli::read_bar_text(name);
      // The reader gets "-" itself. The clearer name is for messages.
      const std::string shown = name == "-" ? "standard input" : name;
      // A file that another program truncates meanwhile is an error, not bars made of its lost pages.
      bars = cli::read_intact(bytes, shown, [&] { return cli::read_bars(bytes.view(), shown, reading, &bytes); });
    }
    std::string joined;
    for (const std::string& note : bars.notes) joined += note + '\n';
    // Held until every buffer is made, so that a failure leaves none behind.
    std::unique_ptr<tagBARDATA, void (*)(void*)> out_records(handed_out(bars.bars), std::free);
    std::unique_ptr<int32_t, void (*)(void*)> out_dates(handed_out(bars.dates), std::free);
    std::unique_ptr<int32_t, void (*)(void*)> out_seconds(handed_out(bars.seconds), std::free);
    // The caller gets one element per bar in this array too, so a missing column becomes zeros.
    if (bars.nanoseconds.empty()) bars.nanoseconds.assign(bars.bars.size(), 0);
    std::unique_ptr<int32_t, void (*)(void*)> out_nanoseconds(handed_out(bars.nanoseconds), std::free);
    // The last step that can throw. The releases below cannot, so the four buffers are handed over
    // together or freed together.
    engine::copy_out(joined, notes, notes_length);
    *records = out_records.release();
    *dates = out_dates.release();
    *seconds = out_seconds.release();
    *nanoseconds = out_nanoseconds.release();
    *count = bars.bars.size();
  });
}

BARLINES_ENGINE_API int barlines_engine_read_dates(const char* const* texts, const size_t* lengths, size_t count,
                                                   char date_order, int32_t* dates, int32_t* seconds,
                                                   int32_t* nanoseconds) {
  return engine::guarded([&] {
    std::vector<std::string_view> column;
    column.reserve(count);
    // The views point into the caller's strings and take their lengths from `lengths`, so the
    // texts need no closing zero.
    for (size_t k = 0; k < count; ++k) column.emplace_back(texts[k], lengths[k]);
    // A character other than 'd' or 'm' is no error: it leaves the order unknown.
    const cli::DateOrder order = date_order == 'd' ? cli::DateOrder::dmy : date_order == 'm' ? cli::DateOrder::mdy
                                                                                         : cli::DateOrder::unknown;
    const cli::DateColumn read = cli::read_date_column(column, order);
    // These arrays are the caller's own, with room for the whole column, unlike the buffers made
    // by barlines_engine_read_bars. They are written after the whole column has been read, so a
    // throw while reading leaves them untouched.
    std::copy(read.dates.begin(), read.dates.end(), dates);
    std::copy(read.seconds.begin(), read.seconds.end(), seconds);
    std::copy(read.nanoseconds.begin(), read.nanoseconds.end(), nanoseconds);
  });
}

BARLINES_ENGINE_API int barlines_engine_column_kind(const char* name, size_t name_length, char** kind,
                                                    size_t* kind_length) {
  return engine::guarded([&] {
    // A name in no alias group is no error: the kind comes back as empty text.
    const cli::Aliases* group = cli::alias_group(cli::normal_name(std::string_view(name, name_length)));
    engine::copy_out(group ? group->canonical : std::string_view(), kind, kind_length);
  });
}
