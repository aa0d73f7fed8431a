// What differs between Linux and Windows: loading the library and resolving its exports, where the
// executable lives, writing a file durably, and whether standard error is a terminal.
#pragma once

#include <string>
#include <string_view>

#include "calcinfo.h"
#include "exports.h"
#include "functions.h"

namespace barlines::cli {

using Entry = int(BARLINES_CALL*)(tagCALCINFO*);

// The library's file name on this platform, looked up beside the executable and then by the
// platform's own search.
extern const char* const library_file_name;

// Null on failure, with the platform's reason in `why`.
void* open_library(const std::string& path, std::string& why);
Entry find_export(void* library, const Function& function);
// The symbol this platform's build gives the function (signature-encoded or plain).
std::string exported_symbol(const Function& function);

// The directory of the running executable, empty when it cannot be found.
std::string executable_directory();

// Writes `data` to a new file at `path` and flushes it to the disk; false with the reason on failure.
bool write_file_durably(const std::string& path, std::string_view data, std::string& why);

bool standard_error_is_terminal();

}  // namespace barlines::cli
