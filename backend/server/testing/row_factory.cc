#include "backend/server/testing/row_factory.h"

#include <regex>
#include <stdexcept>

#include "backend/server/testing/test_backend.h"

namespace backend::testing {

RowFactory::RowFactory(Db& db, std::vector<std::string> schemas)
    : db_(db), catalog_(rest::Catalog::load(db, schemas)) {}

std::string RowFactory::sampleValue(const rest::Column& c) {
  const std::string& t = c.type;
  if (c.category == 'A') return "{}";
  if (c.category == 'E') {
    auto r = db_.exec(
        "select e.enumlabel from pg_enum e where e.enumtypid = $1::regtype "
        "order by e.enumsortorder limit 1",
        {t});
    return r.rows() ? std::string(r.text(0, 0)) : "";
  }
  if (t == "uuid") return randomUuid();
  if (c.category == 'N') return "1";
  if (c.category == 'B') return "false";
  // The first of a month: some tables keep a month as its first day.
  if (t == "date") return "2024-01-01";
  if (t.rfind("timestamp", 0) == 0) return "2024-01-02T03:04:05Z";
  if (t.rfind("time", 0) == 0) return "03:04:05";
  if (t == "json" || t == "jsonb") return "{}";
  if (t == "inet") return "127.0.0.1";
  return uniqueId("v");
}

std::string RowFactory::valueFor(const std::string& schema, const std::string& table,
                                 const std::string& column, const Values& values) {
  for (const auto& fk : catalog_.foreignKeys) {
    if (fk.schema != schema || fk.table != table || fk.columns.size() != 1 ||
        fk.columns[0] != column)
      continue;
    Values refFixed;
    const rest::Table* rt = catalog_.table(fk.refSchema, fk.refTable);
    if (rt && rt->column("organization_id") && values.count("organization_id"))
      refFixed["organization_id"] = values.at("organization_id");
    auto ref = insert(fk.refSchema, fk.refTable, refFixed);
    const auto& v = ref[fk.refColumns[0]];
    return v.is_string() ? v.get<std::string>() : v.dump();
  }
  const rest::Column* c = catalog_.table(schema, table)->column(column);
  return c ? sampleValue(*c) : "";
}

RowFactory::Values RowFactory::prepare(const std::string& schema, const std::string& table,
                                       Values fixed) {
  const rest::Table* t = catalog_.table(schema, table);
  if (!t) throw std::runtime_error("no table " + schema + "." + table);
  if (depth_ >= 6) throw std::runtime_error("foreign keys nest too deep at " + table);
  // Back out on every way out, so that one table that cannot be made leaves the next ones alone.
  struct Nesting {
    int& depth;
    explicit Nesting(int& d) : depth(++d) {}
    ~Nesting() { --depth; }
  } nesting(depth_);
  Values values = fixed;
  // Referenced rows for required foreign keys not given.
  for (const auto& fk : catalog_.foreignKeys) {
    if (fk.schema != schema || fk.table != table) continue;
    bool needed = false, given = true;
    // A key kept within the organization, (column, organization_id), is needed only when its own
    // column is: organization_id is always given, and following every such key would walk the
    // cycles of optional references (a move and the cost layer it opened name each other).
    for (const auto& col : fk.columns) {
      const rest::Column* c = t->column(col);
      if (!values.count(col)) {
        given = false;
        if (c && !c->nullable && !c->hasDefault) needed = true;
      }
    }
    if (!needed || given) continue;
    Values refFixed;
    if (values.count("organization_id") && fk.refTable != "organizations") {
      const rest::Table* rt = catalog_.table(fk.refSchema, fk.refTable);
      if (rt && rt->column("organization_id"))
        refFixed["organization_id"] = values["organization_id"];
    }
    auto ref = insert(fk.refSchema, fk.refTable, refFixed);
    for (size_t i = 0; i < fk.columns.size(); ++i) {
      const auto& v = ref[fk.refColumns[i]];
      values[fk.columns[i]] = v.is_string() ? v.get<std::string>() : v.dump();
    }
  }
  for (const auto& c : t->columns)
    if (!c.nullable && !c.hasDefault && !values.count(c.name)) values[c.name] = sampleValue(c);
  return values;
}

base::Json RowFactory::insertValues(const std::string& schema, const std::string& table,
                                    const Values& values) {
  const rest::Table* t = catalog_.table(schema, table);
  std::string rel = quoteIdent(schema) + "." + quoteIdent(table);
  std::string cols, params;
  std::vector<Param> bound;
  for (const auto& [k, v] : values) {
    const rest::Column* c = t ? t->column(k) : nullptr;
    if (!c) throw std::runtime_error("no column " + k + " in " + table);
    bound.push_back(v);
    cols += (cols.empty() ? "" : ", ") + quoteIdent(k);
    params += (params.empty() ? "$" : ", $") + std::to_string(bound.size()) + "::" + c->type;
  }
  std::string sql = values.empty()
                        ? "insert into " + rel + " default values"
                        : "insert into " + rel + " (" + cols + ") values (" + params + ")";
  auto r = db_.exec(sql + " returning to_json(" + rel + ".*)::text", bound);
  return base::Json::parse(r.text(0, 0));
}

base::Json RowFactory::insert(const std::string& schema, const std::string& table, Values fixed) {
  Values values = prepare(schema, table, fixed);
  // Inside a transaction a failed attempt must not end it.
  bool inTransaction = PQtransactionStatus(db_.raw()) != PQTRANS_IDLE;
  for (int attempt = 0;; ++attempt) {
    if (inTransaction) db_.exec("savepoint row_factory");
    try {
      auto row = insertValues(schema, table, values);
      if (inTransaction) db_.exec("release savepoint row_factory");
      return row;
    } catch (const PgError& e) {
      if (inTransaction) {
        db_.exec("rollback to savepoint row_factory");
        db_.exec("release savepoint row_factory");
      }
      std::smatch m;
      // A column whose default gives NULL here (e.g. auth.uid() outside a request) needs a value.
      std::regex nullColumn("null value in column \"([^\"]+)\"");
      if (e.sqlstate == "23502" && attempt <= 4 && std::regex_search(e.message, m, nullColumn) &&
          !values.count(m[1].str())) {
        values[m[1].str()] = valueFor(schema, table, m[1].str(), values);
        continue;
      }
      std::regex named("check constraint \"([^\"]+)\"");
      if (e.sqlstate != "23514" || attempt > 4 || !std::regex_search(e.message, m, named)) throw;
      // Take a value the constraint lists, for the first column it names that we filled in.
      auto def = db_.exec(
          "select pg_get_constraintdef(c.oid) from pg_constraint c "
          "where c.conname = $1 and c.conrelid = $2::regclass",
          {m[1].str(), quoteIdent(schema) + "." + quoteIdent(table)});
      if (!def.rows()) throw;
      std::string text(def.text(0, 0));
      std::smatch lit;
      if (!std::regex_search(text, lit, std::regex("'([^']*)'"))) throw;
      bool changed = false;
      for (auto& [k, v] : values) {
        if (fixed.count(k) || text.find(k) == std::string::npos || v == lit[1].str()) continue;
        v = lit[1].str();
        changed = true;
        break;
      }
      if (!changed) throw;
    }
  }
}

}  // namespace backend::testing
