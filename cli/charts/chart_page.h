// An interactive chart of one bar file as one self-contained HTML page that opens offline: the chart
// library is embedded, and so are the bars and lines, packed, every float with its exact bits and shown as
// the CSV writes it. And the index page that lists the charts of many bar files.
#pragma once

#include <string>
#include <vector>

#include "lines/line.h"
#include "reading/bars.h"

namespace barlines::cli {

// Whether this barlines was built with the chart library; when not, why and how to get it.
bool chart_page_available();
std::string chart_page_unavailable();

std::string write_chart_page(const Bars& bars, const std::vector<NamedLine>& lines);

struct ChartPageEntry {
  std::string file;  // the page's file name, beside the index
  std::string name;  // the bar file's or instrument's name
  size_t bars = 0;
  std::string first, last;  // dates
};

std::string write_chart_index(const std::vector<ChartPageEntry>& pages);

}  // namespace barlines::cli
