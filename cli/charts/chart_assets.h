// What the HTML chart embeds, generated into sources at build time: the page (cli/charts/chart_page.html) and the
// chart library with its licence, empty when barlines was built without it.
#pragma once

#include <cstddef>
#include <string_view>

namespace barlines::cli {

extern const unsigned char chart_page_bytes[];
extern const size_t chart_page_size;
extern const unsigned char chart_library_bytes[];
extern const size_t chart_library_size;
extern const unsigned char chart_licence_bytes[];
extern const size_t chart_licence_size;

inline std::string_view embedded(const unsigned char* bytes, size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace barlines::cli
