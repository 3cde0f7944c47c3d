/*
 * Runs one byte string as a request against a fixed in-memory catalog and reports what the SQL
 * audit objects to. probeQuery cuts the input into a selector byte, a target and a query string,
 * parses the query, lets SqlBuilder build one statement and gives it to auditSql with the same
 * catalog. The selector byte also sets paging and write options, so one input fully determines one
 * request. A ParseError or HttpError counts as a refusal and yields the same empty string as an
 * audit without findings.
 */
#include "backend/server/rest/query_probe.h"

#include "backend/server/core/http.h"
#include "backend/server/rest/sql_audit.h"
#include "backend/server/rest/sql_builder.h"

namespace backend::rest {

Catalog sampleCatalog() {
  Catalog c;
  c.schemas = {"public"};
  // Gives each table the primary and unique key "id", so a table added here needs an id column.
  auto table = [&](const std::string& name, std::vector<Column> cols) {
    Table t;
    t.schema = "public";
    t.name = name;
    t.columns = std::move(cols);
    t.primaryKey = {"id"};
    t.uniqueKeys = {{"id"}};
    c.tables["public." + name] = t;
  };
  table("orgs", {{"id", "uuid", 'U', false, true}, {"name", "text", 'S', false, false}});
  table("items", {{"id", "bigint", 'N', false, true},
                  {"org_id", "uuid", 'U', true, false},
                  {"name", "text", 'S', false, false},
                  {"tags", "text[]", 'A', false, true},
                  {"doc", "tsvector", 'U', true, false},
                  {"created_at", "timestamp with time zone", 'D', false, true}});
  table("lines", {{"id", "bigint", 'N', false, true},
                  {"item_id", "bigint", 'N', false, false},
                  {"parent_id", "bigint", 'N', true, false},
                  {"qty", "integer", 'N', false, false}});
  // lines refers both to items and to itself, which lets requests embed a table in its own rows
  // through a named key.
  c.foreignKeys = {
      {"items_org_id_fkey", "public", "items", {"org_id"}, "public", "orgs", {"id"}},
      {"lines_item_id_fkey", "public", "lines", {"item_id"}, "public", "items", {"id"}},
      {"lines_parent_id_fkey", "public", "lines", {"parent_id"}, "public", "lines", {"id"}}};
  Function f;
  f.schema = "public";
  f.name = "item_count";
  f.args = {{"min_qty", "integer", true}};
  f.returnType = "integer";
  c.functions.emplace("public.item_count", f);
  Function g;
  g.schema = "public";
  g.name = "items_named";
  g.args = {{"pattern", "text", false}};
  g.returnType = "items";
  g.returnsSet = g.returnsRows = true;
  g.returnTable = "public.items";
  // Must run after the items table is registered: operator[] would otherwise insert an empty table
  // under that key.
  g.returnColumns = c.tables["public.items"].columns;
  c.functions.emplace("public.items_named", g);
  return c;
}

std::string probeQuery(const std::string& input) {
  static const Catalog catalog = sampleCatalog();
  if (input.empty()) return "";
  char op = input[0];
  std::string rest = input.substr(1);
  auto q = rest.find('?');
  std::string target = q == std::string::npos ? rest : rest.substr(0, q);
  std::string query = q == std::string::npos ? "" : rest.substr(q + 1);
  static const char* tables[] = {"items", "orgs", "lines"};
  // With no target the selector byte picks one: byte 4 gives 4 % 3 = 1, orgs.
  if (target.empty()) target = tables[static_cast<unsigned char>(op) % 3];
  // No sample table has both keys: name is in items and orgs, qty in lines.
  base::Json body = {{"name", "x"}, {"qty", 1}};
  try {
    Query parsed = parseQuery(parseQueryString(query));
    SqlBuilder builder(catalog, "public");
    Paging paging{static_cast<long long>(op % 7), op % 3, (op & 1) != 0};
    WriteOptions w{(op & 2) != 0,
                   static_cast<WriteOptions::Resolution>(static_cast<unsigned char>(op) % 3),
                   false};
    BuiltSql built;
    // The cast keeps the remainder within 0 to 4 for bytes above 127 too, where char is signed.
    switch (static_cast<unsigned char>(op) % 5) {
      case 0:
        built = builder.read(target, parsed, paging);
        break;
      case 1:
        built = builder.insert(target, parsed, body, w);
        break;
      case 2:
        built = builder.update(target, parsed, body, w);
        break;
      case 3:
        built = builder.remove(target, parsed, w);
        break;
      default: {
        base::Json args = {{"min_qty", 1}, {"pattern", "a"}};
        // Each procedure takes one argument, so one is dropped. Byte 4 has bit 8 clear and keeps
        // min_qty for item_count; byte 9 has it set and keeps pattern for items_named.
        if (op & 8)
          args.erase("min_qty");
        else
          args.erase("pattern");
        built = builder.rpc(target, args, parsed, paging).sql;
      }
    }
    return auditSql(built, catalog);
  } catch (const ParseError&) {
  } catch (const HttpError&) {
  }
  return "";
}

}  // namespace backend::rest
