// The table description and the live schema of the local backend agree.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/backend/supabase/database/tables/table_catalog.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

// Database types that hold each type word of the description.
const std::map<std::string, std::set<std::string>> kCompatible = {
    {"text", {"text", "uuid", "character varying"}},
    {"integer", {"bigint", "integer", "smallint"}},
    {"real", {"double precision", "numeric", "real", "bigint", "integer"}},
    {"boolean", {"boolean"}},
    {"date-time", {"timestamp with time zone", "timestamp without time zone", "date"}},
    {"map", {"jsonb", "json"}},
    {"list", {"jsonb", "json"}},
    {"any", {"jsonb", "json"}},
};

// Reads the live catalog once into two maps, then checks the described tables and columns against
// them. Without a configured backend the test is skipped and does not fail.
TEST(TableCatalogTest, EveryDescribedColumnExistsWithACompatibleType) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  // System columns have an attnum below 1 and dropped columns stay in pg_attribute, so both are
  // filtered out. The flags are cast to text, which is why they are compared with "true" below.
  const auto rows = supabase::testing::sql(
      *env,
      "select c.relname as table_name, a.attname as column_name, "
      "format_type(a.atttypid, a.atttypmod) as type, a.attnotnull::text as not_null, "
      "c.relrowsecurity::text as rls "
      "from pg_attribute a join pg_class c on c.oid = a.attrelid "
      "join pg_namespace n on n.oid = c.relnamespace "
      "where n.nspname = 'public' and c.relkind = 'r' and a.attnum > 0 and not a.attisdropped");
  std::map<std::pair<std::string, std::string>, base::Json> live;
  std::map<std::string, bool> rls;
  for (const auto& r : rows) {
    live[{r["table_name"], r["column_name"]}] = r;
    // The query returns a row per column, so the table's flag is written repeatedly with the same
    // value.
    rls[r["table_name"]] = r["rls"] == "true";
  }
  for (const char* table : kDescribedTables) {
    // This must come before rls[table], since operator[] would insert a false entry for a missing
    // table. ASSERT also ends the test here, while the EXPECT checks go on to the next table.
    ASSERT_TRUE(rls.count(table)) << table << " is not in the schema";
    EXPECT_TRUE(rls[table]) << table << " has no row-level security";
    // The organizations table is the one exception, as it is excused from having an
    // organization_id.
    EXPECT_TRUE(live.count({table, "organization_id"}) || std::string(table) == "organizations")
        << table << " is not organization-scoped";
  }
  for (const auto& c : kDescribedColumns) {
    auto it = live.find({c.table, c.column});
    if (it == live.end()) {
      ADD_FAILURE() << c.table << "." << c.column << " is not in the schema";
      // Skipping on keeps the end iterator from being dereferenced below and lets one run report
      // every missing column.
      continue;
    }
    const std::string type = it->second["type"];
    EXPECT_TRUE(kCompatible.at(c.type).count(type))
        << c.table << "." << c.column << " is " << type << ", described as " << c.type;
    // Only one direction is checked: a column described as optional may still be not null in the
    // database.
    if (c.required) {
      EXPECT_EQ(it->second["not_null"], "true")
          << c.table << "." << c.column << " is read as required but may be null";
    }
  }
}

}  // namespace
}  // namespace app
