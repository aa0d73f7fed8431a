// The names of bar files and of the outputs named after them.
#include "app/file_names.h"

#include <algorithm>
#include <string_view>

#include "common/ascii.h"
#include "common/error.h"
#include "platform/platform.h"

namespace barlines::cli {

namespace fs = std::filesystem;

// Drops the directory, a .gz in any case, then one more extension: "data/a.b.csv.GZ" gives "a.b".
// The stem keeps its own case.
std::string bar_file_stem(const std::string& path) {
  fs::path name = to_path(path).filename();
  if (ascii_lower(path_text(name.extension())) == ".gz") name = name.stem();
  return path_text(name.stem());
}

// Looks beneath one .gz, so "spy.csv.gz" passes while "spy.gz" fails, having no extension left.
bool bar_file_extension(const fs::path& path) {
  fs::path name = path.filename();
  if (ascii_lower(path_text(name.extension())) == ".gz") name = name.stem();
  const std::string extension = ascii_lower(path_text(name.extension()));
  return extension == ".csv" || extension == ".tsv" || extension == ".txt";
}

// Expects a non-empty value, as its first and last characters are read. Exactly 128 bytes still
// passes.
void check_file_name(const std::string& value, const std::string& file, const std::string& column) {
  static constexpr std::string_view devices[] = {"con", "prn", "aux", "nul"};
  std::string why;
  // Cut at the first dot because Windows reserves a device name whatever extension follows:
  // "CON.txt" gives "con".
  const std::string base = ascii_lower(value.substr(0, value.find('.')));
  if (value.size() > 128)
    why = "longer than 128 bytes";
  else if (value.front() == '.')
    why = "it starts with a dot";
  else if (value.back() == ' ' || value.back() == '.')
    why = "it ends with a space or a dot";
  else if (std::find(std::begin(devices), std::end(devices), base) != std::end(devices) ||
           ((base.starts_with("com") || base.starts_with("lpt")) && base.size() == 4 && std::isdigit(static_cast<unsigned char>(base[3]))))
    why = "a device name on Windows";
  // A reason found here replaces one found above. The unsigned cast lets bytes from 0x80 up, as in
  // UTF-8, pass where char is signed.
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      why = "it holds a control character";
    } else if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
      // Ends the scan, whereas a control character lets it go on, so "a", tab, "b:c" is reported
      // for its colon.
      why = std::string("it holds ") + c;
      break;
    }
  if (!why.empty())
    throw Error(file + ": --by " + column + ": the value \"" + value + "\" is no safe file name for its output (" + why +
                "); nothing was written");
}

}  // namespace barlines::cli
