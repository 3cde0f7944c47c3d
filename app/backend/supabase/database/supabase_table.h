// The base of the typed backend tables: reads and writes of one table through the client in force,
// each returned row wrapped in the table's row class.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/supabase/database/supabase_data_row.h"
#include "app/backend/supabase/supa_loom.h"
#include "base/debug_log.h"
#include "base/future.h"
#include "base/json.h"
#include "platform/supabase/postgrest.h"

namespace app {

// Adds filters, ordering or ranges to a query and gives it back.
using QueryFilter = std::function<supabase::PostgrestQuery(supabase::PostgrestQuery)>;

template <typename Row>
class SupabaseTable : public SupabaseTableBase {
 public:
  virtual Row createRow(base::Json data) const = 0;

  // Every row the filter allows (subject to the server's row cap), in the backend's order.
  base::Future<std::vector<Row>> queryRows(const QueryFilter& filter,
                                           std::optional<std::int64_t> limit = std::nullopt) const {
    auto query = filter(select_());
    if (limit) query.limit(*limit);
    query.select("*");
    return wrapList(query.list());
  }

  // The first row the filter allows, or none; unlike querySingleRow, failures reach the caller.
  base::Future<std::optional<Row>> firstRow(const QueryFilter& filter) const {
    return firstOf(queryRows(filter, 1));
  }

  // Zero or one row; a failure is printed and gives the empty list.
  base::Future<std::vector<Row>> querySingleRow(const QueryFilter& filter) const {
    std::optional<supabase::PostgrestQuery> query;
    try {
      query = filter(select_());
    } catch (const std::exception& e) {
      base::debugConsole(std::string("Error querying row: ") + e.what());
      return base::Future<std::vector<Row>>::ready({});
    }
    query->limit(1).select("*");
    return wrapMaybe(query->maybeSingle());
  }

  // Inserts the column map and reads the new row back.
  base::Future<Row> insert(base::Json values) const {
    auto query = SupaLoom::client()->from(this->tableName());
    query.insert(std::move(values)).select("*").limit(1);
    return wrapOne(query.single());
  }

  // Writes the values to the rows the filter picks; rows are not read back.
  base::Future<std::vector<Row>> update(base::Json values, const QueryFilter& filter) const {
    auto query = SupaLoom::client()->from(this->tableName());
    query.update(std::move(values));
    return discard(filter(std::move(query)).execute());
  }

  // `delete` is a C++ keyword, hence the trailing underscore.
  base::Future<std::vector<Row>> delete_(const QueryFilter& filter) const {
    auto query = SupaLoom::client()->from(this->tableName());
    query.deleteRows();
    return discard(filter(std::move(query)).execute());
  }

 protected:
  supabase::PostgrestQuery select_() const {
    auto query = SupaLoom::client()->from(this->tableName());
    query.select("*");
    return query;
  }

 private:
  // The coroutines outlive temporary table objects, so they are static and hold no `this`.
  // Each row shares the page it was read from.
  static base::Future<std::vector<Row>> wrapList(base::Future<supabase::Rows> rows) {
    auto data = co_await rows;
    std::vector<Row> out;
    out.reserve(data.size());
    for (auto& row : data.rows()) out.emplace_back(std::move(row));
    co_return out;
  }

  static base::Future<std::vector<Row>> wrapMaybe(base::Future<std::optional<base::Json>> row) {
    std::vector<Row> out;
    try {
      auto data = co_await row;
      if (data) out.emplace_back(std::move(*data));
    } catch (const std::exception& e) {
      base::debugConsole(std::string("Error querying row: ") + e.what());
    }
    co_return out;
  }

  static base::Future<std::optional<Row>> firstOf(base::Future<std::vector<Row>> rows) {
    auto list = co_await rows;
    if (list.empty()) co_return std::nullopt;
    co_return std::move(list.front());
  }

  static base::Future<Row> wrapOne(base::Future<base::Json> row) { co_return Row(co_await row); }

  static base::Future<std::vector<Row>> discard(base::Future<base::Json> write) {
    co_await write;
    co_return std::vector<Row>{};
  }
};

}  // namespace app
