// The base of the typed local query rows: the row's column map and the reading rules its getters
// use.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/sqlite/database.h"

namespace app {

// Raised by a getter whose column holds a value of the wrong kind.
class RowTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SqliteRow {
 public:
  explicit SqliteRow(sqlite::Row data) : data(std::move(data)) {}
  SqliteRow(const SqliteRow&) = default;
  SqliteRow(SqliteRow&&) noexcept = default;
  SqliteRow& operator=(const SqliteRow&) = default;
  SqliteRow& operator=(SqliteRow&&) noexcept = default;
  virtual ~SqliteRow() = default;

  // Null stays null, a real is returned as it is, an integer becomes a real, text is trimmed and
  // parsed (null when it is no number); bytes give null.
  std::optional<double> readDouble(std::string_view column) const;

  sqlite::Row data;  // set when the row is made; rows stay movable for ranking

 protected:
  const sqlite::Value& value(std::string_view column) const { return data[column]; }

  // The reading rules of the row getters.
  std::optional<std::string> textOrNull(std::string_view column) const;
  std::string requiredText(std::string_view column) const;
  std::optional<std::int64_t> integerOrNull(std::string_view column) const;
  std::string displayText(std::string_view column) const;
  std::optional<std::string> textForm(std::string_view column) const;
  std::optional<std::int64_t> wholeNumber(std::string_view column) const;
  // The value under "job_Id", or under "job_id" when the first is null.
  const sqlite::Value& jobKey() const;
};

// The text form of a value: digits for an integer, the shortest exact form for a real ("3.0" for a
// whole one), the text itself; nullopt for null.
std::optional<std::string> textFormOf(const sqlite::Value& v);

// An epoch count: null gives 0, integers stay, reals are truncated, anything else is parsed as an
// integer from its text form (0 when that fails).
std::int64_t readEpochMs(const sqlite::Value& v);

// Whole-number parse of a trimmed text; nullopt when it is not exactly an integer.
std::optional<std::int64_t> parseInteger(std::string_view text);

}  // namespace app
