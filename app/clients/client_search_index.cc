#include "app/clients/client_search_index.h"

#include <algorithm>
#include <string_view>

#include "app/backend/sqlite/row_text.h"
#include "app/utils/client_book.h"

namespace app {

ClientBookEntry clientSearchEntry(const GetClientsRow& row) {
  ClientBookFields fields;
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i] = textOrNullOf(row.data[kClientBookColumns[i]], kClientBookColumns[i]);
  return clientBookEntry(fields);
}

void ClientSearchIndex::placeFields(const sqlite::Row& row) {
  // Rows of one read share their column list: the fields' places are found once and then only
  // confirmed (a list made for another row may sit where the last one was).
  const auto& columns = row.columns();
  bool known = fieldAt_.size() == kClientBookColumns.size();
  for (std::size_t i = 0; known && i < fieldAt_.size(); ++i)
    known = fieldAt_[i] >= 0 && std::size_t(fieldAt_[i]) < columns.size() &&
            columns[fieldAt_[i]] == kClientBookColumns[i];
  if (known) return;
  fieldAt_.clear();
  for (std::string_view name : kClientBookColumns) {
    const auto at = std::find(columns.begin(), columns.end(), name);
    fieldAt_.push_back(at == columns.end() ? -1 : int(at - columns.begin()));
  }
}

void ClientSearchIndex::reserveFor(const std::vector<GetClientsRow>& rows) {
  // Grown by doubling, the joined text would touch about twice its size in fresh memory; its
  // size is known closely enough from the fields' lengths.
  std::size_t text = text_.size(), digits = digits_.size();
  for (const auto& row : rows) {
    placeFields(row.data);
    const auto& values = row.data.values();
    for (int at : fieldAt_)
      if (at >= 0 && std::size_t(at) < values.size() && values[at].isText())
        text += values[at].textView().size() + 1;
    const sqlite::Value& phone = row.data["phone"];
    if (phone.isText()) digits += phone.textView().size();
  }
  text_.reserve(text);
  digits_.reserve(digits);
  ends_.reserve(ends_.size() + rows.size());
}

void ClientSearchIndex::add(const GetClientsRow& row) {
  // The fields are read in place, by their places in the row, with the getters' rule for text.
  placeFields(row.data);
  static const sqlite::Value kNull;
  const auto& values = row.data.values();
  ClientBookFields fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int at = fieldAt_[i];
    const sqlite::Value& value = at < 0 || std::size_t(at) >= values.size() ? kNull : values[at];
    fields[i] = textOrNullOf(value, kClientBookColumns[i]);
  }
  const ClientBookEntry entry = clientBookEntry(fields);
  text_ += entry.text;
  digits_ += entry.phoneDigits;
  ends_.push_back({text_.size(), digits_.size()});
}

std::vector<std::size_t> ClientSearchIndex::filter(const std::string& query) const {
  const ClientBookNeedle needle = clientBookNeedle(query);
  const std::string_view text(text_), digits(digits_);
  std::vector<std::size_t> found;
  End from;
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    const End to = ends_[i];
    if (clientBookEntryMatches(text.substr(from.text, to.text - from.text),
                               digits.substr(from.digits, to.digits - from.digits), needle))
      found.push_back(i);
    from = to;
  }
  return found;
}

}  // namespace app
