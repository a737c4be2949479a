// Text helpers shared by every layer: quoting a value for a message, the text of a
// list, white-space trimming, UTF-8 checks and case-insensitive comparison.
// All functions are pure and thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tx {

// A value quoted for a message: double quotes, backslash escapes (\a \b \f \n \r \t \v \\ \"), printable
// Unicode kept as it is, other control and non-printing code points as \xNN, \uNNNN
// or \UNNNNNNNN, bytes that are not valid UTF-8 as \xNN.
std::string Quote(std::string_view s);

// A list of texts in a message: "[a b c]"; an empty list is "[]".
std::string ListText(const std::vector<std::string>& items);

// Removes leading and trailing Unicode white space (ASCII blanks, tabs, line ends,
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string TrimSpace(std::string_view s);
// Whether a code point is Unicode white space (the set TrimSpace removes).
bool IsSpace(char32_t r);

bool ValidUTF8(std::string_view s);

// Decodes one code point at s[i]; advances i. Invalid bytes decode as U+FFFD and
// advance by one byte; `ok` tells whether the sequence was valid.
char32_t DecodeRune(std::string_view s, size_t& i, bool* ok = nullptr);
void AppendRune(std::string& out, char32_t r);

// Unicode simple case folding equality, as Windows compares names and as the
// launcher compares versions ("V1.2" equals "v1.2").
bool EqualFold(std::string_view a, std::string_view b);
// The folded (lower-case) form used by EqualFold.
std::string FoldCase(std::string_view s);

std::string ToLowerASCII(std::string_view s);

}  // namespace tx
