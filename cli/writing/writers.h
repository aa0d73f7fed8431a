// The lines of one bar file as CSV or JSON text.
//
// CSV: a header "date,NAME,...", then one row per bar: the date, then each line's value, empty before
// the line's first valid index. JSON: {"bars": FILE, "dates": [...], "lines": [{"name", "first",
// "values"}]}, values null before the first valid index and "NaN", "Infinity" or "-Infinity" where JSON
// has no number. NDJSON: one object per bar, {"date": DATE, NAME: value, ...}, one a line, as
// pandas.read_json(lines=True) and jq take it: null before the first valid index and for NaN, 1e999 and
// -1e999 for the infinities (valid JSON that every reader takes as infinite, or as its largest double).
// Text that is no valid UTF-8 has U+FFFD in place of each bad byte. Numbers in the shortest form that
// reads back to the same float.
//
// The text goes to a sink block by block, in order: blocks of rows are formatted by `threads` threads
// at once, each into one of a few reused buffers, and handed over as soon as the blocks before them
// are; the bytes are the same for any number of threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text_sink.h"
#include "lines/line.h"
#include "reading/bars.h"

namespace barlines::cli {

enum class Format { csv, json, ndjson };

void write_csv(const Bars& bars, const std::vector<NamedLine>& lines, const TextSink& out, unsigned threads = 1);
void write_json(const Bars& bars, const std::vector<NamedLine>& lines, const TextSink& out, unsigned threads = 1);
void write_ndjson(const Bars& bars, const std::vector<NamedLine>& lines, const TextSink& out, unsigned threads = 1);
void write_lines(Format format, const Bars& bars, const std::vector<NamedLine>& lines, const TextSink& out,
                 unsigned threads = 1);

}  // namespace barlines::cli
