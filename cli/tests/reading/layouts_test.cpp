// The layouts bar files come in, each a few rows written in the exact shape of its source, with the
// bars and the notes it must give; and a table of bad rows with the message each must produce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "common/error.h"
#include "reading/bars.h"
#include "reading/dates.h"
#include "same_float.h"

using namespace barlines::cli;

namespace {

// Feeds whole files, held as strings, to read_bars and read_bars_by and checks the bars, notes and
// error messages that come back. The Layout tables run through one parameterised test, which
// builds ReadOptions with options_of, reads the text and compares the result with expect_bars.
// Tables of bad input go through error_of, which turns a thrown Error into its message. The last
// tests build texts of several megabytes and demand the same result whatever the number of
// threads. The texts are all read under the name t.csv, so positions in messages look like
// t.csv:line:column.
const float nan = NAN;

// One expected bar, its prices in the order open, high, low, close whatever order the file's
// columns have. A value the file lacks must be written as nan: one left out of the braces would be
// initialised to 0 and then compared as a real zero.
struct Bar {
  std::string date;  // as barlines writes it
  float open, high, low, close, volume, amount;
};

// One file and all that reading it must give. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores and must be unique within its table.
struct Layout {
  const char* name;
  std::string text;
  std::vector<std::string> options;  // --columns NAMES, --date-order ORDER or --map VALUE, as pairs
  std::vector<Bar> bars;
  // Compared as a whole and in order, so an empty list asserts that the reader had nothing to
  // remark on.
  std::vector<std::string> notes;
};

// Turns the flat list of option names and values into ReadOptions, much as a command line would. A
// name without a branch here is passed over in silence, so a new option used in a table needs its
// own branch, or the text is read as if the option were not given.
ReadOptions options_of(const std::vector<std::string>& given) {
  ReadOptions options;
  // Comparing k + 1 with the size keeps the empty list out of the loop; size() - 1 would wrap
  // round to a huge number there. A last name without a value is ignored.
  for (size_t k = 0; k + 1 < given.size(); k += 2) {
    if (given[k] == "--columns") {
      // Splits the value at its commas: for date,open the first pass takes 4 characters from 0 and
      // the second takes the rest from 5.
      for (size_t start = 0, comma;; start = comma + 1) {
        comma = given[k + 1].find(',', start);
        // For the last name comma is npos, so the length is far beyond the end and substr cuts it
        // to what is left.
        options.columns.push_back(given[k + 1].substr(start, comma - start));
        // Must leave before the loop's step runs: npos + 1 wraps to 0 and the split would start
        // again from the first name.
        if (comma == std::string::npos) break;
      }
    } else if (given[k] == "--date-order") {
      options.date_order = given[k + 1] == "dmy" ? DateOrder::dmy : DateOrder::mdy;
    } else if (given[k] == "--map") {
      // The value goes over whole, commas included: unlike --columns, a list such as
      // open=none,close=price is not split here.
      apply_map_option(options.mapping, given[k + 1]);
    } else if (given[k] == "--by") {
      options.by = given[k + 1];
    } else if (given[k] == "--decimal") {
      // Takes the first character alone, and needs a value that is not empty, since front() of an
      // empty string is undefined.
      options.decimal = given[k + 1].front();
    }
  }
  return options;
}

// Ties the reader's field names to the table's: priceA, priceB and priceC are open, high and low,
// and extraA and extraB are volume and amount. It returns void because the ASSERT macros need
// that. A failed ASSERT leaves this function only, so the caller still goes on to check its notes.
void expect_bars(const Bars& bars, const std::vector<Bar>& want) {
  // Has to stop here on a mismatch, as the loop below indexes bars.bars by the expected count.
  ASSERT_EQ(bars.bars.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // Adds the bar's index to any failure below, which would otherwise show two floats without
    // saying which bar they belong to.
    SCOPED_TRACE("bar " + std::to_string(i));
    const tagBARDATA& b = bars.bars[i];
    EXPECT_EQ(format_date(bars, i), want[i].date);
    // The date is held twice, in the bar itself and in the dates list beside it, and the two must
    // not drift apart when bars are reversed or sorted.
    EXPECT_EQ(b.stamp, bars.dates[i]);
    // Prices go through same rather than ==, because a missing price is NaN and NaN never equals
    // itself.
    EXPECT_PRED2(same, b.priceA, want[i].open);
    EXPECT_PRED2(same, b.priceB, want[i].high);
    EXPECT_PRED2(same, b.priceC, want[i].low);
    EXPECT_PRED2(same, b.close, want[i].close);
    EXPECT_PRED2(same, b.extraA, want[i].volume);
    EXPECT_PRED2(same, b.extraB, want[i].amount);
  }
}

// Some rows turn on evidence from elsewhere in the file. In day_first_told_by_a_late_row,
// 01/02/2024 could be January or February, and the 13 on the next line settles it as 1 February.
// In web_portal_download nothing settles it: 01/03/2024 is taken as 3 January, a note says so, and
// the rows, newest first, are turned round. In exchange_kline_dump 1704067200000 milliseconds are
// 19723 whole days after 1970, which is 2024-01-01.
const Layout layouts[] = {
    {"headerless",
     "2024-01-02,10,12,9.5,11,1000\n2024-01-03,11,11.5,10,10.25,1500\n",
     {},
     {{"2024-01-02", 10, 12, 9.5, 11, 1000, nan}, {"2024-01-03", 11, 11.5, 10, 10.25, 1500, nan}},
     {"no header: columns taken as date,open,high,low,close,volume; --columns names them"}},
    {"exchange_kline_dump",
     "1704067200000,42283.58,42554.57,42261.02,42475.23,1271.68,1704153599999,53957248.97,1000,600.5,25000000.1,0\n"
     "1704153600000,42475.23,44000,42200,43000,1500,1704239999999,64000000,1100,700,30000000,0\n",
     {},
     {{"2024-01-01", 42283.58f, 42554.57f, 42261.02f, 42475.23f, 1271.68f, 53957248.97f},
      {"2024-01-02", 42475.23f, 44000, 42200, 43000, 1500, 64000000}},
     {"no header: columns taken as open_time,open,high,low,close,volume,close_time,quote_volume,trades,"
      "taker_buy_volume,taker_buy_quote_volume,ignore (an exchange's kline dump); --columns names them",
      "dates read as Unix time in milliseconds, in UTC"}},
    {"trading_terminal_export",
     "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\t<VOL>\t<SPREAD>\n"
     "2024.01.02\t09:30:00\t1.1038\t1.1041\t1.1036\t1.1039\t120\t0\t2\n"
     "2024.01.02\t09:31:00\t1.1039\t1.1042\t1.1037\t1.104\t95\t0\t2\n",
     {},
     {{"2024-01-02 09:30:00", 1.1038f, 1.1041f, 1.1036f, 1.1039f, 120, nan},
      {"2024-01-02 09:31:00", 1.1039f, 1.1042f, 1.1037f, 1.104f, 95, nan}},
     {"<VOL> is all zero: the volume taken from <TICKVOL>"}},
    {"trading_terminal_headerless",
     "2024.01.02,09:30,1.1038,1.1041,1.1036,1.1039,120\n2024.01.02,09:31,1.1039,1.1042,1.1037,1.104,95\n",
     {},
     {{"2024-01-02 09:30:00", 1.1038f, 1.1041f, 1.1036f, 1.1039f, 120, nan},
      {"2024-01-02 09:31:00", 1.1039f, 1.1042f, 1.1037f, 1.104f, 95, nan}},
     {"no header: columns taken as date,time,open,high,low,close,volume; --columns names them"}},
    {"web_portal_download",
     "\"Date\",\"Price\",\"Open\",\"High\",\"Low\",\"Vol.\",\"Change %\"\n"
     "\"01/03/2024\",\"3,935.30\",\"3,900.00\",\"3,950.10\",\"3,890.00\",\"6.88M\",\"0.91%\"\n"
     "\"01/02/2024\",\"3,900.00\",\"3,920.50\",\"3,925.00\",\"3,880.25\",\"950.2K\",\"-0.52%\"\n",
     {},
     {{"2024-01-02", 3920.5f, 3925, 3880.25f, 3900, 950200, nan}, {"2024-01-03", 3900, 3950.1f, 3890, 3935.3f, 6880000, nan}},
     {"no close column: the close taken from Price",
      "dates read as month/day/year: no value above 12 tells day from month; --date-order dmy reads them the other way",
      "newest bar first: reversed to oldest first"}},
    {"european_with_a_header_in_another_language",
     "Datum;Eröffnung;Hoch;Tief;Schluss;Volumen\n19.08.2004;1.234,50;1.240,00;1.230,25;1.238,75;12.000\n"
     "20.08.2004;1.238,75;1.250;1.236;1.249,5;9.500\n",
     {"--columns", "date,open,high,low,close,volume"},
     {{"2004-08-19", 1234.5f, 1240, 1230.25f, 1238.75f, 12000, nan}, {"2004-08-20", 1238.75f, 1250, 1236, 1249.5f, 9500, nan}},
     {"the header replaced by --columns", "dates read as day.month.year (a day above 12 at t.csv:2:1)",
      "numbers read with a decimal comma"}},
    {"day_first_by_option",
     "date,open,high,low,close\n01/02/2024,1,1,1,1\n02/02/2024,2,2,2,2\n",
     {"--date-order", "dmy"},
     {{"2024-02-01", 1, 1, 1, 1, nan, nan}, {"2024-02-02", 2, 2, 2, 2, nan, nan}},
     {}},
    {"day_first_told_by_a_late_row",
     "date,open,high,low,close\n01/02/2024,1,1,1,1\n13/02/2024,2,2,2,2\n",
     {},
     {{"2024-02-01", 1, 1, 1, 1, nan, nan}, {"2024-02-13", 2, 2, 2, 2, nan, nan}},
     {"dates read as day/month/year (a day above 12 at t.csv:3:1)"}},
    {"pandas_with_an_offset",
     "timestamp,open,high,low,close,volume\n2024-01-02 09:30:00-05:00,1,2,0.5,1.5,10\n"
     "2024-01-02 09:31:00-05:00,1.5,2,1,1.75,20\n",
     {},
     {{"2024-01-02 09:30:00", 1, 2, 0.5, 1.5, 10, nan}, {"2024-01-02 09:31:00", 1.5, 2, 1, 1.75, 20, nan}},
     {"times kept as written, their UTC offset -05:00 not applied"}},
    {"iso_utc_with_milliseconds",
     "datetime,open,high,low,close\n2024-01-02T14:30:00.000Z,1,2,0.5,1.5\n2024-01-02T14:31:00.500Z,1.5,2,1,1.75\n",
     {},
     {{"2024-01-02 14:30:00.000", 1, 2, 0.5, 1.5, nan, nan}, {"2024-01-02 14:31:00.500", 1.5, 2, 1, 1.75, nan, nan}},
     {"times kept to the millisecond"}},
    {"ticks_a_fraction_of_a_second_apart",
     "time,price,size\n2024-01-02 09:30:00.250117,101.5,3\n2024-01-02 09:30:00.250118,101.25,1\n",
     {"--map", "open=none,high=none,low=none,close=price,volume=size"},
     {{"2024-01-02 09:30:00.250117", nan, nan, nan, 101.5f, 3, nan}, {"2024-01-02 09:30:00.250118", nan, nan, nan, 101.25f, 1, nan}},
     {"times kept to the microsecond"}},
    {"unix_seconds",
     "timestamp,open,high,low,close\n1704205800,1,2,0.5,1.5\n1704205860,1.5,2,1,1.75\n",
     {},
     {{"2024-01-02 14:30:00", 1, 2, 0.5, 1.5, nan, nan}, {"2024-01-02 14:31:00", 1.5, 2, 1, 1.75, nan, nan}},
     {"dates read as Unix time in seconds, in UTC"}},
    {"null_prices_on_a_holiday",
     "date,open,high,low,close,volume\n2024-12-24,1,2,0.5,1.5,100\n2024-12-25,null,null,null,null,\n"
     "2024-12-26,1.5,2,1,NaN,-\n",
     {},
     {{"2024-12-24", 1, 2, 0.5, 1.5, 100, nan}, {"2024-12-25", nan, nan, nan, nan, nan, nan}, {"2024-12-26", 1.5, 2, 1, nan, nan, nan}},
     {"1 row of open held no number (empty, null, - or NaN): NaN", "1 row of high held no number (empty, null, - or NaN): NaN",
      "1 row of low held no number (empty, null, - or NaN): NaN", "2 rows of close held no number (empty, null, - or NaN): NaN",
      "2 rows of volume held no number (empty, null, - or NaN): NaN"}},
    {"date_and_time_mapped",
     "Tag;Uhrzeit;Erster;Hoch;Tief;Letzter\n2024-01-02;9:30;1,5;2;1;1,75\n",
     {"--map", "date=Tag,time=Uhrzeit,open=Erster,priceB=hoch,low=tief,close=letzter"},
     {{"2024-01-02 09:30:00", 1.5, 2, 1, 1.75, nan, nan}},
     {"numbers read with a decimal comma"}},
};

// Files around the table and files in the languages bars are written in, each read with no option.
const Layout found_layouts[] = {
    {"title_url_and_source_lines",
     "Historical prices: Example Corp (EXMP)\nhttps://quotes.example.com/EXMP/history\n"
     "Date,Open,High,Low,Close,Volume\n2024-01-02,10,12,9.5,11,1000\n2024-01-03,11,11.5,10,10.25,1500\n"
     "Source: Example Quotes\n",
     {},
     {{"2024-01-02", 10, 12, 9.5, 11, 1000, nan}, {"2024-01-03", 11, 11.5, 10, 10.25, 1500, nan}},
     {"skipped lines 1-2 above the header and line 6 after the bars (\"Source: Example Quotes\")"}},
    {"header_of_names_tickers_and_an_empty_date_row",
     "Price,Close,High,Low,Open,Volume\nTicker,EXMP,EXMP,EXMP,EXMP,EXMP\nDate,,,,,\n"
     "2024-01-02,185.64,188.44,183.89,187.15,82488700\n2024-01-03,184.25,185.88,183.43,184.22,58414500\n",
     {},
     {{"2024-01-02", 187.15f, 188.44f, 183.89f, 185.64f, 82488700.f, nan},
      {"2024-01-03", 184.22f, 185.88f, 183.43f, 184.25f, 58414500.f, nan}},
     {"a header of 3 rows (lines 1-3) read as one: Date,Close,High,Low,Open,Volume"}},
    {"spreadsheet_empty_rows_and_a_total",
     "Date;Open;High;Low;Close\n2024-01-02;1;2;0,5;1,5\n;;;;\n2024-01-03;1,5;2;1;1,75\n;;;;\nTotal;;;;3,25\n",
     {},
     {{"2024-01-02", 1, 2, 0.5, 1.5, nan, nan}, {"2024-01-03", 1.5, 2, 1, 1.75, nan, nan}},
     {"numbers read with a decimal comma", "skipped line 6 after the bars (\"Total\"), and 2 empty rows"}},
    {"pandas_unnamed_index",
     ",Date,Open,High,Low,Close\n0,2024-01-02,1,2,0.5,1.5\n1,2024-01-03,1.5,2,1,1.75\n",
     {},
     {{"2024-01-02", 1, 2, 0.5, 1.5, nan, nan}, {"2024-01-03", 1.5, 2, 1, 1.75, nan, nan}},
     {}},
    {"chinese_open_close_high_low",
     "日期,股票代码,开盘,收盘,最高,最低,成交量,成交额\n2024-01-02,600000,6.57,6.55,6.59,6.52,285743,187345220.5\n"
     "2024-01-03,600000,6.55,6.6,6.61,6.53,270011,177812436\n",
     {},
     {{"2024-01-02", 6.57f, 6.59f, 6.52f, 6.55f, 285743, 187345220.5f},
      {"2024-01-03", 6.55f, 6.61f, 6.53f, 6.6f, 270011, 177812436.f}},
     {}},
    {"traditional_chinese",
     "日期,開盤價,最高價,最低價,收盤價,成交股數,成交金額\n2024/01/02,593,593,589,593,28504322,16916437231\n",
     {},
     {{"2024-01-02", 593, 593, 589, 593, 28504322.f, 16916437231.0f}},
     {}},
    {"japanese",
     "日付,始値,高値,安値,終値,出来高\n2024/01/04,2520,2548,2510,2541.5,3810200\n",
     {},
     {{"2024-01-04", 2520, 2548, 2510, 2541.5f, 3810200.f, nan}},
     {}},
    {"korean",
     "날짜,시가,고가,저가,종가,거래량\n2024-01-02,78200,79800,78200,79600,17142847\n",
     {},
     {{"2024-01-02", 78200, 79800, 78200, 79600, 17142847.f, nan}},
     {}},
    {"russian",
     "Дата;Открытие;Максимум;Минимум;Закрытие;Объём\n03.01.2024;271,9;274,7;271;274,4;15631020\n",
     {},
     {{"2024-01-03", 271.9f, 274.7f, 271, 274.4f, 15631020.f, nan}},
     {"dates read as day.month.year: no value above 12 tells day from month; --date-order mdy reads them the other way",
      "numbers read with a decimal comma"}},
    {"german",
     "Datum;Eröffnung;Hoch;Tief;Schluss;Volumen\n19.08.2004;1.234,50;1.240,00;1.230,25;1.238,75;12.000\n",
     {},
     {{"2004-08-19", 1234.5f, 1240, 1230.25f, 1238.75f, 12000, nan}},
     {"dates read as day.month.year (a day above 12 at t.csv:2:1)", "numbers read with a decimal comma"}},
    {"german_exchange_turnover_in_pieces_and_euros",
     "Datum;Eröffnung;Schlusskurs;Tageshoch;Tagestief;Umsatz in Stück;Umsatz in Euro\n"
     "19.08.2004;10,50;10,80;11,00;10,00;1.000;10.800,00\n",
     {},
     {{"2004-08-19", 10.5f, 11, 10, 10.8f, 1000, 10800}},
     {"dates read as day.month.year (a day above 12 at t.csv:2:1)", "numbers read with a decimal comma"}},
    {"french",
     "Date;Ouverture;Plus haut;Plus bas;Clôture;Volume\n02/01/2024;7 543,18;7 596,51;7 530,76;7 530,86;56031\n"
     "03/01/2024;7 530,86;7 540,12;7 411,90;7 450,63;61020\n",
     {},
     {{"2024-01-02", 7543.18f, 7596.51f, 7530.76f, 7530.86f, 56031, nan},
      {"2024-01-03", 7530.86f, 7540.12f, 7411.9f, 7450.63f, 61020, nan}},
     {"dates read as day/month/year: no value above 12 tells day from month; --date-order mdy reads them the other way",
      "numbers read with a decimal comma"}},
    {"spanish",
     "Fecha,Apertura,Máximo,Mínimo,Cierre,Volumen\n2024-01-02,10.1,10.4,9.95,10.3,1200\n",
     {},
     {{"2024-01-02", 10.1f, 10.4f, 9.95f, 10.3f, 1200, nan}},
     {}},
    {"portuguese_portal_with_grouping_points",
     "\"Data\",\"Último\",\"Abertura\",\"Máxima\",\"Mínima\",\"Vol.\",\"Var%\"\n"
     "\"03.01.2024\",\"132.834\",\"132.697\",\"133.528\",\"131.933\",\"11,84M\",\"0,13%\"\n"
     "\"02.01.2024\",\"132.697\",\"134.185\",\"134.389\",\"132.468\",\"8,36M\",\"-1,01%\"\n",
     {},
     {{"2024-01-02", 134185, 134389, 132468, 132697, 8360000.f, nan}, {"2024-01-03", 132697, 133528, 131933, 132834, 11840000.f, nan}},
     {"dates read as day.month.year: no value above 12 tells day from month; --date-order mdy reads them the other way",
      "numbers read with a decimal comma", "newest bar first: reversed to oldest first"}},
    {"polish",
     "Data;Otwarcie;Najwyższy;Najniższy;Zamknięcie;Wolumen\n2024-01-02;38,5;39,12;38,2;38,9;10456\n",
     {},
     {{"2024-01-02", 38.5f, 39.12f, 38.2f, 38.9f, 10456, nan}},
     {"numbers read with a decimal comma"}},
    {"italian",
     "Data;Apertura;Massimo;Minimo;Chiusura;Volume\n2024-01-02;30.351,2;30.547,9;30.210,6;30.451,3;0\n",
     {},
     {{"2024-01-02", 30351.2f, 30547.9f, 30210.6f, 30451.3f, 0, nan}},
     {"numbers read with a decimal comma"}},
    {"turkish",
     "Tarih;Açılış;Yüksek;Düşük;Kapanış;Hacim\n2024-01-02;7.470,18;7.590,07;7.453,25;7.552,86;35.012.000\n",
     {},
     {{"2024-01-02", 7470.18f, 7590.07f, 7453.25f, 7552.86f, 35012000.f, nan}},
     {"numbers read with a decimal comma"}},
    {"headerless_daily_export_with_a_time_of_zeros",
     "20240102;000000;1,1038;1,1041;1,1036;1,1039;120\n20240103;000000;1,1039;1,1042;1,1037;1,104;95\n",
     {},
     {{"2024-01-02", 1.1038f, 1.1041f, 1.1036f, 1.1039f, 120, nan}, {"2024-01-03", 1.1039f, 1.1042f, 1.1037f, 1.104f, 95, nan}},
     {"no header: columns taken as date,time,open,high,low,close,volume; --columns names them",
      "numbers read with a decimal comma"}},
    {"close_only_line_export",
     "time,close,Volume\n2024-01-02,1.5,100\n2024-01-03,1.75,200\n",
     {},
     {{"2024-01-02", nan, nan, nan, 1.5, 100, nan}, {"2024-01-03", nan, nan, nan, 1.75, 200, nan}},
     {"no open, high or low column: NaN, for the lines that do not read them"}},
    {"base_and_quote_currency_volumes",
     "unix,date,symbol,open,high,low,close,Volume BTC,Volume USDT\n"
     "1704153600000,2024-01-02,BTC/USDT,42283.58,45879.63,42200,44179.55,1.5,66269.3\n",
     {},
     {{"2024-01-02", 42283.58f, 45879.63f, 42200, 44179.55f, 1.5f, 66269.3f}},
     {"the volume taken from Volume BTC (the base currency's) and the amount from Volume USDT (the quote currency's)"}},
    {"trailing_separators_beyond_the_header",
     "date,open,high,low,close\n2024-01-02,1,2,0.5,1.5,\n2024-01-03,1.5,2,1,1.75,,\n",
     {},
     {{"2024-01-02", 1, 2, 0.5, 1.5, nan, nan}, {"2024-01-03", 1.5, 2, 1, 1.75, nan, nan}},
     {}},
    {"two_digit_years",
     "Date,Open,High,Low,Close,Volume\n31-Dec-99,1.5,2,1,1.75,100\n3-Jan-22,1.75,2,1.5,1.8,120\n",
     {},
     {{"1999-12-31", 1.5, 2, 1, 1.75, 100, nan}, {"2022-01-03", 1.75, 2, 1.5, 1.8f, 120, nan}},
     {"two-digit years read as 1969 to 2068 (69-99 as 19xx, 00-68 as 20xx)"}},
    {"dates_written_as_floats",
     "date,open,high,low,close\n19991110.0,1,2,0.5,1.5\n19991111.0,1.5,2,1,1.75\n",
     {},
     {{"1999-11-10", 1, 2, 0.5, 1.5, nan, nan}, {"1999-11-11", 1.5, 2, 1, 1.75, nan, nan}},
     {"dates written as floats (YYYYMMDD.0) read as YYYYMMDD"}},
    {"monthly_bars_in_portuguese",
     "Data;Abertura;Máxima;Mínima;Fechamento\nNov 22;110,5;112;108;111,25\nDez 22;111,25;113;110;109,75\n",
     {},
     {{"2022-11-01", 110.5f, 112, 108, 111.25f, nan, nan}, {"2022-12-01", 111.25f, 113, 110, 109.75f, nan, nan}},
     {"two-digit years read as 1969 to 2068 (69-99 as 19xx, 00-68 as 20xx)", "months read as their first day",
      "numbers read with a decimal comma"}},
    {"year_month_and_day_columns",
     "Year,Month,Day,Open,High,Low,Close\n2024,1,2,1,2,0.5,1.5\n2024,1,3,1.5,2,1,1.75\n",
     {},
     {{"2024-01-02", 1, 2, 0.5, 1.5, nan, nan}, {"2024-01-03", 1.5, 2, 1, 1.75, nan, nan}},
     {"dates read from Year, Month and Day"}},
    {"decimal_mark_given",
     "date;open;high;low;close\n2024-01-02;1.234;1.240;1.230;1.235\n",
     {"--decimal", "."},
     {{"2024-01-02", 1.234f, 1.24f, 1.23f, 1.235f, nan, nan}},
     {}},
};


// GoogleTest finds this function through the type of its argument and uses it to print a
// parameter. It has to sit in the namespace of Layout; without it a failure would show the struct
// as raw bytes.
void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// An empty fixture, there to give the test GetParam and a suite name that both tables can be
// attached to.
class Layouts : public ::testing::TestWithParam<Layout> {};

// Runs once for each row of both tables. An Error thrown by read_bars is not caught here, so a
// layout that is refused fails its test with that exception.
TEST_P(Layouts, GiveTheirBarsAndNotes) {
  const Layout& layout = GetParam();
  const Bars bars = read_bars(layout.text, "t.csv", options_of(layout.options));
  expect_bars(bars, layout.bars);
  // Compares the complete list, so an extra note or a changed order fails as surely as a missing
  // note.
  EXPECT_EQ(bars.notes, layout.notes);
}

// The empty prefix leaves plain names such as Layouts.GiveTheirBarsAndNotes/headerless, so that
// one layout can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(, Layouts, ::testing::ValuesIn(layouts), [](const auto& info) { return std::string(info.param.name); });
// A second instantiation of the same suite needs a prefix of its own, or the names could clash.
// Its table leans on what the reader finds for itself: in the Portuguese row 132.834 must come out
// as 132834, in a file that writes its volume as 11,84M, and in the German row 12.000 must be
// 12000.
INSTANTIATE_TEST_SUITE_P(Found, Layouts, ::testing::ValuesIn(found_layouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads a text for its failure alone and drops the bars. Only Error is caught; another kind of
// exception passes through and fails the calling test.
std::string error_of(const std::string& text, const std::vector<std::string>& options = {}) {
  try {
    read_bars(text, "t.csv", options_of(options));
  } catch (const Error& e) {
    return e.what();
  }
  // A read that succeeds gives this text, which matches none of the expected messages, so a bad
  // file that is accepted shows up as an ordinary mismatch.
  return "no error";
}

TEST(BadRows, EachGivesItsMessage) {
  const std::string header = "date,open,high,low,close\n";
  // Columns count characters from 1. In 2024-01-02,1,2,0.5,abc the date fills 1 to 10 and the
  // close starts at 20. Leading spaces are stepped over, so the low in the row with 0.5 x is
  // placed at 17 and not 16, while a quoted field is placed at its opening quote. A missing field
  // is placed one past the end: the row without a close has 18 characters and is reported at 19.
  // Day or month first is settled before dates are checked, so 30/02/2024 first proves the day
  // comes first and then fails as a date.
  for (const auto& [text, options, message] : std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>{
           {"", {}, "t.csv: the file is empty"},
           {"\n  \n", {}, "t.csv: the file is empty"},
           {header, {}, "t.csv:1: a header but no bars"},
           {"date,open,high,low\n2024-01-02,1,2,3\n", {},
            "t.csv:1: no close column for close (the columns: date, open, high, low; --map close=COLUMN or =none)"},
           {header + "2024-01-02,1,2,0.5,1\n", {"--map", "close=adj"},
            "t.csv:1: no adj column for close (the columns: date, open, high, low, close; --map close=COLUMN or =none)"},
           {"open,high,low,close\n1,2,3,4\n", {},
            "t.csv:1: no date column (the columns: open, high, low, close; --map date=COLUMN names it)"},
           {header + "2024-01-02,1,2,0.5,1\n", {"--map", "date=day"},
            "t.csv:1: no day column for the date (the columns: date, open, high, low, close)"},
           {header + "2024-01-02,1,2,0.5,1\n", {"--by", "ticker"},
            "t.csv:1: no ticker column for --by (the columns: date, open, high, low, close)"},
           {header + "2024-01-02,1,2,0.5,abc\n", {}, "t.csv:2:20: close \"abc\" is not a number"},
           {header + "2024-01-02,1,2,0.5,n/a\n", {}, "t.csv:2:20: close \"n/a\" is not a number"},
           {header + "2024-01-02,1,2, 0.5 x,1\n", {}, "t.csv:2:17: low \"0.5 x\" is not a number"},
           {header + "2024-01-02,1,\"2,00\",0.5,1\n", {},
            "t.csv:2: low writes a decimal point (line 2) and high a decimal comma (line 2): --decimal . or --decimal , says which"},
           {header + "2024-01-02,1,\"12,34,567\",0.5,1\n", {}, "t.csv:2:14: high \"12,34,567\" is not a number"},
           {header + "2024-01-02,1M,2,0.5,1\n", {}, "t.csv:2:12: open \"1M\" is not a number"},
           {header + "2024-01-02,1e39,2,0.5,1\n", {}, "t.csv:2:12: open \"1e39\" is beyond the float range"},
           {header + "2024-01-02,1e-50,2,0.5,1\n", {}, "t.csv:2:12: open \"1e-50\" is too small for a float, where it would be 0"},
           {header + "2024-01-02,1,2,0.5\n", {}, "t.csv:2:19: no close value: the line has 4 fields, the header 5"},
           {header + "2024-01-02,1,2,0.5,1\n32.01.2024,1,2,0.5,1\n", {},
            "t.csv:3:1: \"32.01.2024\" is not a date (such as YYYY-MM-DD, YYYYMMDD, DD.MM.YYYY, M/D/YYYY or a Unix time, "
            "optionally with a time)"},
           {header + "13/01/2024,1,2,0.5,1\n01/13/2024,1,2,0.5,1\n", {},
            "t.csv:3:1: a date with the month first, where t.csv:2:1 had the day first"},
           {header + "01/02/2024,1,2,0.5,1\n30/02/2024,1,2,0.5,1\n", {},
            "t.csv:3:1: no such date: \"30/02/2024\" read day first (--date-order dmy)"},
           {header + "1/2/2024,1,2,0.5,1\n\"30/2/2024\",1,2,0.5,1\n", {},
            "t.csv:3:1: no such date: \"30/2/2024\" read day first (--date-order dmy)"},
           {header + "13/01/2024,1,2,0.5,1\n", {"--date-order", "mdy"},
            "t.csv:2:1: no such date: \"13/01/2024\" read month first (--date-order mdy)"},
           {"date,time,open,high,low,close\n2024-01-02,9h30,1,2,0.5,1\n", {},
            "t.csv:2:12: \"9h30\" is not a time of day (HH:MM[:SS])"},
           {header + "2024-01-03,1,2,0.5,1\n2024-01-02,1,2,0.5,1\n2024-01-03,1,2,0.5,1\n", {},
            "t.csv:4:1: a second bar at 2024-01-03 (the first is on line 2)"},
           {"date,close,volume,vol,open,high,low\n", {}, "t.csv:1:19: a second volume column (\"vol\" after \"volume\")"},
           {"Date,<OPEN>,open,high,low,close\n", {}, "t.csv:1:13: a second open column (\"open\" after \"<OPEN>\")"},
           {"Symbol," + header + "AAPL,2024-01-02,1,2,0.5,1\nMSFT,2024-01-02,1,2,0.5,1\n", {},
            "t.csv:3:6: a second bar at 2024-01-02 (the first is on line 2); --by Symbol makes a series of each"},
           {"ticker," + header + ",2024-01-02,1,2,0.5,1\n", {"--by", "ticker"},
            "t.csv:2:1: no ticker value to tell the series apart (--by)"},
       }) {
    // The text is printed on failure because the table's rows have no names to tell them apart.
    EXPECT_EQ(error_of(text, options), message) << text;
  }
}

// Every date form, in the languages bars are written in, as the date it is.
// UTF-16 text as a spreadsheet saves it: the byte order mark, then each character in two bytes.
std::string utf16(const std::string& ascii, bool little) {
  // The byte order mark itself differs by byte order: FF FE announces the low byte first, FE FF
  // the high byte first.
  std::string out = little ? "\xff\xfe" : "\xfe\xff";
  // Works for ASCII only, where the high byte is 0: the letter d becomes 64 00 or 00 64. The
  // braces build a string of two listed characters, so the zero byte is kept; a C string would end
  // at it.
  for (char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

// Each file in an encoding other than UTF-8, read as its text, with a note naming the encoding.
TEST(Encodings, ReadAsTheirText) {
  // One bar serves all five encodings, since the files differ in header language, separator and
  // line end but hold the same numbers.
  const std::vector<Bar> one{{"2024-01-02", 6.57f, 6.59f, 6.52f, 6.55f, 285743, nan}};
  // In the Windows-1252 row the literal is split after \xf6, because the f that follows is itself
  // a hex digit and would be taken into the escape.
  for (const auto& [bytes, note] : std::vector<std::pair<std::string, std::string>>{
           {utf16("date,open,high,low,close,volume\r\n2024-01-02,6.57,6.59,6.52,6.55,285743\r\n", true), "text read as UTF-16LE"},
           {utf16("date,open,high,low,close,volume\n2024-01-02,6.57,6.59,6.52,6.55,285743\n", false), "text read as UTF-16BE"},
           {"\xc8\xd5\xc6\xda,\xbf\xaa\xc5\xcc,\xd7\xee\xb8\xdf,\xd7\xee\xb5\xcd,\xca\xd5\xc5\xcc,\xb3\xc9\xbd\xbb\xc1\xbf\r\n"
            "2024-01-02,6.57,6.59,6.52,6.55,285743\r\n",
            "text read as GB18030 (GBK), not being UTF-8"},
           {"\xc4\xe0\xf2\xe0;\xce\xf2\xea\xf0\xfb\xf2\xe8\xe5;\xcc\xe0\xea\xf1\xe8\xec\xf3\xec;\xcc\xe8\xed\xe8\xec\xf3\xec;"
            "\xc7\xe0\xea\xf0\xfb\xf2\xe8\xe5;\xce\xe1\xfa\xb8\xec\n2024-01-02;6.57;6.59;6.52;6.55;285743\n",
            "text read as Windows-1251, not being UTF-8"},
           {"Datum;Er\xf6" "ffnung;Hoch;Tief;Schluss;Volumen\n2024-01-02;6.57;6.59;6.52;6.55;285743\n",
            "text read as Windows-1252, not being UTF-8"},
       }) {
    // Names the encoding in failures reported from inside expect_bars, which does not know which
    // file it was given.
    SCOPED_TRACE(note);
    const Bars bars = read_bars(bytes, "t.csv", ReadOptions{});
    expect_bars(bars, one);
    // Exactly one note: the encoding is mentioned, and neither the decimal points nor the
    // semicolons of some rows may add another.
    EXPECT_EQ(bars.notes, std::vector<std::string>{note});
  }
  // A message quotes the header decoded.
  EXPECT_EQ(error_of("\xc8\xd5\xc6\xda,\xbf\xaa\xc5\xcc\n2024-01-02,1\n"),
            "t.csv:1: no close column for close (the columns: 日期, 开盘; --map close=COLUMN or =none)");
}

// Rows of a random walk, each "date,open,high,low,close" but in the order of `fields` (a permutation of
// "ohlc"), as a file whose header says another order, or was removed, would hold them.
std::string walk_rows(const std::string& fields, int count) {
  std::string text;
  // The close is carried from row to row, and that is what makes this a walk: an open lies at most
  // 0.25 from the close before it. The test on swapped columns depends on that closeness.
  double close = 100;
  for (int i = 0; i < count; ++i) {
    const double open = close + (i % 3 - 1) * 0.25;
    // Moves by -1 to 1 in steps of 0.5. For i = 0 the open is 100 - 0.25 = 99.75 and the close
    // 98.75, which gives a high of 100.50 and a low of 98.25.
    close = open + (i % 5 - 2) * 0.5;
    // The order here must match the letters of "ohlc", whose positions index this array below.
    // High and low always enclose open and close, so a correct reading has no bar out of shape.
    const double value[] = {open, std::max(open, close) + 0.75, std::min(open, close) - 0.5, close};
    char row[96];
    // Takes 28 days to a month, so no date is ever invalid: i = 27 is 2024-01-28 and i = 28 is
    // 2024-02-01. The month stays within the year for counts up to 336.
    int length = std::snprintf(row, sizeof row, "2024-%02d-%02d", 1 + i / 28, 1 + i % 28);
    // length grows by what each call wrote, so the next value starts where the last ended. With
    // fields "chlo" the first row reads 98.75,100.50,98.25,99.75 after its date. A letter outside
    // "ohlc" would give npos and an index far beyond the array.
    for (char f : fields) length += std::snprintf(row + length, sizeof row - length, ",%.2f", value[std::string("ohlc").find(f)]);
    text += std::string(row) + "\n";
  }
  return text;
}

// What used to be read wrong with exit 0, each now an error that says what to give.
TEST(Misreadings, AreErrorsThatSayWhatToGive) {
  // In the first row the unquoted 1,241.90 and 1,230.00 each split in two, which makes 8 fields
  // under 6 names; the message points to the seventh, the first that has no name. The rows of
  // "chlo" have no header, so the close is first taken as the open, and the cure offered swaps the
  // two. 1.234 could be a decimal or a grouped thousand, and no other cell of that file settles
  // it. Total is an error here because a bar follows it; after the last bar such a line is skipped
  // with a note.
  for (const auto& [text, options, message] : std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>{
           {"Date,Open,High,Low,Close,Volume\n2024-01-03,1200,1,241.90,1190,1,230.00,100\n", {},
            "t.csv:2:33: the line has 8 fields, the header 6: \"230.00\" is in no column, and the values before it may be "
            "one off"},
           {walk_rows("chlo", 30), {},
            "t.csv: the prices look read in the wrong columns: each open lies far from the close before it, each close near "
            "the open before it; --map open=close,high=high,low=low,close=open reads them so (or --columns names the "
            "file's columns)"},
           {"date,open,low,high,close\n" + walk_rows("ohlc", 30), {},
            "t.csv: the prices look read in the wrong columns: 30 of 30 bars have a high below the low or an open or close "
            "outside them; --map open=open,high=low,low=high,close=close reads them so"},
           {"date;open;high;low;close\n2024-01-02;1.234;1.240;1.230;1.235\n", {},
            "t.csv:2: open \"1.234\" reads as a decimal or as a thousand grouped: --decimal . or --decimal , says which"},
           {"date;open;high;low;close\n2024-01-02;1,5;2;1;1,75\n2024-01-03;1,75;2;1;1.5\n", {},
            "t.csv:3: close writes a decimal point here and a decimal comma on line 2: --decimal . or --decimal , says which"},
           {"\"Data\";\"Último\"\n\"02.01.2024\";\"119.380\"\n\"03.01.2024\";\"5,0736\"\n", {"--decimal", "."},
            "t.csv:3:14: Último \"5,0736\" is not a number"},
           {",open,high,low,close\n0,1,2,0.5,1\n", {},
            "t.csv:1: no date column (the columns: \"\", open, high, low, close; --map date=COLUMN names it)"},
           {"date,open,high,low,close\n2024-01-02,1,2,0.5,1\nTotal,,,,1\n2024-01-03,1,2,0.5,1\n", {},
            "t.csv:3:1: \"Total\" is not a date (such as YYYY-MM-DD, YYYYMMDD, DD.MM.YYYY, M/D/YYYY or a Unix time, "
            "optionally with a time)"},
           {"year,month,day,open,high,low,close\n2024,1,2,1,2,0.5,1\n2024,2,30,1,2,0.5,1\n", {},
            "t.csv:3:1: \"2024-2-30\" is not a date (such as YYYY-MM-DD, YYYYMMDD, DD.MM.YYYY, M/D/YYYY or a Unix time, "
            "optionally with a time)"},
           {"date,open,high,low,close\n2024-01-02,1,2,0.5,1\n2024-13-02,1,2,0.5,1\n", {},
            "t.csv:3:1: \"2024-13-02\" is not a date (such as YYYY-MM-DD, YYYYMMDD, DD.MM.YYYY, M/D/YYYY or a Unix time, "
            "optionally with a time)"},
       }) {
    // Whole messages are compared, because the option they suggest matters as much as the refusal.
    EXPECT_EQ(error_of(text, options), message) << text;
  }
}

TEST(Bars, SplitByColumn) {
  // The tickers are interleaved and run in opposite directions: MSFT has its newest bar first,
  // AAPL its oldest. Order must therefore be judged within each series and not over the whole
  // file.
  const std::string text =
      "ticker,date,open,high,low,close,volume\n"
      "MSFT,2004-08-20,2,2,2,2,20\nAAPL,2004-08-19,1,1,1,1,10\nMSFT,2004-08-19,3,3,3,3,30\nAAPL,2004-08-20,4,4,4,4,40\n";
  std::vector<std::string> notes;
  // Notes come back through the last argument and cover the whole file; the bars come back as one
  // Bars per ticker.
  const std::vector<Bars> series = read_bars_by(text, "t.csv", options_of({"--by", "ticker"}), notes);
  ASSERT_EQ(series.size(), 2u);
  // AAPL comes first although the file starts with MSFT, so the series do not follow the order of
  // their first rows.
  EXPECT_EQ(series[0].name, "AAPL");
  expect_bars(series[0], {{"2004-08-19", 1, 1, 1, 1, 10, nan}, {"2004-08-20", 4, 4, 4, 4, 40, nan}});
  EXPECT_EQ(series[1].name, "MSFT");
  expect_bars(series[1], {{"2004-08-19", 3, 3, 3, 3, 30, nan}, {"2004-08-20", 2, 2, 2, 2, 20, nan}});
  // Only MSFT is named as reversed, since AAPL was already oldest first.
  EXPECT_EQ(notes, (std::vector<std::string>{"split by ticker into 2 series", "newest bar first: reversed to oldest first (MSFT)"}));
  // The same date twice is an error only within one series.
  try {
    read_bars_by(text + "AAPL,2004-08-19,5,5,5,5,50\n", "t.csv", options_of({"--by", "ticker"}), notes);
    // Reached only when nothing was thrown; without it the test would pass on a duplicate that was
    // accepted.
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "t.csv:6:6: a second bar at 2004-08-19 (the first is on line 3)");
  }
}

}  // namespace

// A long text without quotes is read on several threads, part by part and window by window: the bars,
// notes and errors must be those of one thread, wherever the parts are cut, whatever ends the lines, with
// blank lines and a spreadsheet's empty rows between the bars.
TEST(Bars, ReadOnThreadsAsOnOne) {
  // Builds about 10 MiB of semicolon-separated rows with the given line end, repeating the text
  // exactly on each call. The many rows give the reader something to cut into parts, and the odd
  // lines between them fall at fixed places.
  const auto text_with = [](const std::string& end) {
    std::string text = "date;open;high;low;close;volume" + end;
    for (int i = 0; text.size() < (10u << 20); ++i) {
      // A year is 12 months of 28 days, 336 rows, so dates are valid, rise without a repeat and
      // start at 01.01.1900: row 28 is 01.02.1900 and row 336 is 01.01.1901. They end well before
      // 2900, which leaves the later years free for the rows added below.
      const int year = 1900 + i / 336, month = i / 28 % 12 + 1, day = i % 28 + 1;
      char row[96], close[16];
      // One close in 997 is null, so missing values are spread over the whole text. The number
      // passed along is then unused, which printf formats allow. The other closes, such as 7,75,
      // lie between the low 7,25 and the high 8.
      std::snprintf(close, sizeof close, i % 997 == 0 ? "null" : "%d,75", i % 1000);
      std::snprintf(row, sizeof row, "%02d.%02d.%04d;%d,5;%d;%d,25;%s;%d", day, month, year, i % 1000, i % 1000 + 1,
                    i % 1000, close, i);
      text += row + end;
      if (i % 50000 == 0) text += end;
      // A line of blanks and a row of empty fields, at a spacing unrelated to that of the blank
      // lines above, so the two kinds meet at row 0 and then fall in different places.
      if (i % 70001 == 0) text += "  \t " + end + ";;;;;" + end;
    }
    return text;
  };
  // Changes nothing but the thread count, so a difference between two results can come only from
  // that or from the last row of the text.
  const auto read_on = [&](const std::string& t, unsigned threads) {
    ReadOptions options;
    options.threads = threads;
    return read_bars(t, "t.csv", options);
  };
  // A last row with a quote, which only the reader of one pass takes: the reference; the same row
  // unquoted, read by parts.
  const auto in_one_pass = [&](const std::string& t, const std::string& end) {
    // The quotes change how the text is read but not what the row says, so this result can be
    // compared with by_parts bar for bar.
    return read_on(t + "\"01.01.3000\";1;1;1;1;1" + end, 1);
  };
  const auto by_parts = [&](const std::string& t, const std::string& end, unsigned threads) {
    return read_on(t + "01.01.3000;1;1;1;1;1" + end, threads);
  };
  // A lone \r is a line end too. With \r\n, a cut between the two characters must not add a line.
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    const std::string text = text_with(end);
    const Bars one = in_one_pass(text, end);
    // Guards the comparison itself: if little or nothing were read, the results could agree
    // without proving anything.
    ASSERT_GT(one.bars.size(), 200000u);
    // One thread is in the list as well, because by_parts then still takes the unquoted text,
    // unlike the quoted reference.
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      const Bars many = by_parts(text, end, threads);
      // Must stop the test on a mismatch, as the memcmp below reads one.bars.size() bars from both
      // arrays.
      ASSERT_EQ(many.bars.size(), one.bars.size());
      // Compares bytes, so the NaN of a null close or of the absent amount matches itself, which
      // it would not under ==.
      EXPECT_EQ(std::memcmp(many.bars.data(), one.bars.data(), one.bars.size() * sizeof(tagBARDATA)), 0);
      EXPECT_EQ(many.dates, one.dates);
      EXPECT_EQ(many.notes, one.notes);
    }
  }
  // A bad row late in the file, and two bars at one time far apart.
  const std::string text = text_with("\r\n");
  // The first text has a close of x in its last row. The second repeats 01.01.1900, the date of
  // the very first bar, so the two bars that clash lie at opposite ends of the file and in
  // different parts once it is cut.
  for (const std::string& bad : {text + "01.01.2900;1;1;1;x;1\r\n", text + "01.01.1900;1;1;1;1;1\r\n"}) {
    // Hides the function of the same name: this one takes a callable, so that the same wrapper
    // serves both ways of reading. An empty string means that nothing was thrown.
    const auto error_of = [](const auto& read) {
      try {
        read();
      } catch (const Error& e) {
        return std::string(e.what());
      }
      return std::string();
    };
    const std::string serial = error_of([&] { in_one_pass(bad, "\r\n"); });
    // Without this, a reference that read the text without complaint would give an empty string,
    // and matching empty strings would pass the loop below.
    EXPECT_NE(serial, "");
    // The messages hold line numbers, so a part has to know how many lines came before it, blank
    // and empty ones included, to give the same text.
    for (unsigned threads : {1u, 8u}) EXPECT_EQ(error_of([&] { by_parts(bad, "\r\n", threads); }), serial);
  }
}

// Ticks with fractions of seconds on some rows only, and empty rows between them that leave places
// unfilled in the parts read on threads: each fraction must stay with its bar.
TEST(Bars, FractionsOfSecondsOnThreadsAsOnOne) {
  std::string text = "time,open,high,low,close\n";
  // Stops at about 6 MiB, again to have many rows for the threads to share.
  for (int i = 0; text.size() < (6u << 20); ++i) {
    char row[96];
    // Four ticks to a second: i = 3 is 00:00:00.75, and i = 4 is 00:00:01 with no fraction
    // written.
    const int second = i / 4, quarter = i % 4;
    // The last argument adds a row of empty fields after every 7919th tick, starting with the
    // first. Such a row gives no bar, so bars and rows no longer match by position, and a fraction
    // stored by row number would land on the wrong bar.
    std::snprintf(row, sizeof row, "2024-01-%02d %02d:%02d:%02d%s,1,2,0.5,1.5\n%s", 2 + second / 86400, second / 3600 % 24,
                  second / 60 % 60, second % 60, quarter == 0 ? "" : quarter == 1 ? ".25" : quarter == 2 ? ".5" : ".75",
                  i % 7919 == 0 ? ",,,,\n" : "");
    text += row;
  }
  const auto read_on = [&](unsigned threads) {
    ReadOptions options;
    options.threads = threads;
    return read_bars(text, "t.csv", options);
  };
  const Bars one = read_on(1);
  // Each bar needs an entry, although one row in four has no fraction; a shorter list would shift
  // the entries that follow. The ASSERT also protects the index below.
  ASSERT_EQ(one.nanoseconds.size(), one.bars.size());
  // Bar 1 is the tick at .25, a quarter of 1,000,000,000 nanoseconds.
  EXPECT_EQ(one.nanoseconds[1], 250'000'000);
  // The fraction is written to three places, .750, though the file says .75.
  EXPECT_EQ(format_date(one, 3), "2024-01-02 00:00:00.750");
  // The reference here is the same text on one thread, with no quoted row, so the thread count is
  // the only thing that varies.
  for (unsigned threads : {2u, 8u}) {
    const Bars many = read_on(threads);
    // Whole seconds and fractions are held in separate lists, so both are compared: a slip in one
    // alone would still put a tick at the wrong time.
    EXPECT_EQ(many.nanoseconds, one.nanoseconds) << threads;
    EXPECT_EQ(many.seconds, one.seconds) << threads;
    EXPECT_EQ(many.notes, one.notes) << threads;
  }
}
