// CSV text split into records of cells, as spreadsheets and exporting tools write it. Every cell
// stays text: what a cell means (a number, a date) is for the caller to decide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace csv {

using Record = std::vector<std::string>;

struct ReadOptions {
  char separator = ',';
  char quote = '"';
};

// Records end at a line feed; a carriage return before it stays in the last cell, for the caller's
// trimming. A quoted cell may hold separators and line feeds, and a doubled quote inside it is one
// quote; a quote anywhere else in a cell is text. Malformed input is read as far as it goes and
// never fails: a quote that is never closed runs to the end of the text, and text after a closing
// quote joins the cell. An empty line is one record with one empty cell; a line feed at the very
// end starts no record.
std::vector<Record> readRecords(std::string_view text, ReadOptions options = {});

}  // namespace csv
