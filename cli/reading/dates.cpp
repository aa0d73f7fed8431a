// Dates and times as bar files write them, and what a file's dates decide.
#include "reading/dates.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "common/error.h"
#include "reading/aliases.h"

namespace barlines::cli {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads greedily up to `max_digits`: "123" read as one to two digits gives 12 and leaves "3". With
// too few digits `text` stays where it was, but `value` is already overwritten, so it means
// nothing after a false result.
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

// Moves on only when the character matches, so a call whose result is ignored reads an optional
// character, like the colon in parse_offset.
bool read_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// The months by the starts of their names (as normal_name leaves them) in English and the languages of
// the column names: Jan, January, Dez, déc., janv., Şub, мая. The first start a word has is its month;
// French June and July need four letters.
bool read_month_name(std::string_view& text, int& month) {
  // The size is written out, so a new start needs it raised by one. A size too large would leave
  // empty starts at the end; each word starts with an empty one, and unknown words would become
  // month 0.
  static constexpr std::array<std::pair<std::string_view, int>, 66> starts{{
      {"juin", 6}, {"juil", 7}, {"jan", 1}, {"sty", 1}, {"gen", 1}, {"ene", 1}, {"oca", 1}, {"янв", 1},
      {"feb", 2}, {"fev", 2}, {"lut", 2}, {"sub", 2}, {"фев", 2}, {"mar", 3}, {"mrz", 3}, {"мар", 3},
      {"apr", 4}, {"avr", 4}, {"abr", 4}, {"kwi", 4}, {"nis", 4}, {"апр", 4}, {"may", 5}, {"mai", 5},
      {"mag", 5}, {"maj", 5}, {"май", 5}, {"мая", 5}, {"jun", 6}, {"giu", 6}, {"cze", 6}, {"haz", 6},
      {"июн", 6}, {"jul", 7}, {"lug", 7}, {"lip", 7}, {"tem", 7}, {"июл", 7}, {"aug", 8}, {"ago", 8},
      {"aou", 8}, {"sie", 8}, {"agu", 8}, {"авг", 8}, {"sep", 9}, {"set", 9}, {"wrz", 9}, {"eyl", 9},
      {"сен", 9}, {"oct", 10}, {"okt", 10}, {"out", 10}, {"ott", 10}, {"paz", 10}, {"eki", 10}, {"окт", 10},
      {"nov", 11}, {"lis", 11}, {"kas", 11}, {"ноя", 11}, {"dec", 12}, {"dez", 12}, {"dic", 12}, {"gru", 12},
      {"ara", 12}, {"дек", 12},
  }};
  size_t length = 0;  // letters: ASCII ones and any beyond ASCII
  while (length < text.size() && (std::isalpha(static_cast<unsigned char>(text[length])) ||
                                  static_cast<unsigned char>(text[length]) >= 0x80))
    ++length;
  // The length is in bytes, and a Cyrillic letter takes two of them.
  if (length < 3) return false;
  const std::string word = normal_name(text.substr(0, length));
  for (const auto& [start, number] : starts)
    if (word.starts_with(start)) {
      month = number;
      // The whole word goes, not just the start that matched, so that "Jan" and "January" leave
      // the same rest.
      text.remove_prefix(length);
      if (!text.empty() && text.front() == '.') text.remove_prefix(1);  // déc., janv.
      return true;
    }
  return false;
}

// A year of four digits, or of two read as C's and Python's %y read them: 69 to 99 in the 1900s, 00 to 68
// in the 2000s.
bool read_year(std::string_view& text, int& year, Stamp& stamp) {
  const size_t before = text.size();
  // How far `text` shrank tells the number of digits read; three, as in "202", make no year.
  // `text` has moved by then, so a caller that wants to try another form must go back to a
  // position it saved.
  if (!read_digits(text, 2, 4, year) || before - text.size() == 3) return false;
  if (before - text.size() == 2) {
    year += year >= 69 ? 1900 : 2000;
    stamp.two_digit_year = true;
  }
  return true;
}

}  // namespace

// Counts in years that begin on 1 March, which puts the leap day last and lets one formula give
// the months. Day 0 becomes 719468: era 4, day 135080 of it, year 369 of the era, day 306 of that
// year, month 10 counted from March. That is 1 January 1970, returned as 19700101.
int32_t civil_from_days(int64_t days) {
  days += 719468;
  // An era is 400 years or 146097 days. Division rounds towards zero, so a negative count is first
  // moved down to land in the era below.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  // The leap days are taken out before dividing by 365, or the last days of an era would spill
  // into a year too many.
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March on have 153 days together, so `mp` runs from 0 for March to 11 for
  // February.
  const int64_t mp = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the year that began the March before, so their calendar year is one
  // higher.
  const int64_t year = year_of_era + era * 400 + (month <= 2);
  return static_cast<int32_t>(year * 10000 + month * 100 + day);
}

// Goes the way of civil_from_days backwards: 19700101 is day 306 of the March year 1969, day
// 135080 of era 4, and 584388 + 135080 - 719468 is 0. Month and day are taken as they come,
// without a check.
int64_t days_from_civil(int32_t date) {
  int64_t year = date / 10000;
  const int64_t month = date / 100 % 100, day = date % 100;
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The plain path writes no terminating null, so the text's length must be taken from the returned
// end.
char* put_date_time(char* out, int32_t date, int32_t seconds, bool with_time, int32_t nanoseconds, int digits) {
  const int year = date / 10000, month = date / 100 % 100, day = date % 100;
  const auto two = [&out](int value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    out += 2;
  };
  // `two` writes exactly two digits, so the year must have four and the hours must stay below 100,
  // which is 360000 seconds. Month and day are remainders of 100 and need a check for negative
  // values only.
  if (year < 1000 || year > 9999 || month < 0 || day < 0 || seconds < 0 || seconds >= 360000) {
    // No date of a file: its numbers as they are, for a message.
    const int length = std::snprintf(out, 40, "%04d-%02d-%02d", year, month, day);
    out += length;
    if (with_time) out += std::snprintf(out, 40 - length, " %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return out;
  }
  two(year / 100), two(year % 100), *out++ = '-', two(month), *out++ = '-', two(day);
  if (!with_time) return out;
  *out++ = ' ', two(seconds / 3600), *out++ = ':', two(seconds / 60 % 60), *out++ = ':', two(seconds % 60);
  if (digits) {
    *out++ = '.';
    // The fraction is cut, not rounded: 123456789 with 3 digits gives .123. More than nine digits
    // must not be asked for, since `scale` would be 0 by then and divide.
    for (int32_t scale = 100'000'000, k = 0; k < digits; ++k, scale /= 10) *out++ = static_cast<char>('0' + nanoseconds / scale % 10);
  }
  return out;
}

namespace {

// An integer of 9 to 19 digits: a Unix time whose unit its magnitude tells. Eight digits are a
// YYYYMMDD date, fewer no time anyone stores.
bool parse_epoch(std::string_view text, Stamp& stamp) {
  if (text.size() < 9 || text.size() > 19) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  uint64_t value = 0;
  // Nineteen nines still fit in 64 bits, and the loop above let nothing but digits through, so the
  // result needs no check.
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
    // The first limit above the value picks the unit: 1704067200 is taken as seconds and
    // 1704067200000 as milliseconds, and both are 2024-01-01.
    if (value >= unit.below) continue;
    const uint64_t seconds = value / unit.per_second;
    stamp.date = civil_from_days(static_cast<int64_t>(seconds / 86400));
    stamp.seconds = static_cast<int32_t>(seconds % 86400);
    // What is left below a second is scaled to nanoseconds: 1704067200123 leaves 123, times
    // 1,000,000.
    stamp.nanoseconds = static_cast<int32_t>(value % unit.per_second * (1'000'000'000 / unit.per_second));
    stamp.has_time = true;
    stamp.epoch = unit.unit;
    return stamp.date <= 99991231;
  }
  return false;
}

// The date part; `rest` is what follows it.
bool parse_date(std::string_view text, Stamp& stamp, std::string_view& rest) {
  int year = 0, month = 0, day = 1, first = 0;  // a month alone is read as its first day
  // Each form starts again from `text`, because one that did not match may have consumed part of
  // `probe`. Once the opening of a form has matched, a fault further on is final and the forms
  // below are not tried.
  std::string_view probe = text;
  if (read_digits(probe, 8, 8, first) && (probe.empty() || !is_digit(probe.front()))) {
    year = first / 10000, month = first / 100 % 100, day = first % 100;  // YYYYMMDD
  } else if (probe = text; read_digits(probe, 4, 4, year) && !probe.empty() &&
                           (probe.front() == '-' || probe.front() == '/' || probe.front() == '.')) {
    const char separator = probe.front();  // YYYY-MM-DD, YYYY/MM/DD, YYYY.MM.DD, YYYY-MM
    probe.remove_prefix(1);
    if (!read_digits(probe, 1, 2, month)) return false;
    // A month alone is accepted with a dash and at the end of the text: "2024-01" is read,
    // "2024/01" is not.
    if (separator == '-' && probe.empty()) {
      stamp.month_year = true;
    } else if (!read_char(probe, separator) || !read_digits(probe, 1, 2, day)) {
      return false;
    }
  } else if (probe = text; read_digits(probe, 4, 4, year) && probe.starts_with("年")) {
    // Each of these characters takes three bytes in UTF-8, hence the steps of 3.
    probe.remove_prefix(3);  // 2024年1月2日, 2024年1月
    if (!read_digits(probe, 1, 2, month) || !probe.starts_with("月")) return false;
    probe.remove_prefix(3);
    if (probe.empty()) {
      stamp.month_year = true;
    } else if (!read_digits(probe, 1, 2, day) || !probe.starts_with("日")) {
      return false;
    } else {
      probe.remove_prefix(3);
    }
  } else if (probe = text; read_digits(probe, 4, 4, year) && probe.starts_with("년")) {
    probe.remove_prefix(3);  // 2024년 1월 2일, 2024년 1월
    read_char(probe, ' ');
    if (!read_digits(probe, 1, 2, month) || !probe.starts_with("월")) return false;
    probe.remove_prefix(3);
    if (probe.empty()) {
      stamp.month_year = true;
    } else if (!read_char(probe, ' ') || !read_digits(probe, 1, 2, day) || !probe.starts_with("일")) {
      return false;
    } else {
      probe.remove_prefix(3);
    }
  } else if (probe = text; read_digits(probe, 1, 2, first) && !probe.empty() &&
                           (probe.front() == '/' || probe.front() == '.' || probe.front() == '-')) {
    const char separator = probe.front();  // A?B?YYYY, or D-Mon-YYYY, D-Mon-YY
    probe.remove_prefix(1);
    // Without a month name `probe` has not moved, so the numeric form goes on from the same place.
    if (read_month_name(probe, month)) {
      day = first;
      if (!read_char(probe, separator) || !read_year(probe, year, stamp)) return false;
    } else {
      int second = 0;
      if (!read_digits(probe, 1, 2, second) || !read_char(probe, separator) || !read_digits(probe, 4, 4, year))
        return false;
      // At least one of the two must be able to be a month. 13/14/2024 is refused here, while
      // 02/30/2024 passes and is found out by resolve.
      if (first < 1 || second < 1 || first > 31 || second > 31 || (first > 12 && second > 12)) return false;
      // Stored as written, not yet as month and day: 25/03/2024 becomes 20242503, with `day_month`
      // telling take and the caller that the order is open. valid_date cannot be asked before that
      // is settled, so this form returns early.
      stamp.date = year * 10000 + first * 100 + second;
      stamp.day_month = separator;
      rest = probe;
      return year >= 1000;
    }
  } else if (probe = text; read_digits(probe, 1, 2, day) && read_char(probe, ' ') && read_month_name(probe, month)) {
    if (!read_char(probe, ' ') || !read_year(probe, year, stamp)) return false;  // 2 Jan 2024, 2 Jan 24
  } else if (probe = text; read_month_name(probe, month) && (read_char(probe, ' ') || read_char(probe, '-'))) {
    const std::string_view after_month = probe;
    // The year is tried first, and it counts only if nothing follows it. "Jan 12, 2024" reads 12
    // as 2012, finds the comma left over and goes back to read 12 as the day.
    if (read_year(probe, year, stamp) && probe.empty()) {
      stamp.month_year = true;  // Jan 23, Jan-2023, Dez 22, January 2023
      day = 1;
    } else {
      probe = after_month;  // Jan 2, 2024
      // The attempt at a year may have set this flag, and notes would then report a two-digit year
      // that the file does not have.
      stamp.two_digit_year = false;
      if (!read_digits(probe, 1, 2, day)) return false;
      read_char(probe, ',');
      if (!read_char(probe, ' ') || !read_digits(probe, 4, 4, year)) return false;
    }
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
  // Z leaves `has_offset` unset, so UTC times bring no note about offsets.
  if (text == "Z") return true;
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  const int sign = text.front() == '-' ? -1 : 1;
  text.remove_prefix(1);
  int hours = 0, minutes = 0;
  if (!read_digits(text, 2, 2, hours)) return false;
  read_char(text, ':');
  if (!text.empty() && !read_digits(text, 2, 2, minutes)) return false;
  if (!text.empty() || hours > 18 || minutes > 59) return false;
  // The sign covers the minutes too: "-05:30" is -330.
  stamp.offset = static_cast<int16_t>(sign * (hours * 60 + minutes));
  stamp.has_offset = true;
  return true;
}

}  // namespace

bool valid_date(int year, int month, int day) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it is used as an index into `days`.
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  // By this rule 2000 is a leap year and 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap);
}

bool parse_clock(std::string_view text, int32_t& seconds, int32_t& nanoseconds) {
  int hour = 0, minute = 0, second = 0;
  nanoseconds = 0;
  // Without a colon the length decides: "0930" is HHMM and "093000" is HHMMSS, while "930" goes to
  // the other branch and fails there for want of a colon.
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
        // ".5" gives 500,000,000. After the ninth digit `scale` is 0, so further digits are
        // consumed but add nothing.
        for (int32_t scale = 100'000'000; digits < text.size() && is_digit(text[digits]); ++digits, scale /= 10)
          nanoseconds += (text[digits] - '0') * scale;  // digits past the ninth are below a nanosecond
        if (digits == 0) return false;
        text.remove_prefix(digits);
      }
    }
  }
  // Text left over, such as "PM", refuses the whole time, and so does a leap second written as 60.
  // `seconds` is set on success alone.
  if (!text.empty() || hour > 23 || minute > 59 || second > 59) return false;
  seconds = hour * 3600 + minute * 60 + second;
  return true;
}

bool parse_stamp(std::string_view text, Stamp& stamp) {
  stamp = Stamp{};
  // Tried first, on the whole text: it takes digits only, nine or more, so it cannot claim a
  // YYYYMMDD date.
  if (parse_epoch(text, stamp)) return true;
  stamp = Stamp{};
  // YYYYMMDD written as a float: 19991110.0
  if (text.size() > 9 && text[8] == '.' && text.find_first_not_of('0', 9) == text.npos) {
    // Only zeros may follow the dot. "19991110.5" stays whole and is refused below, since its rest
    // starts with neither a space nor a T.
    text = text.substr(0, 8);
    stamp.float_date = true;
  }
  std::string_view rest;
  if (!parse_date(text, stamp, rest)) return false;
  if (rest.empty()) return true;
  if (rest.front() != ' ' && rest.front() != 'T') return false;
  rest.remove_prefix(1);
  // The offset starts at the first Z, + or - after the time.
  const size_t zone = rest.find_first_of("Z+-");
  // A clock holds none of these three characters, so the first one found must open the offset.
  // With none, `zone` is npos and the clock is the whole rest.
  if (zone != rest.npos && !parse_offset(rest.substr(zone), stamp)) return false;
  std::string_view clock = rest.substr(0, zone);
  while (!clock.empty() && clock.back() == ' ') clock.remove_suffix(1);  // 09:30:00 -05:00
  stamp.has_time = true;
  return parse_clock(clock, stamp.seconds, stamp.nanoseconds);
}

std::string DateDecisions::at(Place place) const {
  return file_ + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

void DateDecisions::take(const Stamp& stamp, int line, int column) {
  // The fewest digits that show the fraction in full: 120,000,000 needs 3, 123,456,000 needs 6 and
  // 1 needs 9. The largest need in the file is kept.
  if (stamp.nanoseconds) fraction_digits_ = std::max(fraction_digits_, stamp.nanoseconds % 1000 ? 9 : stamp.nanoseconds % 1'000'000 ? 6 : 3);
  forms_ |= (stamp.two_digit_year ? 1u : 0u) | (stamp.month_year ? 2u : 0u) | (stamp.float_date ? 4u : 0u);
  // Dates that are no Unix time set bit 0, which notes masks out.
  epoch_units_ |= 1u << static_cast<unsigned>(stamp.epoch);
  if (stamp.has_offset && std::find(offsets_.begin(), offsets_.end(), stamp.offset) == offsets_.end())
    offsets_.push_back(stamp.offset);
  if (!stamp.day_month) return;
  if (!separator_) separator_ = stamp.day_month;
  const int first = stamp.date / 100 % 100, second = stamp.date % 100;
  // Two values up to 12 prove nothing. With a given order contradictions are not looked for
  // either; resolve then refuses the dates that do not fit it.
  if ((first <= 12 && second <= 12) || given_ != DateOrder::unknown) return;
  const bool day_first = first > 12;
  Place& mine = day_first ? day_first_at_ : month_first_at_;
  const Place& other = day_first ? month_first_at_ : day_first_at_;
  if (other.line)
    throw Error(at({line, column}) + ": a date with the " + (day_first ? "day" : "month") + " first, where " +
                at(other) + " had the " + (day_first ? "month" : "day") + " first");
  // The first place is kept, to be named in notes and in the message of a later contradiction.
  if (!mine.line) mine = {line, column};
}

void DateDecisions::merge(const DateDecisions& later) {
  fraction_digits_ = std::max(fraction_digits_, later.fraction_digits_);
  forms_ |= later.forms_;
  epoch_units_ |= later.epoch_units_;
  for (int16_t offset : later.offsets_)
    if (std::find(offsets_.begin(), offsets_.end(), offset) == offsets_.end()) offsets_.push_back(offset);
  if (!separator_) separator_ = later.separator_;
  // This part comes before `later` in the file, so its own first place wins where it has one.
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
  // A given order beats the evidence, and evidence beats the defaults. The two places are not both
  // set here, as take and merge throw on that.
  if (given_ != DateOrder::unknown) return given_;
  if (day_first_at_.line) return DateOrder::dmy;
  if (month_first_at_.line) return DateOrder::mdy;
  // Nobody writes month.day.year: dots put the day first.
  return separator_ == '.' || day_first_by_default_ ? DateOrder::dmy : DateOrder::mdy;
}

// Meant for A?B?YYYY dates alone: under day first 20240304 becomes 20240403, and a date already in
// YYYYMMDD would be swapped just the same. `date` is left alone on failure.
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
    // The names stand in the order of EpochUnit, so bit `k` and name `k` belong together; a new
    // unit needs its name here.
    for (unsigned k = 1; k < names.size(); ++k)
      if (epoch_units_ & (1u << k)) units += (units.empty() ? "" : " and ") + std::string(names[k]);
    notes.push_back("dates read as Unix time in " + units + ", in UTC");
  }
  if (!offsets_.empty()) {
    std::string list;
    for (int16_t offset : offsets_) {
      char text[16];
      // The sign is written separately because -30 / 60 is 0, which would lose the minus of
      // -00:30.
      std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
      list += (list.empty() ? "" : ", ") + std::string(text);
    }
    notes.push_back("times kept as written, their UTC offset" + std::string(offsets_.size() > 1 ? "s " : " ") + list +
                    " not applied");
  }
  if (fraction_digits_)
    notes.push_back(std::string("times kept to the ") +
                    (fraction_digits_ == 3 ? "millisecond" : fraction_digits_ == 6 ? "microsecond" : "nanosecond"));
  if (forms_ & 1u) notes.push_back("two-digit years read as 1969 to 2068 (69-99 as 19xx, 00-68 as 20xx)");
  if (forms_ & 2u) notes.push_back("months read as their first day");
  if (forms_ & 4u) notes.push_back("dates written as floats (YYYYMMDD.0) read as YYYYMMDD");
  return notes;
}

}  // namespace barlines::cli
