/*
 * Tests the probe and the audit from two sides. Requests full of quotes, semicolons and odd names
 * must leave probeQuery without a finding, whether they are refused or built. Hand-written
 * statements then go straight to auditSql, which shows that an empty finding means something.
 */
#include "backend/server/rest/query_probe.h"

#include <gtest/gtest.h>

#include "backend/server/rest/sql_audit.h"

namespace backend::rest {
namespace {

// Hostile and ordinary requests; the first character picks the statement kind.
TEST(QueryProbe, HostileRequestsYieldOnlyCatalogSql) {
  const char* inputs[] = {
      "\x00items?select=*,orgs(*),lines(qty)&name=eq.x&order=created_at.desc.nullslast",
      "\x00items?select=a%22b:name&name=eq.%22%3Bdrop%20table%20orgs--",
      "\x00items?select=x%22%22y:name,o%22:orgs(id)",
      "\x00items?or=(name.eq.%22a,b)%22,and(id.gt.1,not.name.like.*%27*))&tags=cs.{a}",
      "\x00items?name=in.(%22a%27),(%22,b)&doc=fts(english).cat&limit=5",
      "\x00lines?select=*,lines!lines_parent_id_fkey(*)&lines.qty=gt.1",
      "\x00items?name=like(any).{a*,%27b}&created_at=gte.2024-01-01",
      "\x01items?columns=name&on_conflict=id",
      "\x02items?name=eq.x;delete",
      "\x03items?id=not.in.(1,2)&select=name,orgs!inner(name)&orgs.name=eq.o",
      "\x04item_count?select=*",
      "\x0citems_named?select=name,orgs(name)&name=ilike.*x*&order=orgs(name).asc",
      "\x00orgs%22;--?select=*",
      "\x00items?select=name&order=name%22.desc",
      "\x00items?limit=1;select",
  };
  // An entry that starts with \x00 looks empty to strlen, so its selector byte is put back by hand
  // and the text is measured from the second character. The failure message leaves that byte out.
  for (const char* raw : inputs) {
    std::string input(raw[0] ? raw : "", raw[0] ? std::strlen(raw) : 0);
    if (!raw[0]) input = std::string(1, '\0') + (raw + 1);
    EXPECT_EQ(probeQuery(input), "") << input.substr(1);
  }
}

// The name password is not in the sample catalog and 'x' is a stray literal, so both are refused,
// while the '[]' that goes with json_agg passes.
TEST(SqlAudit, CatchesTextThatDidNotComeFromTheBuilder) {
  auto catalog = sampleCatalog();
  struct Case {
    std::string sql;
    bool ok;
  } cases[] = {
      {"SELECT t0.\"name\" AS \"name\" FROM \"public\".\"items\" t0 WHERE t0.\"id\" = $1", true},
      {"SELECT t0.\"name\" FROM \"public\".\"items\" t0 WHERE 1=1; DROP TABLE x", false},
      {"SELECT \"password\" FROM \"public\".\"items\" t0", false},
      {"SELECT 'x' FROM \"public\".\"items\" t0", false},
      {"SELECT coalesce(json_agg(_r), '[]'::json)::text FROM \"public\".\"items\" t0", true},
  };
  for (const auto& c : cases) {
    BuiltSql b;
    b.sql = c.sql;
    EXPECT_EQ(auditSql(b, catalog).empty(), c.ok) << c.sql;
  }
}

}  // namespace
}  // namespace backend::rest
