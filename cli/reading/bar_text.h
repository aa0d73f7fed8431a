// The text of a bar file: its bytes as they are, or inflated when they are gzip; refused, in one line
// that quotes none of them, when they are no text.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_bytes.h"

namespace barlines::cli {

// The file at `path` ("-": standard input). An Error "NAME: not a text file ..." for binary bytes, an
// archive other than gzip, or a gzip file whose content is no text.
Bytes read_bar_text(const std::string& path);

// Why the start of `bytes` is no text ("a zip archive", "UTF-16 text", ...), empty when it is text.
std::string binary_kind(std::string_view bytes);

// An Error "NAME: not a text file...ORIGIN" when the start of `bytes` is no text.
void refuse_binary(std::string_view bytes, const std::string& name, std::string_view origin);

}  // namespace barlines::cli
