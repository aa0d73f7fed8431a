// Input quoted in messages, made safe to print: whatever a bar file, a file name or an argument holds
// reaches the terminal as plain text, on one line of bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace barlines::cli {

// How much of one piece of input a message shows.
inline constexpr size_t quoted_limit = 256;

// `text` with every control character escaped (ESC as \x1b, NUL as \x00, a line break as \n, DEL and the
// C1 controls too), each invalid UTF-8 sequence replaced by U+FFFD, and cut with an ellipsis once it
// holds `limit` bytes (an escape or a character may take it a few bytes past).
std::string printable(std::string_view text, size_t limit = quoted_limit);

// printable(text) in double quotes: "n/a".
std::string quote(std::string_view text, size_t limit = quoted_limit);

// `text` with each invalid UTF-8 sequence replaced by U+FFFD and nothing else changed.
std::string valid_utf8(std::string_view text);

// The length of the valid UTF-8 sequence at the start of `text`, and its code point; 0 when the bytes
// there are no valid sequence (or `text` is empty).
size_t utf8_sequence(std::string_view text, char32_t& code_point);

// The text of a JSON string, quotes included, each invalid UTF-8 sequence replaced by U+FFFD.
std::string json_string(std::string_view text);

// Appends the UTF-8 sequence of the code point `c`.
void append_utf8(std::string& out, char32_t c);

// Prints "barlines: MESSAGE" as one line on standard error, the message made printable and cut at
// `message_limit` bytes whatever it quotes.
inline constexpr size_t message_limit = 2048;
void print_message(std::string_view message);

}  // namespace barlines::cli
