#include "platform/csv/csv_writer.h"

namespace csv {

std::string field(std::string_view text) {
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

std::string row(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += field(fields[i]);
  }
  return out;
}

}  // namespace csv
