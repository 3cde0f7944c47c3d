/*
 * Turns texts into comma-separated lines that a spreadsheet shows as text. Each row function joins
 * its parts with commas and leaves the escaping to the single-value function, where cell() lets
 * plain negative numbers through and hands the rest to field(). No state is kept between calls.
 */
#include "platform/csv/csv_writer.h"

namespace csv {

namespace {

// Needs a digit right after the minus but none after the point: "-3." passes, "-.5" and "-3+1" do
// not.
bool negativeNumber(std::string_view text) {
  if (text.size() < 2 || text[0] != '-') return false;
  std::size_t i = 1, digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (digits == 0) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  return i == text.size();
}

}  // namespace

std::string field(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 3);
  // The apostrophe goes in before the quoting, so "-x,y" becomes "'-x,y" inside the quotes.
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

std::string cell(std::string_view text) {
  return negativeNumber(text) ? std::string(text) : field(text);
}

std::string cellRow(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    out += cell(cells[i]);
  }
  return out;
}

}  // namespace csv
