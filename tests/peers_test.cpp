// Agreement with other libraries' published values, within each library's own tolerance, where a
// function computes the same line (the matching is described in data/peers/README.md).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export_list.h"
#include "record.h"

namespace {

using Row = std::map<std::string, std::string>;

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, separator);) fields.push_back(field);
  return fields;
}

// Lines may end in CR LF.
bool read_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::vector<Row> read_csv(const std::string& name) {
  std::ifstream file(std::string(BARLINES_PEER_DATA) + "/" + name);
  EXPECT_TRUE(file) << "cannot read " << name;
  std::string line;
  read_line(file, line);
  const std::vector<std::string> header = split(line, ',');
  std::vector<Row> rows;
  while (read_line(file, line)) {
    const std::vector<std::string> fields = split(line, ',');
    Row row;
    for (size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
    rows.push_back(row);
  }
  return rows;
}

std::vector<float> as_floats(const std::vector<double>& values) { return {values.begin(), values.end()}; }

// The line of `function` over `x` at every bar; NaN where it has no value.
std::vector<float> line_of(std::string_view function, const std::vector<float>& x, int32_t n) {
  const auto library = [](std::string_view name) { return support::export_named(name).library; };
  const auto count = static_cast<int>(x.size());
  std::vector<float> line(x.size(), NAN);
  auto keep = [&](const support::Outcome& o, int from, int offset) {
    for (int b = from; b < count; ++b)
      if (b + offset >= 0 && b + offset < static_cast<int>(o.result.size())) line[b] = o.result[b + offset];
  };
  if (function == "MYMACLOSE") {
    const support::Outcome o = support::run(library("MYMACLOSE"), support::close_record(x, static_cast<float>(n)));
    keep(o, o.returned, 0);
  } else if (function == "MYMAVAR" || function == "A11" || function == "A12" || function == "A13") {
    const support::Outcome o = support::run(library(function), support::series_record(x, 0, {static_cast<float>(n)}));
    keep(o, o.returned, 0);
  } else {
    // A smoother seeded at bar `seed_bar`: its first step, at N - 1, reads the seed at N - 2, so the series
    // is shifted to put the seed's bar there. "first" seeds with X[0], "average" with the average of
    // X[0..N-1] at bar N - 1 (the library's own MYMAVAR).
    const bool first = function.ends_with("first");
    const int seed_bar = first ? 0 : n - 1;
    const int offset = (n - 2) - seed_bar;
    std::vector<float> shifted(x.size() + offset, 0.0f);
    for (int b = 0; b < count; ++b)
      if (b + offset >= 0 && b + offset < static_cast<int>(shifted.size())) shifted[b + offset] = x[b];
    const bool weight_one = function.starts_with("A10");
    support::Record r = weight_one ? support::series_record(shifted, 0, {static_cast<float>(n), 1.0f})
                                   : support::series_record(shifted, 0, {static_cast<float>(n)});
    r.result[n - 2] = first ? x[0] : line_of("MYMAVAR", x, n)[seed_bar];
    keep(support::run(library(weight_one ? "A10" : "A9"), r), seed_bar, offset);
  }
  return line;
}

// The functions of ours that compute a peer's line.
std::vector<std::string> ours(const std::string& peer_function, const std::string& mode) {
  if (peer_function == "SMA" || peer_function == "sma") return {"MYMACLOSE", "MYMAVAR"};
  // TA-Lib names its seed in the mode; technicalindicators seeds with the average, Tulip with the first value.
  if (peer_function == "EMA") return {mode.starts_with("first_bar_seed") ? "A9 first" : "A9 average"};
  if (peer_function == "ema") return {"A9 first"};
  if (peer_function == "wilders") return {"A10 average"};
  if (peer_function == "MAX" || peer_function == "max" || peer_function == "Highest") return {"A12"};
  if (peer_function == "MIN" || peer_function == "min" || peer_function == "Lowest") return {"A13"};
  if (peer_function == "lag") return {"A11"};
  return {};  // the weighted averages: no line of ours has their periods
}

// Compares every row whose function has a counterpart; `input` gives a row's input series and
// `tolerance` its allowed difference.
template <class Input, class Tolerance>
int compare(const std::vector<Row>& rows, Input input, Tolerance tolerance) {
  int compared = 0;
  for (const Row& row : rows) {
    const std::string mode = row.count("mode") ? row.at("mode") : "";
    for (const std::string& f : ours(row.at("function"), mode)) {
      const std::vector<float> x = input(row);
      const int bar = std::stoi(row.at("bar_index"));
      const double expected = std::stod(row.at("expected"));
      const float actual = line_of(f, x, std::stoi(row.at("period")))[bar];
      EXPECT_NEAR(actual, expected, tolerance(row, expected))
          << f << " against " << row.at("peer") << " " << row.at("function") << " " << mode << " period " << row.at("period")
          << " at bar " << bar << " (" << row.at("source") << ")";
      ++compared;
    }
  }
  return compared;
}

TEST(Peers, TaLib) {
  std::map<std::string, std::vector<double>> columns;
  for (const Row& bar : read_csv("talib-regtest-daily.csv"))
    for (const char* field : {"open", "high", "low", "close"}) columns[field].push_back(std::stod(bar.at(field)));
  const int compared = compare(
      read_csv("talib-regtest-cases.csv"), [&](const Row& row) { return as_floats(columns.at(row.at("input_field"))); },
      [](const Row& row, double) { return std::stod(row.at("abs_tolerance")); });
  EXPECT_GT(compared, 50);
}

TEST(Peers, Tulip) {
  std::map<std::string, std::vector<double>> inputs;
  for (const Row& value : read_csv("tulip-inputs.csv")) inputs[value.at("input_id")].push_back(std::stod(value.at("value")));
  const int compared = compare(
      read_csv("tulip-cases.csv"), [&](const Row& row) { return as_floats(inputs.at(row.at("input_id"))); },
      [](const Row& row, double) { return std::stod(row.at("abs_tolerance")); });
  EXPECT_GT(compared, 90);
}

// technicalindicators compares doubles exactly; a single-precision line agrees to its own rounding.
TEST(Peers, TechnicalIndicators) {
  const int compared = compare(
      read_csv("technicalindicators-cases.csv"),
      [](const Row& row) {
        std::vector<double> x;
        for (const std::string& v : split(row.at("input_values"), ' ')) x.push_back(std::stod(v));
        return as_floats(x);
      },
      [](const Row&, double expected) { return std::abs(expected) * 0x1p-20; });
  EXPECT_GT(compared, 40);
}

}  // namespace
