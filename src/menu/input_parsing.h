// Reading and checking the lines the user types: pure functions over text.
#ifndef RODELAK_MENU_INPUT_PARSING_H
#define RODELAK_MENU_INPUT_PARSING_H

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>

// True when `length` > 0 and every character is a digit, a point or a minus.
bool is_number_text(const char* text, std::size_t length);

// The value of the longest leading decimal number of `text` (optional minus,
// digits with at most one point, at least one digit), 0 when there is none.
float number_value(std::string_view text);

// Reads one input line: at most 999 characters, cut at a NUL, without its
// line end (LF, or CR LF). The rest of a longer line is dropped. Returns
// false at the end of input when nothing was read.
bool read_line(std::streambuf& in, std::string& line);

// A menu choice: the value truncated toward zero, or INT32_MIN when that does
// not fit in 32 bits.
std::int32_t menu_choice(float v);

#endif
