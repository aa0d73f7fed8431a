// Lines computed by the barlines command from a CSV equal, bit for bit, those of calling the library
// directly with records filled as docs/library.md ("What a host puts in the record") says a host fills
// them.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "exports.h"

namespace {

// Works out every expression twice over one set of random bars and requires the same floats from
// both ways. Direct fills a call record in this process, while run starts the command on a CSV of
// the same bars; split and parse then turn its output back into numbers for expect_same. Nested
// expressions are built from the inside out, the Line of one call being the input of the next. The
// bars must pass through text without loss, or the two sides would start from different inputs.
constexpr int bar_count = 300;

struct Line {
  std::vector<float> values;
  // Index of the first valid value; expect_same wants empty or null cells before it.
  int first;
};

class Direct {
 public:
  explicit Direct(std::vector<tagBARDATA>& bars) : bars_(bars) {}

  // A series takes the first parameter slot and the numbers follow; without one the numbers start
  // at the first slot, so {5} alone lands in param1. Unused slots stay null.
  Line operator()(int (*function)(tagCALCINFO*), const Line* series, std::vector<float> numbers) const {
    const size_t n = bars_.size();
    // The result buffer starts as a copy of the input series, or as NaN without one, so an element
    // the function leaves unwritten has a known value.
    Line out{series ? series->values : std::vector<float>(n, std::nanf("")), 0};
    // The function gets a pointer to this copy, so the caller's Line, which several cases share,
    // cannot change.
    std::vector<float> x = series ? series->values : std::vector<float>();
    std::vector<float*> slots;
    if (series) slots.push_back(x.data());
    for (float& number : numbers) slots.push_back(&number);
    slots.resize(4, nullptr);
    tagCALCINFO info{};
    info.barCount = static_cast<int>(n);
    info.bars = bars_.data();
    info.param1Start = series ? series->first : -1;
    info.param1 = slots[0], info.param2 = slots[1], info.param3 = slots[2], info.param4 = slots[3];
    info.result = out.values.data();
    out.first = function(&info);
    EXPECT_GE(out.first, 0);
    const size_t before = std::min<size_t>(static_cast<size_t>(out.first), n);
    // Elements before the first valid one take its value: with first at 4, elements 0 to 3 repeat
    // element 4. A first at or past the end leaves the whole line NaN. This matters when the line
    // becomes the input of another call.
    const float fill = before < n ? out.values[before] : std::nanf("");
    for (size_t i = 0; i < before; ++i) out.values[i] = fill;
    return out;
  }

 private:
  std::vector<tagBARDATA>& bars_;
};

// Without a precision, to_chars writes the fewest digits that read back as the same float, so the
// CSV loses nothing.
std::string shortest(float value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The non-finite values come as quoted words; anything else is read as a plain number.
float parse(const std::string& text) {
  if (text == "\"NaN\"") return std::nanf("");
  if (text == "\"Infinity\"" || text == "\"-Infinity\"") return text[1] == '-' ? -INFINITY : INFINITY;
  float value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string run(const std::string& arguments) {
  std::string text;
  FILE* pipe = popen((std::string(BARLINES_EXECUTABLE) + " --lib " + BARLINES_LIBRARY + " " + arguments).c_str(), "r");
  char buffer[65536];
  // Reads to the end of the output before pclose, which waits for the command to exit.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0) << arguments;
  return text;
}

// N separators give N + 1 parts, so text that ends in a separator yields a last empty part.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != text.npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

void expect_same(const std::string& what, const Line& direct, const std::vector<std::string>& cells) {
  ASSERT_EQ(cells.size(), direct.values.size()) << what;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (static_cast<int>(i) < direct.first) {
      EXPECT_TRUE(cells[i].empty() || cells[i] == "null") << what << " at " << i << ": " << cells[i];
      continue;
    }
    const float got = parse(cells[i]), want = direct.values[i];
    // Any NaN matches any other, since the text carries only the word and not its bits.
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << what << " at " << i;
    } else {
      uint32_t a, b;
      // Comparing the bits also tells -0 from 0, which == would not.
      std::memcpy(&a, &got, 4);
      std::memcpy(&b, &want, 4);
      EXPECT_EQ(a, b) << what << " at " << i << ": " << cells[i] << " vs " << shortest(want);
    }
  }
}

}  // namespace

TEST(Equivalence, CommandLinesEqualDirectCalls) {
  // The fixed seed repeats the same bars from run to run.
  std::mt19937 random(20240102);
  std::normal_distribution<float> move(0, 1.5f);
  std::vector<tagBARDATA> bars(bar_count);
  const std::string csv_path = (std::filesystem::temp_directory_path() / ("barlines-equivalence-" + std::to_string(getpid()) + ".csv")).string();
  {
    // The inner block closes the stream, so the file is fully written before the command reads it.
    std::ofstream csv(csv_path);
    csv << "date,open,high,low,close,volume,amount\n";
    float close = 100;
    for (int i = 0; i < bar_count; ++i) {
      tagBARDATA& b = bars[i];
      b.priceA = close + move(random) / 3;
      close = std::max(1.0f, close + move(random));
      b.close = close;
      b.priceB = std::max(b.priceA, b.close) + std::fabs(move(random));
      b.priceC = std::min(b.priceA, b.close) - std::fabs(move(random));
      // Bars 50, 147 and 244 have a NaN volume, and the amount computed from it is NaN too.
      b.extraA = i % 97 == 50 ? std::nanf("") : std::round(1e6f + 1e5f * move(random));
      b.extraB = b.extraA * b.close;
      // Days run from 1 to 28, which every month has, so the dates are valid and rising: bar 28
      // gives 20200201 and bar 299 gives 20201120.
      b.stamp = 20200000 + (1 + i / 28 % 12) * 100 + 1 + i % 28 + i / 336 * 10000;
      char date[16];
      std::snprintf(date, sizeof date, "%d", b.stamp);
      csv << date << ',' << shortest(b.priceA) << ',' << shortest(b.priceB) << ',' << shortest(b.priceC) << ','
          << shortest(b.close) << ',' << shortest(b.extraA) << ',' << shortest(b.extraB) << '\n';
    }
  }

  const Direct call(bars);
  const Line close = call(A1, nullptr, {}), high = call(A2, nullptr, {}), low = call(A3, nullptr, {}),
             open = call(A4, nullptr, {}), amount = call(A5, nullptr, {}), volume = call(A6, nullptr, {});
  // Inner lines of the nested cases below. The length of 500 exceeds the 300 bars.
  const Line tt = call(TT, &close, {20}), a11 = call(A11, &close, {3}), a9_volume = call(A9, &volume, {5}),
             a12 = call(A12, &amount, {4}), long_average = call(MYMACLOSE, nullptr, {500});
  // The order here is the order of the arguments, and so of the CSV columns and the JSON objects.
  const std::vector<std::pair<std::string, Line>> cases{
      {"A1", close},
      {"A2", high},
      {"A3", low},
      {"A4", open},
      {"A5", amount},
      {"A6", volume},
      {"A22", call(A22, nullptr, {})},
      {"MYMACLOSE(5)", call(MYMACLOSE, nullptr, {5})},
      {"MYMACLOSE(3.9)", call(MYMACLOSE, nullptr, {3.9f})},
      {"MYMAVAR(A1, 7)", call(MYMAVAR, &close, {7})},
      {"A8(A11(A1, 3), 4)", call(A8, &a11, {4})},
      {"A9(A1, 12)", call(A9, &close, {12})},
      {"A9(A1, 1)", call(A9, &close, {1})},
      {"A7(A1, 2)", call(A7, &close, {2})},
      {"A10(A4, 5, 2)", call(A10, &open, {5, 2})},
      {"A11(A1, 3)", a11},
      {"A12(A2, 0)", call(A12, &high, {0})},
      {"A13(A3, 5)", call(A13, &low, {5})},
      {"TT(A1, 5)", call(TT, &close, {5})},
      {"A9(TT(A1, 20), 3)", call(A9, &tt, {3})},
      {"MYMAVAR(A9(A6, 5), 3)", call(MYMAVAR, &a9_volume, {3})},
      {"A10(A12(A5, 4), 3, 1)", call(A10, &a12, {3, 1})},
      {"A9(MYMACLOSE(500), 3)", call(A9, &long_average, {3})},
  };

  std::string arguments = "--bars " + csv_path + " --";
  // Quoted for the shell, which would otherwise act on the parentheses and spaces.
  for (const auto& [text, line] : cases) arguments += " '" + text + "'";

  // CSV: one column per line, after the date.
  const std::vector<std::string> rows = split(run(arguments), "\n");
  ASSERT_EQ(rows.size(), bar_count + 2u);  // header, bars, and the empty text after the last newline
  for (size_t k = 0; k < cases.size(); ++k) {
    std::vector<std::string> cells;
    for (int i = 0; i < bar_count; ++i) {
      std::string row = rows[i + 1];
      // Values hold no commas or quotes, so the row splits plainly.
      cells.push_back(split(row, ",")[k + 1]);
    }
    expect_same("CSV " + cases[k].first, cases[k].second, cells);
  }

  // JSON: each line's "first" and "values".
  const std::string json = run("--format json " + arguments);
  const std::vector<std::string> objects = split(json, "{\"name\": ");
  // The first part is the text before the first object, so object k is part k + 1.
  ASSERT_EQ(objects.size(), cases.size() + 1);
  for (size_t k = 0; k < cases.size(); ++k) {
    const std::string& object = objects[k + 1];
    const size_t first = object.find("\"first\": ") + 9, values = object.find("\"values\": [") + 11;
    EXPECT_EQ(std::stoll(object.substr(first)), cases[k].second.first) << cases[k].first;
    expect_same("JSON " + cases[k].first, cases[k].second, split(object.substr(values, object.find(']', values) - values), ", "));
  }
  std::filesystem::remove(csv_path);
}
