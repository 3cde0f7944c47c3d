/*
 * Reads the tables, columns, keys and functions of the chosen schemas from the Postgres system
 * catalogs into one Catalog, and keeps the process's current one behind a mutex. The load order
 * matters: column rows create the tables, constraints then attach to them, and functions last look
 * up the table whose rows they return. Entries are keyed by schema and name joined with a dot.
 * Replacing the current catalog swaps a shared pointer, so a reader holding the old one can finish
 * with it.
 */
#include "backend/server/rest/catalog.h"

#include <algorithm>
#include <mutex>

namespace backend::rest {
namespace {

// Writes a Postgres array literal in which each item is quoted and its quotes and backslashes
// escaped, so a comma or brace in a name cannot split it. Items a and b,c give {"a","b,c"}, and an
// empty list gives {}.
std::string arrayParam(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// An element that is not a string becomes an empty name instead of being skipped, so later names
// keep their positions.
std::vector<std::string> names(const base::Json& j) {
  std::vector<std::string> out;
  if (j.is_array())
    for (const auto& v : j) out.push_back(v.is_string() ? v.get<std::string>() : "");
  return out;
}

std::mutex& catalogMutex() {
  static std::mutex m;
  return m;
}
// The slot starts with an empty catalog, so a caller asking before the first load gets one without
// tables, not a null pointer.
std::shared_ptr<const Catalog>& catalogSlot() {
  static std::shared_ptr<const Catalog> c = std::make_shared<Catalog>();
  return c;
}

}  // namespace

const Column* Table::column(const std::string& n) const {
  for (const auto& c : columns)
    if (c.name == n) return &c;
  return nullptr;
}

// The columns must match a whole key in any order: (b, a) matches a key on (a, b), but (a, b, c)
// does not. Each key is copied before sorting, so the stored column order survives.
bool Table::isUnique(const std::vector<std::string>& cols) const {
  auto sorted = cols;
  std::sort(sorted.begin(), sorted.end());
  for (auto key : uniqueKeys) {
    std::sort(key.begin(), key.end());
    if (key == sorted) return true;
  }
  return false;
}

// The result points into this catalog, so the caller must keep the catalog alive while using it.
const Table* Catalog::table(const std::string& schema, const std::string& name) const {
  auto it = tables.find(schema + "." + name);
  return it == tables.end() ? nullptr : &it->second;
}

Catalog Catalog::load(Db& db, const std::vector<std::string>& schemas) {
  Catalog cat;
  cat.schemas = schemas;
  const std::string s = arrayParam(schemas);

  // Positive attnum leaves out system columns, and dropped columns must be filtered because
  // Postgres keeps their rows. Ordering by attnum stores columns in table order. A relation
  // without columns yields no row and so gets no entry.
  auto cols = db.exec(R"(
    select n.nspname, c.relname, a.attname, format_type(a.atttypid, a.atttypmod), t.typcategory,
           not a.attnotnull, a.atthasdef or a.attidentity <> '' or a.attgenerated <> ''
    from pg_class c
    join pg_namespace n on n.oid = c.relnamespace
    join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
    join pg_type t on t.oid = a.atttypid
    where n.nspname = any($1::text[]) and c.relkind in ('r', 'v', 'm', 'p', 'f')
    order by n.nspname, c.relname, a.attnum)",
                      {s});
  for (int r = 0; r < cols.rows(); ++r) {
    std::string key = std::string(cols.text(r, 0)) + "." + std::string(cols.text(r, 1));
    Table& t = cat.tables[key];
    t.schema = cols.text(r, 0);
    t.name = cols.text(r, 1);
    Column c;
    c.name = cols.text(r, 2);
    c.type = cols.text(r, 3);
    c.category = cols.text(r, 4).empty() ? 'U' : cols.text(r, 4)[0];
    c.nullable = cols.text(r, 5) == "t";
    c.hasDefault = cols.text(r, 6) == "t";
    t.columns.push_back(std::move(c));
  }

  // Unnesting with ordinality keeps the key's own column order, so the nth column of a composite
  // foreign key lines up with the nth referenced one. The left joins keep primary and unique keys,
  // which reference no table.
  auto keys = db.exec(R"(
    select n.nspname, c.relname, con.conname, con.contype,
           to_json(array(select a.attname from unnest(con.conkey) with ordinality k(num, ord)
                         join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.num
                         order by k.ord)),
           rn.nspname, rc.relname,
           to_json(array(select a.attname from unnest(con.confkey) with ordinality k(num, ord)
                         join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.num
                         order by k.ord))
    from pg_constraint con
    join pg_class c on c.oid = con.conrelid
    join pg_namespace n on n.oid = c.relnamespace
    left join pg_class rc on rc.oid = con.confrelid
    left join pg_namespace rn on rn.oid = rc.relnamespace
    where con.contype in ('p', 'u', 'f') and n.nspname = any($1::text[])
    order by n.nspname, c.relname, con.conname)",
                      {s});
  for (int r = 0; r < keys.rows(); ++r) {
    std::string key = std::string(keys.text(r, 0)) + "." + std::string(keys.text(r, 1));
    auto it = cat.tables.find(key);
    // Using find here avoids creating a table entry that has no columns.
    if (it == cat.tables.end()) continue;
    auto columns = names(base::Json::parse(keys.text(r, 4)));
    char type = keys.text(r, 3)[0];
    if (type == 'p') it->second.primaryKey = columns;
    // A primary key is also listed as a unique key, so isUnique needs to look in just one place.
    if (type == 'p' || type == 'u') it->second.uniqueKeys.push_back(columns);
    if (type == 'f') {
      ForeignKey fk;
      fk.name = keys.text(r, 2);
      fk.schema = it->second.schema;
      fk.table = it->second.name;
      fk.columns = std::move(columns);
      fk.refSchema = keys.text(r, 5);
      fk.refTable = keys.text(r, 6);
      fk.refColumns = names(base::Json::parse(keys.text(r, 7)));
      // Only relationships inside the exposed schemas can be embedded.
      if (cat.tables.count(fk.refSchema + "." + fk.refTable))
        cat.foreignKeys.push_back(std::move(fk));
    }
  }

  // When all arguments are plain inputs, proallargtypes and proargmodes are null; the types then
  // come from proargtypes, which counts from zero, hence i - 1, and the mode falls back to 'i'.
  auto fns = db.exec(R"(
    select n.nspname, p.proname, p.proretset, format_type(p.prorettype, null), rt.typtype,
           coalesce(rn.nspname || '.' || rc.relname, ''), p.pronargdefaults,
           coalesce((select json_agg(json_build_object(
                        'name', coalesce(p.proargnames[i], ''),
                        'type', format_type(coalesce(p.proallargtypes[i], p.proargtypes[i - 1]), null),
                        'mode', coalesce(p.proargmodes[i], 'i')) order by i)
                     from generate_series(1, coalesce(array_length(p.proallargtypes, 1),
                                                      p.pronargs)) i), '[]')
    from pg_proc p
    join pg_namespace n on n.oid = p.pronamespace
    join pg_type rt on rt.oid = p.prorettype
    left join pg_class rc on rc.oid = rt.typrelid
    left join pg_namespace rn on rn.oid = rc.relnamespace
    where n.nspname = any($1::text[]) and p.prokind = 'f'
    order by n.nspname, p.proname)",
                     {s});
  for (int r = 0; r < fns.rows(); ++r) {
    Function f;
    f.schema = fns.text(r, 0);
    f.name = fns.text(r, 1);
    f.returnsSet = fns.text(r, 2) == "t";
    f.returnType = fns.text(r, 3);
    f.returnsVoid = f.returnType == "void";
    std::string returnTable(fns.text(r, 5));
    int defaults = std::atoi(std::string(fns.text(r, 6)).c_str());
    auto args = base::Json::parse(fns.text(r, 7));
    for (const auto& a : args) {
      std::string mode = a["mode"];
      Column col{a["name"], a["type"], 'U', true, false};
      // Modes o and t are outputs, i and v inputs, and b is both, so an inout argument lands in
      // both lists.
      if (mode == "o" || mode == "t" || mode == "b") f.returnColumns.push_back(col);
      if (mode == "i" || mode == "b" || mode == "v") f.args.push_back({col.name, col.type, false});
    }
    // Postgres allows defaults only on trailing input arguments, so the count is handed out from
    // the end. With three arguments and two defaults, the last two are marked.
    for (int i = static_cast<int>(f.args.size()) - 1; i >= 0 && defaults > 0; --i, --defaults)
      f.args[static_cast<size_t>(i)].hasDefault = true;
    if (!returnTable.empty()) {
      if (auto it = cat.tables.find(returnTable); it != cat.tables.end()) {
        f.returnTable = returnTable;
        // The table's own columns replace any gathered from the arguments.
        f.returnColumns = it->second.columns;
      }
    }
    // A set of plain scalars has no columns and so does not count as rows. A single out argument
    // outside a set does not either, while several make the return type record and do.
    f.returnsRows = !f.returnColumns.empty() &&
                    (f.returnsSet || !f.returnTable.empty() || f.returnType == "record");
    cat.functions.emplace(f.schema + "." + f.name, std::move(f));
  }
  return cat;
}

std::shared_ptr<const Catalog> currentCatalog() {
  // The lock covers only copying the pointer; the catalog is const and is read without it.
  std::lock_guard lock(catalogMutex());
  return catalogSlot();
}

void setCurrentCatalog(std::shared_ptr<const Catalog> catalog) {
  std::lock_guard lock(catalogMutex());
  catalogSlot() = std::move(catalog);
}

}  // namespace backend::rest
