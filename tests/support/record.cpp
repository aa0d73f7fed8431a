// A calculation record that owns its arrays.
#include "record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace support {
namespace {

template <class T>
T* data_or_null(std::vector<T>& v) {
  // An empty vector's data() need not be null, so null is forced here: the record marks an absent
  // array by a null pointer.
  return v.empty() ? nullptr : v.data();
}

template <class T>
bool same_bytes(const std::vector<T>& x, const std::vector<T>& y) {
  // Bytes are compared because float equality would report an untouched NaN as changed and miss a
  // zero whose sign flipped. The empty check keeps memcmp from being handed null pointers.
  return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0);
}

}  // namespace

tagCALCINFO Record::info() {
  tagCALCINFO info;
  // The host's bytes hold a pattern of their own: the library neither reads nor writes them.
  std::memset(&info, 0xA5, sizeof info);
  // Taken from the field rather than bars.size(), so a test can pair a zero or negative count with
  // bars that are present.
  info.barCount = barCount;
  info.bars = data_or_null(bars);
  info.param1Start = param1Start;
  info.param1 = data_or_null(params[0]);
  info.param2 = data_or_null(params[1]);
  info.param3 = data_or_null(params[2]);
  info.param4 = data_or_null(params[3]);
  info.result = data_or_null(result);
  return info;
}

Record& Record::number(int k, float value) {
  // at() throws for k outside 1 to 4; k = 0 gives -1, which wraps to a huge index.
  params.at(k - 1) = {value};
  return *this;
}

Record& Record::absent(int k) {
  params.at(k - 1).clear();
  return *this;
}

Record& Record::series(std::vector<float> x, int32_t start) {
  if (x.empty()) x.push_back(kCanary);
  params[0] = std::move(x);
  param1Start = start;
  return *this;
}

Record& Record::fill_result(float value) {
  result.assign(result.size(), value);
  return *this;
}

Record bars_record(std::vector<tagBARDATA> bars) {
  Record r;
  // The size has to be read before the next line moves the bars away.
  r.barCount = static_cast<int32_t>(bars.size());
  r.bars = std::move(bars);
  r.result.assign(r.bars.size(), kCanary);
  return r;
}

std::vector<tagBARDATA> bars_with_close(const std::vector<float>& closes) {
  std::vector<tagBARDATA> bars(closes.size(), tagBARDATA{});
  for (size_t i = 0; i < closes.size(); ++i) bars[i].close = closes[i];
  return bars;
}

Record close_record(const std::vector<float>& closes, float n) {
  Record r = bars_record(bars_with_close(closes));
  r.param1Start = -1;
  r.number(1, n);
  return r;
}

Record series_record(std::vector<float> x, int32_t a, std::initializer_list<float> numbers) {
  Record r = bars_record(std::vector<tagBARDATA>(x.size(), tagBARDATA{}));
  r.series(std::move(x), a);
  // Numbers fill arguments 2 onwards: {3, 2} makes argument 2 hold 3 and argument 3 hold 2. A
  // fourth number would reach k = 5 and throw.
  int k = 2;
  for (float n : numbers) r.number(k++, n);
  return r;
}

int call(reference::Function f, Record& record) {
  // A deep copy, while info points into `record` itself, so a write through an input pointer shows
  // up as a difference.
  const Record inputs = record;
  tagCALCINFO info = record.info();
  const tagCALCINFO before = info;
  const int returned = f(&info);
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << "the record itself was written";
  EXPECT_TRUE(same_bytes(record.bars, inputs.bars)) << "the bars were written";
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(same_bytes(record.params[k], inputs.params[k])) << "argument " << k + 1 << " was written";
  return returned;
}

Outcome run(reference::Function f, Record record) {
  const int returned = call(f, record);
  return {returned, std::move(record.result)};
}

}  // namespace support
