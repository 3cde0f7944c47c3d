// The base of the typed backend rows: the row's columns as the backend returned them, read in place
// from the answer's parsed page, and the conversion of one column to the type a getter asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/supabase/database/postgres_time.h"
#include "app/wexloom/lat_lng.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/supabase/rows.h"

namespace app {

using JsonMap = std::map<std::string, base::Json>;
using JsonList = std::vector<base::Json>;

// A stored value of the wrong kind for the requested type (text where a number is needed...).
class FieldTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A required column that is missing or null.
class NullCheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SupabaseTableBase {
 public:
  virtual ~SupabaseTableBase() = default;
  virtual std::string tableName() const = 0;
};

// The conversion behind getField, open to tests: null for a null value, else T's rule.
template <typename T>
std::optional<T> convertField(const base::Json& value);
template <>
std::optional<std::string> convertField<std::string>(const base::Json& value);
template <>
std::optional<std::int64_t> convertField<std::int64_t>(const base::Json& value);
template <>
std::optional<double> convertField<double>(const base::Json& value);
template <>
std::optional<bool> convertField<bool>(const base::Json& value);
template <>
std::optional<base::DateTime> convertField<base::DateTime>(const base::Json& value);
template <>
std::optional<PostgresTime> convertField<PostgresTime>(const base::Json& value);
template <>
std::optional<LatLng> convertField<LatLng>(const base::Json& value);
template <>
std::optional<JsonMap> convertField<JsonMap>(const base::Json& value);
template <>
std::optional<JsonList> convertField<JsonList>(const base::Json& value);
template <>
std::optional<base::Json> convertField<base::Json>(const base::Json& value);

// The same conversions of a value read in place, with the same rules and errors.
template <typename T>
std::optional<T> convertField(const supabase::JsonView& value);
template <>
std::optional<std::string> convertField<std::string>(const supabase::JsonView& value);
template <>
std::optional<std::int64_t> convertField<std::int64_t>(const supabase::JsonView& value);
template <>
std::optional<double> convertField<double>(const supabase::JsonView& value);
template <>
std::optional<bool> convertField<bool>(const supabase::JsonView& value);
template <>
std::optional<base::DateTime> convertField<base::DateTime>(const supabase::JsonView& value);
template <>
std::optional<PostgresTime> convertField<PostgresTime>(const supabase::JsonView& value);
template <>
std::optional<LatLng> convertField<LatLng>(const supabase::JsonView& value);
template <>
std::optional<JsonMap> convertField<JsonMap>(const supabase::JsonView& value);
template <>
std::optional<JsonList> convertField<JsonList>(const supabase::JsonView& value);
template <>
std::optional<base::Json> convertField<base::Json>(const supabase::JsonView& value);

class SupabaseDataRow {
 public:
  // A column map (a JSON object); anything else is kept as an empty map.
  explicit SupabaseDataRow(const base::Json& data);
  // A row of a parsed page, shared with it; a value that is not an object has no columns.
  explicit SupabaseDataRow(supabase::Row row);
  virtual ~SupabaseDataRow() = default;
  SupabaseDataRow(const SupabaseDataRow&) = default;
  SupabaseDataRow& operator=(const SupabaseDataRow&) = default;
  // Declared, or moving a row (into a vector, out of a function) copies it.
  SupabaseDataRow(SupabaseDataRow&&) noexcept = default;
  SupabaseDataRow& operator=(SupabaseDataRow&&) noexcept = default;

  virtual std::unique_ptr<SupabaseTableBase> table() const = 0;
  std::string tableName() const { return table()->tableName(); }

  // The columns as a tree, made on each call: for callers that need one (routes, tests).
  base::Json data() const;
  const supabase::Row& row() const { return row_; }
  // The column's value in place, or nullopt when the row has no such column.
  std::optional<supabase::JsonView> column(std::string_view name) const { return row_.find(name); }

  // Null when the column is missing or null; throws FieldTypeError for a value of the wrong kind.
  template <typename T>
  std::optional<T> getField(std::string_view column) const {
    auto value = row_.find(column);
    if (!value) return std::nullopt;
    return convertField<T>(*value);
  }

  // Same keys with equal values; the table plays no part.
  bool operator==(const SupabaseDataRow& other) const;
  // Independent of the order of the entries, and equal for rows that compare equal.
  std::size_t hash() const;
  std::string toString() const;

 protected:
  template <typename T>
  static T requireField(std::optional<T> value, const char* column) {
    if (!value) throw NullCheckError(std::string("null value in required column ") + column);
    return std::move(*value);
  }

 private:
  supabase::Row row_;
};

// Hash of a JSON value that agrees with its equality (7 and 7.0 hash alike).
std::size_t hashJsonValue(const base::Json& value);

}  // namespace app
