#include "platform/csv/csv_reader.h"

#include <cstddef>

namespace csv {

namespace {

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

class Reader {
 public:
  Reader(std::string_view text, ReadOptions options, RecordSink& sink)
      : text_(text),
        separator_(options.separator),
        quote_(options.quote),
        anyLineEnd_(options.lineEnds == LineEnds::kAny),
        sink_(sink) {}

  void run() {
    while (at_ < text_.size()) readRecord();
  }

 private:
  bool endsCell(char c) const {
    return c == separator_ || c == '\n' || (anyLineEnd_ && c == '\r');
  }

  // Up to the separator or line end that closes the cell. With line-feed ends a carriage return
  // before them is the other half of a CRLF, not text.
  std::string_view plainRun() {
    const std::size_t from = at_;
    while (at_ < text_.size() && !endsCell(text_[at_])) ++at_;
    std::string_view run = text_.substr(from, at_ - from);
    if (!anyLineEnd_)
      while (!run.empty() && run.back() == '\r') run.remove_suffix(1);
    return run;
  }

  bool closesCell(std::size_t at) const {
    return at >= text_.size() || endsCell(text_[at]) || text_[at] == '\r';
  }

  // For a quote inside a quoted cell with text straight after it, from `from` on: where a later
  // quote closes the cell before any separator or line end, else npos.
  std::size_t laterClose(std::size_t from) const {
    for (std::size_t i = from; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == separator_ || c == '\n' || c == '\r') return std::string_view::npos;
      if (c != quote_) continue;
      if (closesCell(i + 1)) return i;
      if (text_[i + 1] == quote_) ++i;
    }
    return std::string_view::npos;
  }

  // `at_` is just past the opening quote. The quoted part is handed on as a view of the text when
  // it holds no doubled quote and no text follows it, so most quoted cells copy nothing.
  std::string_view quotedCell() {
    built_.clear();
    bool building = false;
    std::string_view part;
    // A quote with text after it is an inch mark when the cell closes later on the line
    // (`"Screw 1/2" grade 5",x`); up to there the quotes are text.
    std::size_t literalUntil = 0;
    for (;;) {
      const std::size_t close = text_.find(quote_, at_);
      if (close == std::string_view::npos) {
        // Never closed: the rest of the text is the cell.
        part = text_.substr(at_);
        at_ = text_.size();
        if (!building) return part;
        built_.append(part);
        return built_;
      }
      part = text_.substr(at_, close - at_);
      at_ = close + 1;
      const bool doubled = at_ < text_.size() && text_[at_] == quote_;
      if (!doubled && !closesCell(at_)) {
        if (close >= literalUntil) {
          const std::size_t later = laterClose(at_);
          literalUntil = later == std::string_view::npos ? 0 : later;
        }
        if (close >= literalUntil) break;
      }
      if (!doubled && closesCell(at_)) break;
      built_.append(part);
      built_.push_back(quote_);
      building = true;
      if (doubled) ++at_;
    }
    // Otherwise text after the closing quote belongs to the same cell, as written, up to the
    // separator: a hand-typed `"1/2" drywall` is one cell, and the lines after it stay lines.
    const std::string_view tail = plainRun();
    if (!building && tail.empty()) return part;
    built_.append(part);
    built_.append(tail);
    return built_;
  }

  void readRecord() {
    for (;;) {
      if (at_ < text_.size() && text_[at_] == quote_) {
        ++at_;
        sink_.cell(quotedCell());
      } else {
        sink_.cell(plainRun());
      }
      if (at_ >= text_.size()) break;
      const char end = text_[at_++];
      if (end == separator_) {
        // A separator at the very end still opens one more, empty cell.
        if (at_ < text_.size()) continue;
        sink_.cell({});
        break;
      }
      if (end == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
      break;
    }
    sink_.endRecord();
  }

  std::string_view text_;
  const char separator_;
  const char quote_;
  const bool anyLineEnd_;
  RecordSink& sink_;
  std::size_t at_ = 0;
  std::string built_;
};

}  // namespace

std::vector<Record> readRecords(std::string_view text, ReadOptions options) {
  RecordList list;
  readRecords(text, options, list);
  return std::move(list.records);
}

void readRecords(std::string_view text, ReadOptions options, RecordSink& sink) {
  Reader(text, options, sink).run();
}

}  // namespace csv
