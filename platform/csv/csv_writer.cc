#include "platform/csv/csv_writer.h"

namespace csv {

namespace {

// "-12" or "-0.5": a negative number, which a spreadsheet reads as the number it is.
bool negativeNumber(std::string_view text) {
  if (text.size() < 2 || text[0] != '-') return false;
  bool digits = false, dot = false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  return digits && text[1] != '.';
}

bool runsAsFormula(std::string_view text) {
  if (text.empty()) return false;
  if (text[0] == '-') return !negativeNumber(text);
  return text[0] == '=' || text[0] == '+' || text[0] == '@';
}

}  // namespace

std::string field(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 3);
  if (runsAsFormula(text)) out += '\'';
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
