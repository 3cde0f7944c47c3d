// JSON written from text rows against PostgreSQL's own JSON of the same values.
#include "backend/server/rest/json_rows.h"

#include <gtest/gtest.h>

#include "backend/server/testing/test_backend.h"

namespace backend::rest {
namespace {

// The first three rows show a modifier cut out wherever it stands: "timestamp(3) with time zone"
// is looked up as "timestamp with time zone". "integer[]" keeps its brackets and so matches no
// entry, and "numeric(10" is refused because its parenthesis never closes.
TEST(JsonRowsTypes, TypeNamesWithModifiers) {
  struct Case {
    const char* type;
    bool asText;
  } cases[] = {{"numeric(10,2)", true},
               {"timestamp(3) with time zone", true},
               {"character varying(20)", true},
               {"character(1)", true},
               {"integer[]", false},
               {"time without time zone", false},
               {"interval", false},
               {"public.mood", false},
               {"numeric(10", false}};
  for (const auto& c : cases) EXPECT_EQ(selectsAsText(c.type), c.asText) << c.type;
}

// Compares the two writers over one database. Each test gets its own Db; when SetUp skips, the
// test body does not run, so ours() and theirs() use db_ without checking it.
class JsonRows : public ::testing::Test {
 protected:
  void SetUp() override {
    auto e = testing::BackendEnv::fromEnvironment();
    if (!e) GTEST_SKIP() << "no local backend (run through scripts/test)";
    db_ = std::make_unique<Db>(e->databaseUrl);
  }
  // `expr` selected the way a plain read selects a column of its type.
  std::string ours(const std::string& expr) {
    // The NULL modifier makes format_type() return the bare name, so "123.4500::numeric(10,4)" is
    // looked up here as "numeric"; names with modifiers are covered by the test above.
    std::string type = db_->exec("SELECT format_type(pg_typeof(" + expr + ")::oid, NULL)")
                           .value(0, 0)
                           .value_or("");
    // to_json() returns type json, which the writer copies unchanged, so arrays, intervals and
    // points pass through this test too.
    std::string column = selectsAsText(type) ? expr : "to_json(" + expr + ")";
    // The alias "v" and the single object must match what theirs() selects, because the two
    // results are compared as plain text.
    auto json = rowsToJson(db_->exec("SELECT " + column + " AS v"), true);
    return json.value_or("(unknown type " + type + ")");
  }
  // row_to_json() of a row is an object even when its column is NULL, so the value can be
  // dereferenced.
  std::string theirs(const std::string& expr) {
    return *db_->exec("SELECT row_to_json(x)::text FROM (SELECT " + expr + " AS v) x").value(0, 0);
  }
  std::unique_ptr<Db> db_;
};

// The texts are compared byte for byte and not parsed, so the spacing inside a json value, "2.50"
// keeping its zero and the choice of escapes all count.
TEST_F(JsonRows, EveryValueAsPostgresWritesIt) {
  const char* values[] = {"true",
                          "false",
                          "1::smallint",
                          "(-2147483648)::integer",
                          "9007199254740993::bigint",
                          "1.5::real",
                          "'NaN'::real",
                          "'Infinity'::double precision",
                          "'-Infinity'::float8",
                          "1e30::float8",
                          "1e-7::float8",
                          "'-0'::float8",
                          "123.4500::numeric(10,4)",
                          "'NaN'::numeric",
                          R"('{"b" : [1, 2.50,  "x"]}'::json)",
                          R"('{"b": 1, "a": [null, "x"]}'::jsonb)",
                          R"(E'a"b\\c\n\t\x01\x1f é ☃'::text)",
                          "''::text",
                          // Long values have their room counted byte by byte.
                          R"(repeat(E'q"\\\n\x01\x1f', 2000))",
                          "repeat('x', 5000)",
                          R"(repeat(E'\x02', 6000)::varchar)",
                          "'ab'::character(4)",
                          "'xy'::varchar(5)",
                          "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid",
                          R"('\x00ff'::bytea)",
                          "'nm'::name",
                          "'2026-01-02'::date",
                          "'0044-03-15 BC'::date",
                          "'infinity'::date",
                          "'2026-01-02 03:04:05.678'::timestamp",
                          "'2026-01-02 03:04:05'::timestamp(0)",
                          "'-infinity'::timestamp",
                          "'0044-03-15 12:00 BC'::timestamp",
                          "'2026-07-02 03:04:05.678901+00'::timestamptz",
                          "'1800-01-01 00:00+00'::timestamptz",
                          "'infinity'::timestamptz",
                          "'0044-03-15 12:00+00 BC'::timestamptz",
                          "'12026-01-01 00:00+00'::timestamptz",
                          "ARRAY[1, 2]",
                          "ARRAY['a', NULL]",
                          "'12:30'::time",
                          "'1 day 02:00'::interval",
                          "ROW(1, 'a'::text)",
                          "'(1,2)'::point",
                          "NULL::integer",
                          "NULL::jsonb",
                          "NULL::text",
                          "NULL::timestamptz"};
  // Offsets of whole hours, of minutes, and of seconds (local mean time before 1900).
  for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns", "Europe/Amsterdam"}) {
    // The zone is a session setting, so the queries below must run on the session that set it. It
    // decides the offset PostgreSQL prints: "+00" is three characters and gains ":00", while
    // "+05:30" already has minutes and stays.
    db_->exec(std::string("SET TIME ZONE '") + zone + "'");
    for (const char* v : values) {
      SCOPED_TRACE(std::string(v) + " in " + zone);
      EXPECT_EQ(ours(v), theirs(v));
    }
  }
}

// Covers what one value cannot: commas between rows and columns, a quote inside a column name, two
// columns with the same name, and a result without rows.
TEST_F(JsonRows, RowsAsAnArrayOfObjects) {
  for (const char* query :
       {"SELECT g AS id, 'n' || g AS \"na\"\"me\", g % 2 = 0 AS even, NULL::json AS j "
        "FROM generate_series(1, 3) g",
        "SELECT 1 AS a, 2 AS a", "SELECT 1 AS a WHERE false"}) {
    // The PgResult is gone after this statement; rowsToJson returns a string of its own, so
    // nothing points into it.
    auto json = rowsToJson(db_->exec(query));
    ASSERT_TRUE(json) << query;
    auto expected =
        db_->exec(std::string("SELECT coalesce(json_agg(x), '[]')::text FROM (") + query + ") x");
    // json_agg() puts its own white space between elements, so here the parsed values are
    // compared. Its NULL for no rows is turned into '[]' by the coalesce.
    EXPECT_EQ(base::Json::parse(*json), base::Json::parse(*expected.value(0, 0))) << query;
    // With firstOnly a result without rows gives an empty string, not "{}" and not nullopt, so the
    // text starts with a brace exactly when there is a row.
    EXPECT_EQ(rowsToJson(db_->exec(query), true).value_or("?").rfind('{', 0) == 0,
              db_->exec(query).rows() > 0)
        << query;
  }
  // Pins the exact text once, since the parsed comparison above would let stray white space
  // through.
  EXPECT_EQ(rowsToJson(db_->exec("SELECT 1 AS a, 'x' AS b")), R"([{"a":1,"b":"x"}])");
  // A type the writer does not know is left to the database.
  EXPECT_FALSE(rowsToJson(db_->exec("SELECT ARRAY[1] AS a")));
}

}  // namespace
}  // namespace backend::rest
