// The command line parsed with CLI11 into a Command, and the --help text.
#include "app/options.h"

#include <CLI/CLI.hpp>

#include "common/error.h"

namespace barlines::cli {

// Turns argv into a Command. CLI11 writes plain options straight into command.options; the format,
// the chart format and most reading options land in local strings first and are translated once
// the parse has succeeded. Help and version requests leave the parse as exceptions and become
// Action::help with a text to print, `list` becomes Action::list, and the rest stays
// Action::compute. The default lines serve both the help text, which quotes them, and
// compile_lines, which uses them when neither lines nor formula files are given, so the two cannot
// drift apart.
const std::vector<std::string>& default_lines() {
  // Built on the first call and kept until the program ends, so the reference stays valid for
  // callers that loop over it. Each entry goes through parse_formula like typed text and must be a
  // valid formula.
  static const std::vector<std::string> lines{"A1",          "MYMACLOSE(5)", "MYMACLOSE(20)", "A9(A1, 12)",
                                              "A12(A2, 20)", "A13(A3, 20)",  "TT(A1, 20)",    "MYMAVAR(A6, 20)"};
  return lines;
}

namespace {

std::string footer() {
  std::string lines;
  // Gives 'A1' 'MYMACLOSE(5)' and so on, with no space before the first. The single quotes let the
  // list be pasted into a POSIX shell, where bare parentheses and spaces have meanings of their
  // own; an entry containing a single quote would break this.
  for (const std::string& line : default_lines()) lines += (lines.empty() ? "" : " ") + ("'" + line + "'");
  // A raw string prints its line breaks and indents as they stand. It ends at the first closing
  // parenthesis directly followed by a double quote, so the text must not contain that pair; the
  // first one here splices in the default lines.
  return R"(
Lines are formulas: the function calls you would type, nested where argument 1 is a series, with
+ - * /, comparisons, and/or/not, abs max min if sqrt, and names of earlier lines:
  barlines 'MYMACLOSE(5)' 'dif = A9(A1, 12) - A9(A1, 26)' 'dea = A9(dif, 9)' 'up = A1 > A4'
--formulas FILE reads NAME = FORMULA a line (# comments), before the lines given; formulas/ holds
recipes (MACD, stochastic, RSI, ATR, Bollinger bands). A name beginning with _ is not written.
`barlines list` shows every function, its arguments and its line. Without lines, barlines computes
  )" + lines + R"(
on the embedded sample daily-2004-2008.csv (or on the --bars files) and prints them as CSV.

How barlines plays the host:
  Library: --lib PATH, else libbarlines.so beside the barlines executable (barlines.dll on Windows),
    else the platform's library search. Each function is resolved by its exported name.
  Records are filled as a host fills them (docs/library.md, "What a host puts in the record"): a
    series holds its first valid value before its first valid index; result starts as argument 1's
    series, the seed of A7, A9, A10.
  Output before a line's first valid index is no part of the line: empty in CSV, null in JSON, not drawn.
  Companions (MYMACLOSE_CALC_PREV, MYMAVAR_CALC_PREV) give counts, not lines: given on their own, their
    counts are printed ("MYMACLOSE_CALC_PREV(5) = 4"); they cannot be a line or a series argument.

Bars: CSV as sources export it, read from the file itself with a note for each decision: title and
  source lines around the table and empty rows skipped; a header of up to three rows, its names in
  English, Chinese, Japanese, Korean, Russian, German, French, Spanish, Portuguese, Polish, Italian or
  Turkish (case, accents, spaces, punctuation and <...> ignored), or none (a first row of a date and
  numbers: date[, time], open, high, low, close[, volume], or an exchange's kline dump; --columns NAME,...
  names them); date (datetime, timestamp, open_time, time), open, high, low, close (last; Price where
  there is no close), volume (vol; TickVol where volume is missing or all zero), amount (turnover,
  quote_volume); a file without open, high or low reads them as NaN for the lines that do not read them.
  Commas, semicolons or tabs; UTF-8, UTF-16, GBK; the decimal mark decided from the numbers (--decimal .
  or , says it), "3,935.30", 6.88M volumes; null, NaN, - and empty cells as NaN. Prices whose columns
  look swapped are refused. Dates YYYY-MM-DD, YYYYMMDD, YYYY.MM.DD, DD.MM.YYYY, M/D/YYYY (day or month
  first from the values, else --date-order), Jan 2, 2024, 31-Dec-10 (two-digit years: 69-99 19xx, 00-68
  20xx), Jan 23 (a month: its first day), ISO times with fractions (kept), Z or offsets (kept as
  written), Unix times in s, ms, us or ns. gzip files are inflated; --bars - reads standard input.
  Newest-first files are reversed, others sorted. --by COLUMN splits one file of many instruments into
  one series per value.
  Default mapping: priceA=open, priceB=high, priceC=low, close=close, extraA=volume, extraB=amount,
  stamp=date (the integer YYYYMMDD; an intraday file gets the same, the bar's date; --map stamp=time
  gives HHMMSS). A column mapped to none is NaN (the stamp 0); --map date=COLUMN and time=COLUMN name
  the date and time columns. Example: --map close=adj_close,extraB=none

Output: CSV (date, then one column per line), JSON or NDJSON (one object per bar), in the shortest form
  that reads back to the same float; NAME=LINE names a line's column. --chart FILE.svg draws a picture;
  --chart FILE.html writes one page that opens offline, with candles, bars or a close line, zoom, the
  values under the cursor, a log scale and volume. Files are written whole or not at all (a temporary
  file beside them, then renamed).
  Several bar files (or a directory, whose .csv, .tsv and .txt files are read) are computed in parallel;
  -o then names a directory that gets NAME.csv (or NAME.json) for each bar file NAME.csv, and --chart a
  directory that gets NAME.svg (with --chart-format html, NAME.html and an index.html listing them).
  Nothing is written unless every file succeeds. --bars takes every argument up to the next option: give
  the lines first, or end the files with --. With one bar file, -o and --chart may name a directory too.

Following: --follow writes the lines of the one --bars file (or - for standard input) as above, then a
  row for each bar appended to it as it arrives, each value the whole run's bits; a row at the last bar's
  time revises that bar (its row repeated; in NDJSON with "update": true); a bad or older row is skipped
  with a message, a truncated or replaced file stops the run. CSV or NDJSON, written row by row.

Exit status 0, or 1 after an error: one line on standard error naming the file, line and column or the
argument at fault, and no output written.
)";
}

}  // namespace

// CLI11 keeps references to the variables bound below, so command and the local strings must stay
// alive and in place until app.parse returns. After it come the early exits for help, version and
// list, then the translation of the local strings.
Command parse_command_line(int argc, char** argv) {
  Command command;
  Options& options = command.options;
  // The name is given here, so the usage line says barlines whatever path the program was started
  // by.
  CLI::App app{"barlines: computes lines from stored bars through the barlines library.", "barlines"};
  app.footer(footer());
  app.add_option("lines", options.lines, "Lines to compute, such as 'A9(A1, 12)' (default: the set below)")
      ->type_name("LINE");
  // A vector option in CLI11 takes all the values that follow it. With extra arguments off, each
  // --formulas takes one: in `--formulas macd.txt 'A1'` the file is macd.txt and A1 remains a line
  // to compute.
  app.add_option("--formulas", options.formula_files, "A file of lines, NAME = FORMULA each (repeatable)")
      ->allow_extra_args(false)
      ->type_name("FILE");
  // Left to take many values, so a shell's expansion of *.csv works; a line typed after them would
  // be read as a file name.
  app.add_option("--bars", options.bars, "Bar files (CSV) or directories of them (default: the embedded sample)")
      ->type_name("FILE|DIR");
  app.add_option("--lib", options.library, "The library to load (default: beside the executable, then the search path)")
      ->type_name("PATH");
  app.add_option("-o,--output", options.output, "Write the lines to FILE (a directory for several bar files)")
      ->type_name("FILE|DIR");
  std::string format = "csv";
  app.add_option("--format", format, "csv, json or ndjson (one JSON object per bar)")
      ->check(CLI::IsMember({"csv", "json", "ndjson"}))
      ->type_name("FORMAT");
  app.add_option("--chart", options.chart,
                 "Draw the bars and lines: FILE.svg, FILE.html (an interactive page), a directory for several")
      ->type_name("FILE|DIR");
  std::string chart_format;
  app.add_option("--chart-format", chart_format, "svg or html: the charts' format in a --chart directory (default svg)")
      ->check(CLI::IsMember({"svg", "html"}))
      ->type_name("FORMAT");
  std::vector<std::string> maps;
  app.add_option("--map", maps, "Bar field from column: FIELD=COLUMN[,FIELD=COLUMN...] (repeatable)")
      ->allow_extra_args(false)
      ->type_name("FIELD=COLUMN");
  std::string columns;
  app.add_option("--columns", columns, "The names of the bar file's columns, in order (replacing its header)")
      ->type_name("NAME,...");
  std::string date_order;
  app.add_option("--date-order", date_order, "Dates such as 01/02/2024: day first (dmy) or month first (mdy)")
      ->check(CLI::IsMember({"dmy", "mdy"}))
      ->type_name("dmy|mdy");
  std::string decimal;
  app.add_option("--decimal", decimal, "The decimal mark of the bar file's numbers (the other mark groups thousands)")
      ->check(CLI::IsMember({".", ","}))
      ->type_name(".|,");
  app.add_option("--by", options.reading.by, "Split one bar file into one series per value of COLUMN")
      ->type_name("COLUMN");
  app.set_version_flag("--version", std::string("barlines ") + BARLINES_VERSION);
  // The range refuses a typed 0, so 0 in options.jobs can only mean that -j was not given, which
  // thread_count in run.cpp turns into the usable cores.
  app.add_option("-j,--jobs", options.jobs,
                 "Bar files computed at once, or threads that read and write one, no more than the cores "
                 "(default: one per core)")
      ->check(CLI::Range(1u, 4096u))
      ->type_name("N");
  app.add_flag("--follow", options.follow,
               "Write the lines so far, then a row for each bar appended to the one --bars file (or -) as it comes");
  CLI::App* list = app.add_subcommand("list", "Print every function with its arguments and its line");

  try {
    // CallForHelp and CallForVersion derive from ParseError, so their handlers must come before
    // its own; otherwise --help would be reported as an error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    command.action = Action::help;
    command.help = app.help();
    return command;
  } catch (const CLI::CallForVersion&) {
    // Shares Action::help, since here too the result is a text to print. The version string has no
    // line end of its own, hence the added one.
    command.action = Action::help;
    command.help = app.version() + "\n";
    return command;
  } catch (const CLI::ParseError& e) {
    throw Error(e.what());
  }
  // Returns before the translation below, so the checks there do not apply to `list`: a
  // --chart-format without --chart is not refused beside it.
  if (list->parsed()) {
    command.action = Action::list;
    return command;
  }
  options.format = format == "json" ? Format::json : format == "ndjson" ? Format::ndjson : Format::csv;
  // Set only when the option was typed. An explicit svg differs from no value: with `--chart
  // a.html` it is refused as a contradiction in outputs.cpp, while no value lets the extension
  // choose the page.
  if (!chart_format.empty()) options.chart_format = chart_format == "html" ? ChartFormat::html : ChartFormat::svg;
  if (options.chart_format && options.chart.empty()) throw Error("--chart-format " + chart_format + ": give --chart too");
  // Applied in this fixed order, whatever the order typed: the maps as given, then columns,
  // decimal mark and date order. An empty string counts as not given.
  for (const std::string& map : maps) apply_read_option(options.reading, "--map", map);
  if (!columns.empty()) apply_read_option(options.reading, "--columns", columns);
  if (!decimal.empty()) apply_read_option(options.reading, "--decimal", decimal);
  if (!date_order.empty()) apply_read_option(options.reading, "--date-order", date_order);
  return command;
}

}  // namespace barlines::cli
