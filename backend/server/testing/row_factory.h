#pragma once

#include <map>
#include <string>

#include "backend/server/core/db.h"
#include "backend/server/rest/catalog.h"
#include "base/json.h"

namespace backend::testing {

// Makes valid rows for any table from the catalog: required columns get a value of their type,
// foreign keys get a referenced row (made the same way, in the same organization), and a value
// refused by a check constraint is replaced by one the constraint names.
class RowFactory {
 public:
  using Values = std::map<std::string, std::string>;
  explicit RowFactory(Db& db, std::vector<std::string> schemas = {"public", "auth"});

  // Values for a new row of the table (referenced rows are inserted as the connection's user).
  Values prepare(const std::string& schema, const std::string& table, Values fixed);
  // Inserts the values and returns the new row as JSON. Throws PgError.
  base::Json insertValues(const std::string& schema, const std::string& table,
                          const Values& values);
  // prepare + insert, retrying with values a violated check constraint names.
  base::Json insert(const std::string& schema, const std::string& table, Values fixed);
  const rest::Catalog& catalog() const { return catalog_; }

 private:
  std::string sampleValue(const rest::Column& column);
  std::string valueFor(const std::string& schema, const std::string& table,
                       const std::string& column, const Values& values);
  Db& db_;
  rest::Catalog catalog_;
  int depth_ = 0;
};

}  // namespace backend::testing
