#include "app/utils/csv_field.h"

namespace app {

std::string csvField(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 3);
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) {
    out += '\'';
  }
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  // A carriage return alone ends a row in most spreadsheets as surely as a line feed does.
  if (out.find_first_of(",\"\n\r") != std::string::npos) return "\"" + out + "\"";
  return out;
}

}  // namespace app
