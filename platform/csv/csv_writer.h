// CSV text for spreadsheets and people: fields quoted only when they must be, and never run as a
// formula when opened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace csv {

// Quoted (inner quotes doubled) when it holds a comma, a double quote, a line feed or a carriage
// return; a text a spreadsheet would run as a formula ("=", "+", "-" or "@" first) gets a leading
// "'" so that it shows as typed.
std::string field(std::string_view text);

// The fields as field() writes them, joined by commas; no line end.
std::string row(const std::vector<std::string>& fields);

// A report's cell, where numbers come as text: a negative number such as "-3.50" stays as it is,
// so that it still adds up; any other text as field() writes it.
std::string cell(std::string_view text);
// The cells as cell() writes them, joined by commas; no line end.
std::string cellRow(const std::vector<std::string>& cells);

}  // namespace csv
