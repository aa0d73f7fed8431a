// Dates and times as bar files write them, and what a file's dates decide.
#include "reading/dates.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "common/error.h"

namespace barlines::cli {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool read_digits(std::string_view& text, int min_digits, int max_digits, int& value) {
  int count = 0;
  value = 0;
  while (count < max_digits && count < static_cast<int>(text.size()) && is_digit(text[count])) {
    value = value * 10 + (text[count] - '0');
    ++count;
  }
  if (count < min_digits) return false;
  text.remove_prefix(count);
  return true;
}

bool read_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// January to December by their first three letters, any case; the full name is taken too.
bool read_month_name(std::string_view& text, int& month) {
  static constexpr std::array<std::string_view, 12> names{"january", "february", "march",     "april",
                                                          "may",     "june",     "july",      "august",
                                                          "september", "october", "november", "december"};
  size_t length = 0;
  while (length < text.size() && std::isalpha(static_cast<unsigned char>(text[length]))) ++length;
  if (length < 3) return false;
  std::string word(text.substr(0, length));
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k].starts_with(word) || (length == 3 && names[k].substr(0, 3) == word) ||
        (word.size() == 4 && word == "sept" && k == 8)) {
      month = static_cast<int>(k) + 1;
      text.remove_prefix(length);
      return true;
    }
  return false;
}

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
int32_t civil_from_days(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t mp = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = year_of_era + era * 400 + (month <= 2);
  return static_cast<int32_t>(year * 10000 + month * 100 + day);
}

// An integer of 9 to 19 digits: a Unix time whose unit its magnitude tells. Eight digits are a
// YYYYMMDD date, fewer no time anyone stores.
bool parse_epoch(std::string_view text, Stamp& stamp) {
  if (text.size() < 9 || text.size() > 19) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  static constexpr struct {
    uint64_t below;
    uint64_t per_second;
    EpochUnit unit;
  } units[] = {{100'000'000'000ull, 1, EpochUnit::seconds},
               {100'000'000'000'000ull, 1'000, EpochUnit::milliseconds},
               {100'000'000'000'000'000ull, 1'000'000, EpochUnit::microseconds},
               {~0ull, 1'000'000'000, EpochUnit::nanoseconds}};
  for (const auto& unit : units) {
    if (value >= unit.below) continue;
    const uint64_t seconds = value / unit.per_second;
    stamp.date = civil_from_days(static_cast<int64_t>(seconds / 86400));
    stamp.seconds = static_cast<int32_t>(seconds % 86400);
    stamp.fraction = value % unit.per_second != 0;
    stamp.has_time = true;
    stamp.epoch = unit.unit;
    return stamp.date <= 99991231;
  }
  return false;
}

// The date part; `rest` is what follows it.
bool parse_date(std::string_view text, Stamp& stamp, std::string_view& rest) {
  int year = 0, month = 0, day = 0, first = 0;
  std::string_view probe = text;
  if (read_digits(probe, 8, 8, first) && (probe.empty() || !is_digit(probe.front()))) {
    year = first / 10000, month = first / 100 % 100, day = first % 100;  // YYYYMMDD
  } else if (probe = text; read_digits(probe, 4, 4, year) && !probe.empty() &&
                           (probe.front() == '-' || probe.front() == '/' || probe.front() == '.')) {
    const char separator = probe.front();  // YYYY-MM-DD, YYYY/MM/DD, YYYY.MM.DD
    probe.remove_prefix(1);
    if (!read_digits(probe, 1, 2, month) || !read_char(probe, separator) || !read_digits(probe, 1, 2, day))
      return false;
  } else if (probe = text; read_digits(probe, 1, 2, first) && !probe.empty() &&
                           (probe.front() == '/' || probe.front() == '.' || probe.front() == '-')) {
    const char separator = probe.front();  // A?B?YYYY, or D-Mon-YYYY
    probe.remove_prefix(1);
    if (read_month_name(probe, month)) {
      day = first;
      if (!read_char(probe, separator) || !read_digits(probe, 4, 4, year)) return false;
    } else {
      int second = 0;
      if (!read_digits(probe, 1, 2, second) || !read_char(probe, separator) || !read_digits(probe, 4, 4, year))
        return false;
      if (first < 1 || second < 1 || first > 31 || second > 31 || (first > 12 && second > 12)) return false;
      stamp.date = year * 10000 + first * 100 + second;
      stamp.day_month = separator;
      rest = probe;
      return year >= 1000;
    }
  } else if (probe = text; read_digits(probe, 1, 2, day) && read_char(probe, ' ') && read_month_name(probe, month)) {
    if (!read_char(probe, ' ') || !read_digits(probe, 4, 4, year)) return false;  // 2 Jan 2024
  } else if (probe = text; read_month_name(probe, month) && read_char(probe, ' ') && read_digits(probe, 1, 2, day)) {
    read_char(probe, ',');  // Jan 2, 2024
    if (!read_char(probe, ' ') || !read_digits(probe, 4, 4, year)) return false;
  } else {
    return false;
  }
  if (!valid_date(year, month, day)) return false;
  stamp.date = year * 10000 + month * 100 + day;
  rest = probe;
  return true;
}

// Z, or ±HH, ±HHMM, ±HH:MM.
bool parse_offset(std::string_view text, Stamp& stamp) {
  if (text == "Z") return true;
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  const int sign = text.front() == '-' ? -1 : 1;
  text.remove_prefix(1);
  int hours = 0, minutes = 0;
  if (!read_digits(text, 2, 2, hours)) return false;
  read_char(text, ':');
  if (!text.empty() && !read_digits(text, 2, 2, minutes)) return false;
  if (!text.empty() || hours > 18 || minutes > 59) return false;
  stamp.offset = static_cast<int16_t>(sign * (hours * 60 + minutes));
  stamp.has_offset = true;
  return true;
}

}  // namespace

bool valid_date(int year, int month, int day) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap);
}

bool parse_clock(std::string_view text, int32_t& seconds, bool& fraction) {
  int hour = 0, minute = 0, second = 0;
  fraction = false;
  if ((text.size() == 4 || text.size() == 6) && text.find(':') == text.npos) {
    if (!read_digits(text, 2, 2, hour) || !read_digits(text, 2, 2, minute) ||
        (!text.empty() && !read_digits(text, 2, 2, second)))
      return false;
  } else {
    if (!read_digits(text, 1, 2, hour) || !read_char(text, ':') || !read_digits(text, 2, 2, minute)) return false;
    if (read_char(text, ':')) {
      if (!read_digits(text, 2, 2, second)) return false;
      if (read_char(text, '.') || read_char(text, ',')) {
        size_t digits = 0;
        while (digits < text.size() && is_digit(text[digits])) fraction |= text[digits++] != '0';
        if (digits == 0) return false;
        text.remove_prefix(digits);
      }
    }
  }
  if (!text.empty() || hour > 23 || minute > 59 || second > 59) return false;
  seconds = hour * 3600 + minute * 60 + second;
  return true;
}

bool parse_stamp(std::string_view text, Stamp& stamp) {
  stamp = Stamp{};
  if (parse_epoch(text, stamp)) return true;
  stamp = Stamp{};
  std::string_view rest;
  if (!parse_date(text, stamp, rest)) return false;
  if (rest.empty()) return true;
  if (rest.front() != ' ' && rest.front() != 'T') return false;
  rest.remove_prefix(1);
  // The offset starts at the first Z, + or - after the time.
  const size_t zone = rest.find_first_of("Z+-");
  if (zone != rest.npos && !parse_offset(rest.substr(zone), stamp)) return false;
  std::string_view clock = rest.substr(0, zone);
  while (!clock.empty() && clock.back() == ' ') clock.remove_suffix(1);  // 09:30:00 -05:00
  stamp.has_time = true;
  return parse_clock(clock, stamp.seconds, stamp.fraction);
}

std::string DateDecisions::at(Place place) const {
  return file_ + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

void DateDecisions::take(const Stamp& stamp, int line, int column) {
  fraction_ |= stamp.fraction;
  epoch_units_ |= 1u << static_cast<unsigned>(stamp.epoch);
  if (stamp.has_offset && std::find(offsets_.begin(), offsets_.end(), stamp.offset) == offsets_.end())
    offsets_.push_back(stamp.offset);
  if (!stamp.day_month) return;
  if (!separator_) separator_ = stamp.day_month;
  const int first = stamp.date / 100 % 100, second = stamp.date % 100;
  if ((first <= 12 && second <= 12) || given_ != DateOrder::unknown) return;
  const bool day_first = first > 12;
  Place& mine = day_first ? day_first_at_ : month_first_at_;
  const Place& other = day_first ? month_first_at_ : day_first_at_;
  if (other.line)
    throw Error(at({line, column}) + ": a date with the " + (day_first ? "day" : "month") + " first, where " +
                at(other) + " had the " + (day_first ? "month" : "day") + " first");
  if (!mine.line) mine = {line, column};
}

void DateDecisions::merge(const DateDecisions& later) {
  fraction_ |= later.fraction_;
  epoch_units_ |= later.epoch_units_;
  for (int16_t offset : later.offsets_)
    if (std::find(offsets_.begin(), offsets_.end(), offset) == offsets_.end()) offsets_.push_back(offset);
  if (!separator_) separator_ = later.separator_;
  if (!day_first_at_.line) day_first_at_ = later.day_first_at_;
  if (!month_first_at_.line) month_first_at_ = later.month_first_at_;
  if (day_first_at_.line && month_first_at_.line) {
    const bool day_first = day_first_at_.line > month_first_at_.line;  // the later one is at fault
    const Place& at_fault = day_first ? day_first_at_ : month_first_at_;
    const Place& other = day_first ? month_first_at_ : day_first_at_;
    throw Error(at(at_fault) + ": a date with the " + (day_first ? "day" : "month") + " first, where " + at(other) +
                " had the " + (day_first ? "month" : "day") + " first");
  }
}

DateOrder DateDecisions::order() const {
  if (given_ != DateOrder::unknown) return given_;
  if (day_first_at_.line) return DateOrder::dmy;
  if (month_first_at_.line) return DateOrder::mdy;
  // Nobody writes month.day.year: dots put the day first.
  return separator_ == '.' || day_first_by_default_ ? DateOrder::dmy : DateOrder::mdy;
}

bool DateDecisions::resolve(int32_t written, int32_t& date) const {
  const int year = written / 10000, first = written / 100 % 100, second = written % 100;
  const bool day_first = order() == DateOrder::dmy;
  const int month = day_first ? second : first, day = day_first ? first : second;
  if (!valid_date(year, month, day)) return false;
  date = year * 10000 + month * 100 + day;
  return true;
}

std::vector<std::string> DateDecisions::notes() const {
  std::vector<std::string> notes;
  if (separator_ && given_ == DateOrder::unknown) {
    const std::string s(1, separator_);
    const bool day_first = order() == DateOrder::dmy;
    const std::string form = day_first ? "day" + s + "month" + s + "year" : "month" + s + "day" + s + "year";
    const Place& shown = day_first ? day_first_at_ : month_first_at_;
    if (shown.line)
      notes.push_back("dates read as " + form + " (a " + (day_first ? "day" : "month") + " above 12 at " + at(shown) + ")");
    else
      notes.push_back("dates read as " + form + ": no value above 12 tells day from month; --date-order " +
                      (day_first ? "mdy" : "dmy") + " reads them the other way");
  }
  if (epoch_units_ & ~1u) {
    static constexpr std::array<const char*, 5> names{"", "seconds", "milliseconds", "microseconds", "nanoseconds"};
    std::string units;
    for (unsigned k = 1; k < names.size(); ++k)
      if (epoch_units_ & (1u << k)) units += (units.empty() ? "" : " and ") + std::string(names[k]);
    notes.push_back("dates read as Unix time in " + units + ", in UTC");
  }
  if (!offsets_.empty()) {
    std::string list;
    for (int16_t offset : offsets_) {
      char text[16];
      std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
      list += (list.empty() ? "" : ", ") + std::string(text);
    }
    notes.push_back("times kept as written, their UTC offset" + std::string(offsets_.size() > 1 ? "s " : " ") + list +
                    " not applied");
  }
  if (fraction_) notes.push_back("fractions of seconds dropped: times to the second");
  return notes;
}

}  // namespace barlines::cli
