// CSV text for spreadsheets and people: fields quoted only when they must be, and never run as a
// formula when opened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace csv {

// Quoted (inner quotes doubled) when it holds a comma, a double quote, a line feed or a carriage
// return; a text a spreadsheet would run as a formula ("=", "+" or "@" first, or "-" first unless
// it is a negative number such as -37.50) gets a leading "'" so that it shows as typed.
std::string field(std::string_view text);

// The fields as field() writes them, joined by commas; no line end.
std::string row(const std::vector<std::string>& fields);

}  // namespace csv
