// Dates and times as bar files write them, and what a whole file's dates decide: the order of day and
// month, UTC offsets, Unix time units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace barlines::cli {

enum class DateOrder { unknown, dmy, mdy };

enum class EpochUnit { none, seconds, milliseconds, microseconds, nanoseconds };

// One date field as read. A date written A/B/YYYY (or with dots or dashes) cannot say which of A and B
// is the day until the file's other dates do: its `date` holds YYYY·10000 + A·100 + B until resolved.
struct Stamp {
  int32_t date = 0;     // YYYYMMDD
  int32_t seconds = 0;  // time of day
  bool has_time = false;
  char day_month = 0;   // the separator of an A?B?YYYY date, 0 for the other forms
  int32_t nanoseconds = 0;   // the fraction of the second
  int16_t offset = 0;        // the UTC offset written after the time, in minutes
  bool has_offset = false;   // an offset other than Z was written
  EpochUnit epoch = EpochUnit::none;
  bool two_digit_year = false;  // read as 1969 to 2068
  bool month_year = false;      // a month and a year, read as its first day
  bool float_date = false;      // YYYYMMDD.0
};

// YYYY-MM-DD, YYYY/MM/DD, YYYY.MM.DD, YYYYMMDD, A/B/YYYY, A.B.YYYY, A-B-YYYY, "Jan 2, 2024",
// "2 Jan 2024", "02-Jan-2024", or an integer Unix time (seconds, milliseconds, microseconds or
// nanoseconds, told apart by magnitude, read as UTC). The date may be followed by " " or "T" and a time
// of day (H:MM, HH:MM:SS, a fraction of seconds), then "Z" or an offset ±HH[:MM]. False when the
// text is none of these.
bool parse_stamp(std::string_view text, Stamp& stamp);

// A time of day on its own: H:MM, HH:MM:SS (with a fraction of a second, to the nanosecond), HHMM or
// HHMMSS.
bool parse_clock(std::string_view text, int32_t& seconds, int32_t& nanoseconds);

bool valid_date(int year, int month, int day);

// Days since 1970-01-01 to a date YYYYMMDD, and back (the proleptic Gregorian calendar).
int32_t civil_from_days(int64_t days);
int64_t days_from_civil(int32_t date);

// "2004-08-19", with `with_time` "2004-08-19 09:30:00", with `digits` (3, 6 or 9) of a fraction of the
// second too; written at `out` (at most 40 bytes), returning its end. A date or time out of its range is
// written as its numbers are.
char* put_date_time(char* out, int32_t date, int32_t seconds, bool with_time, int32_t nanoseconds = 0, int digits = 0);

// What a file's dates say, gathered row by row, and the order of day and month decided from them.
class DateDecisions {
 public:
  // `file` names the file in messages.
  DateDecisions(DateOrder given, std::string file) : given_(given), file_(std::move(file)) {}

  // Takes the stamp read at `line` and `column`; an Error when it contradicts the dates before it.
  void take(const Stamp& stamp, int line, int column);
  // The date of a stamp once the file is read: an A?B?YYYY date in the decided order. False when that
  // is no date.
  bool resolve(int32_t written, int32_t& date) const;
  DateOrder order() const;
  // Where no date tells the order, the day first: a file that writes decimal commas is written where
  // dates are.
  void prefer_day_first() { day_first_by_default_ = true; }
  // Takes what the dates of a later part of the same file said; an Error when the two disagree.
  void merge(const DateDecisions& later);
  // One note for each decision that is not the plain case.
  std::vector<std::string> notes() const;

 private:
  struct Place {
    int line = 0, column = 0;
  };
  std::string at(Place place) const;
  DateOrder given_;
  std::string file_;
  char separator_ = 0;                // of the first A?B?YYYY date
  Place day_first_at_, month_first_at_;  // where a value above 12 first showed the order
  std::vector<int16_t> offsets_;             // distinct, in the order met
  int fraction_digits_ = 0;  // that the fractions of seconds need: 3, 6 or 9
  unsigned forms_ = 0;  // bits: two-digit years, months, float dates
  bool day_first_by_default_ = false;
  unsigned epoch_units_ = 0;                 // bit per EpochUnit
};

}  // namespace barlines::cli
