// CSV text split into records of cells, as spreadsheets and exporting tools write it. Every cell
// stays text: what a cell means (a number, a date) is for the caller to decide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace csv {

using Record = std::vector<std::string>;

enum class LineEnds {
  // Records end at a line feed; a carriage return just before it (or before the separator that
  // ends a cell) is dropped, and one anywhere else in a cell is kept.
  kLineFeed,
  // A line feed, a carriage return or the two together each end one record, as files from
  // Windows, Unix and old Mac tools write them.
  kAny,
};

struct ReadOptions {
  char separator = ',';
  char quote = '"';
  LineEnds lineEnds = LineEnds::kLineFeed;
};

// A quoted cell may hold separators and line ends, and a doubled quote inside it is one quote; a
// quote inside an unquoted cell is text. Malformed input is read as far as it goes and never
// fails: a quote that is never closed runs to the end of the text; a quote with text after it is
// text itself when a later quote closes the cell before the next separator or line end
// (`"Screw 1/2" grade 5",x`), and otherwise ends the quoted part, the text after it joining the
// cell as written up to the next separator or line end (`"1/2" drywall,12` is `1/2 drywall` and
// `12`). An empty line is one record with one empty cell; a line end at the very end starts
// no record.
std::vector<Record> readRecords(std::string_view text, ReadOptions options = {});

// The same records handed over cell by cell, for a caller that keeps them its own way (a large
// file then needs no string per cell). A cell's text is valid only during the call.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void cell(std::string_view text) = 0;
  virtual void endRecord() = 0;
};
void readRecords(std::string_view text, ReadOptions options, RecordSink& sink);

}  // namespace csv
