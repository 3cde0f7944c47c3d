// One text field of a CSV file meant for spreadsheets.
#pragma once

#include <string>
#include <string_view>

namespace app {

// Quoted (inner quotes doubled) when it holds a comma, a double quote, a line feed or a carriage
// return; a text a spreadsheet would run as a formula ("=", "+", "-" or "@" first) gets a leading
// "'" so that it shows as typed.
std::string csvField(std::string_view text);

}  // namespace app
