#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/server/core/db.h"

namespace backend::rest {

struct Column {
  std::string name;
  std::string type;     // format_type(), e.g. "integer", "timestamp with time zone"
  char category = 'U';  // pg_type.typcategory: 'S' string, 'N' numeric, 'A' array, ...
  bool nullable = true;
  bool hasDefault = false;
};

struct ForeignKey {
  std::string name;
  std::string schema, table;  // the referencing table
  std::vector<std::string> columns;
  std::string refSchema, refTable;
  std::vector<std::string> refColumns;
};

struct Table {
  std::string schema, name;
  std::vector<Column> columns;
  std::vector<std::string> primaryKey;
  std::vector<std::vector<std::string>> uniqueKeys;  // primary key included
  const Column* column(const std::string& name) const;
  bool isUnique(const std::vector<std::string>& cols) const;  // as a set
};

struct FunctionArg {
  std::string name;
  std::string type;
  bool hasDefault = false;
};

struct Function {
  std::string schema, name;
  std::vector<FunctionArg> args;  // input arguments, in order
  std::string returnType;
  bool returnsSet = false;
  bool returnsVoid = false;
  // Rows with columns (a table type or OUT/TABLE columns); else a scalar.
  bool returnsRows = false;
  std::string returnTable;  // "schema.name" when it returns a table's row type
  std::vector<Column> returnColumns;
};

// What the REST dialect knows of the exposed schemas: learned from the database at start and on
// each reload, never from a request.
struct Catalog {
  std::vector<std::string> schemas;
  std::map<std::string, Table> tables;  // key "schema.name"
  std::vector<ForeignKey> foreignKeys;
  std::multimap<std::string, Function> functions;  // key "schema.name"

  const Table* table(const std::string& schema, const std::string& name) const;
  static Catalog load(Db& db, const std::vector<std::string>& schemas);
};

// The catalog in use; replaced whole on reload, so a request keeps the one it started with.
std::shared_ptr<const Catalog> currentCatalog();
void setCurrentCatalog(std::shared_ptr<const Catalog> catalog);

}  // namespace backend::rest
