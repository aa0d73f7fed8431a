// The names of bar files and of the outputs named after them: stems, the extensions read, and the check
// that a --by value can be a file name as it is.
#pragma once

#include <filesystem>
#include <string>

namespace barlines::cli {

// A bar file's name without its extensions: "spy" for spy.csv and spy.csv.gz.
std::string bar_file_stem(const std::string& path);

// A file that a --bars directory's listing reads: .csv, .tsv or .txt, or .gz of one.
bool bar_file_extension(const std::filesystem::path& path);

// A value of the --by column names an output file of its own: an Error, naming `file` and `column`,
// unless it is one as it is on every system.
void check_file_name(const std::string& value, const std::string& file, const std::string& column);

}  // namespace barlines::cli
