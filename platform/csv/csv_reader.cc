#include "platform/csv/csv_reader.h"

#include <csv.h>

#include <new>

namespace csv {

namespace {

struct Reader {
  RecordSink& sink;
  bool cellsInRecord = false;
  // The record just ended at a carriage return, so a line feed straight after it ends nothing.
  bool afterCarriageReturn = false;
};

void onCell(void* data, std::size_t size, void* out) {
  auto& reader = *static_cast<Reader*>(out);
  reader.sink.cell(std::string_view(static_cast<const char*>(data), size));
  reader.cellsInRecord = true;
  reader.afterCarriageReturn = false;
}

void onRecordEnd(int terminator, void* out) {
  auto& reader = *static_cast<Reader*>(out);
  const bool empty = !reader.cellsInRecord;
  if (empty && terminator == '\n' && reader.afterCarriageReturn) {
    reader.afterCarriageReturn = false;
    return;
  }
  reader.afterCarriageReturn = terminator == '\r';
  // libcsv reports a blank line as a record without cells; it has one empty cell here.
  if (empty) reader.sink.cell({});
  reader.sink.endRecord();
  reader.cellsInRecord = false;
}

class RecordList : public RecordSink {
 public:
  void cell(std::string_view text) override { record_.emplace_back(text); }
  void endRecord() override {
    records.push_back(std::move(record_));
    record_.clear();
  }
  std::vector<Record> records;

 private:
  Record record_;
};

int lineFeedOnly(unsigned char c) {
  return c == '\n';
}
int anyLineEnd(unsigned char c) {
  return c == '\n' || c == '\r';
}
// libcsv drops these at the ends of unquoted cells and after a closing quote: only a carriage
// return, so that spaces stay as written and CRLF text reads as LF text.
int carriageReturnOnly(unsigned char c) {
  return c == '\r';
}
int nothing(unsigned char) {
  return 0;
}

}  // namespace

std::vector<Record> readRecords(std::string_view text, ReadOptions options) {
  RecordList list;
  readRecords(text, options, list);
  return std::move(list.records);
}

void readRecords(std::string_view text, ReadOptions options, RecordSink& sink) {
  csv_parser parser;
  // Not strict: malformed quoting is read as far as it goes.
  if (csv_init(&parser, CSV_REPALL_NL) != 0) throw std::bad_alloc();
  csv_set_delim(&parser, static_cast<unsigned char>(options.separator));
  csv_set_quote(&parser, static_cast<unsigned char>(options.quote));
  const bool lineFeed = options.lineEnds == LineEnds::kLineFeed;
  csv_set_term_func(&parser, lineFeed ? lineFeedOnly : anyLineEnd);
  csv_set_space_func(&parser, lineFeed ? carriageReturnOnly : nothing);
  // Without this libcsv grows a long cell's buffer 128 bytes at a time.
  csv_set_blk_size(&parser, 1 << 16);
  Reader reader{.sink = sink};
  const std::size_t read =
      csv_parse(&parser, text.data(), text.size(), onCell, onRecordEnd, &reader);
  const bool failed = read != text.size();
  csv_fini(&parser, onCell, onRecordEnd, &reader);
  csv_free(&parser);
  // Without strict mode the only failure left is memory.
  if (failed) throw std::bad_alloc();
}

}  // namespace csv
