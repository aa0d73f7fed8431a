#include "reading/columns.h"

#include <algorithm>
#include <array>

#include "common/error.h"
#include "reading/cells.h"
#include "reading/dates.h"

namespace barlines::cli {

namespace {

// A first row of bars: a date (or Unix time) first, and at least four numbers or a time and four numbers.
bool looks_like_bars(const CsvRecord& record) {
  Stamp stamp;
  if (record.fields.size() < 5 || !parse_stamp(record.fields[0].text, stamp)) return false;
  int numbers = 0;
  float value;
  const NumberStyle style{',', false, true};
  for (size_t k = 1; k < record.fields.size(); ++k) numbers += parse_cell(record.fields[k].text, style, value) == Cell::number;
  return numbers >= 4;
}

// The names of a headerless file's columns, from what its first row holds.
std::vector<std::string> headerless_names(const CsvRecord& record, std::string& layout) {
  const std::vector<CsvField>& fields = record.fields;
  Stamp first, seventh;
  int32_t seconds;
  bool fraction;
  std::vector<std::string> names;
  if (fields.size() == 12 && parse_stamp(fields[0].text, first) && first.epoch != EpochUnit::none &&
      parse_stamp(fields[6].text, seventh) && seventh.epoch != EpochUnit::none) {
    names = {"open_time", "open", "high", "low", "close", "volume", "close_time", "quote_volume", "trades",
             "taker_buy_volume", "taker_buy_quote_volume", "ignore"};
    layout = " (an exchange's kline dump)";
    return names;
  }
  const bool time = fields[1].text.find(':') != std::string_view::npos && parse_clock(fields[1].text, seconds, fraction);
  names = time ? std::vector<std::string>{"date", "time", "open", "high", "low", "close", "volume"}
               : std::vector<std::string>{"date", "open", "high", "low", "close", "volume"};
  names.resize(std::min(names.size(), fields.size()));
  while (names.size() < fields.size()) names.push_back("column" + std::to_string(names.size() + 1));
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

}  // namespace

std::string normal_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
      out += c;
    else if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Header read_header(const CsvRecord& first, const std::vector<std::string>& given, std::vector<std::string>& notes) {
  Header header;
  header.line = first.line;
  header.first_row_is_data = looks_like_bars(first);
  if (!given.empty()) {
    header.written = given;
    header.columns.assign(given.size(), 1);
    if (!header.first_row_is_data) notes.push_back("the header replaced by --columns");
  } else if (header.first_row_is_data) {
    std::string layout;
    header.written = headerless_names(first, layout);
    header.columns.assign(header.written.size(), 1);
    notes.push_back("no header: columns taken as " + joined(header.written) + layout + "; --columns names them");
  } else {
    for (const CsvField& field : first.fields) {
      header.written.emplace_back(field.text);
      header.columns.push_back(field.column);
    }
  }
  for (const std::string& name : header.written) header.names.push_back(normal_name(name));
  return header;
}

std::string header_list(const Header& header) {
  std::string text;
  for (const std::string& name : header.written) text += (text.empty() ? "" : ", ") + name;
  return text;
}

const Aliases* alias_group(const std::string& name) {
  static const std::vector<Aliases> groups{
      {"open", {"open", "openprice"}, false},
      {"high", {"high", "highprice"}, false},
      {"low", {"low", "lowprice"}, false},
      {"close", {"close", "closeprice", "last"}, false},
      {"volume", {"volume", "vol"}, true},
      {"tickvol", {"tickvol", "tickvolume"}, true},
      {"amount", {"amount", "turnover", "quotevolume", "quoteassetvolume"}, true},
  };
  for (const Aliases& group : groups)
    if (std::find(group.names.begin(), group.names.end(), name) != group.names.end()) return &group;
  return nullptr;
}

int find_column(const Header& header, const std::string& file, std::string_view source) {
  const std::string wanted = normal_name(source);
  const Aliases* group = alias_group(wanted);
  int found = -1;
  for (size_t k = 0; k < header.names.size(); ++k) {
    const bool match = group ? alias_group(header.names[k]) == group : header.names[k] == wanted;
    if (!match) continue;
    if (found >= 0)
      throw Error(file + ":" + std::to_string(header.line) + ":" + std::to_string(header.columns[k]) + ": a second " +
                  (group ? std::string(group->canonical) : wanted) + " column (\"" + header.written[k] + "\" after \"" +
                  header.written[found] + "\")");
    found = static_cast<int>(k);
  }
  return found;
}

int find_date_column(const Header& header, const std::string& file) {
  for (std::string_view wanted : {"date", "datetime", "timestamp", "opentime", "time"}) {
    const int column = find_column(header, file, wanted);
    if (column >= 0) return column;
  }
  return -1;
}

}  // namespace barlines::cli
