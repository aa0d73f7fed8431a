// The text of a bar file: its bytes as they are, or inflated when they are gzip; refused, in one line
// that quotes none of them, when they are no text; read as UTF-8 whatever encoding it is in.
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

// The text as UTF-8: UTF-8 (with or without a byte order mark) as it is; UTF-16 with its byte order
// mark, and text whose bytes are no UTF-8, converted into `storage`, with a note saying from what. Bytes
// that are no UTF-8 are read in the code page they show: GB18030 (GBK) where every run of bytes beyond
// ASCII pairs up, as Chinese characters do; Windows-1251 where the runs are words, as Cyrillic ones are;
// Windows-1252 where they are single letters, as accented Latin ones are.
std::string_view as_utf8(std::string_view bytes, std::string& storage, std::string& note);

// An Error "NAME: not a text file...ORIGIN" when the start of `bytes` is no text.
void refuse_binary(std::string_view bytes, const std::string& name, std::string_view origin);

}  // namespace barlines::cli
