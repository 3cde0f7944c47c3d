#include "app/backend/supabase/database/supabase_data_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "app/backend/supabase/database/tables/all_tables.h"

namespace app {
namespace {

using base::Json;

struct IntCase {
  const char* name;
  Json stored;
  std::optional<std::int64_t> expected;
};

TEST(GetFieldTest, IntegersRoundHalvesAwayFromZeroAndDropNonFinite) {
  const IntCase cases[] = {
      {"integer", 7, 7},
      {"half up", 2.5, 3},
      {"negative half", -2.5, -3},
      {"below half", 2.49, 2},
      {"infinite", std::numeric_limits<double>::infinity(), std::nullopt},
      {"nan", std::nan(""), std::nullopt},
      {"beyond 64 bits", 1e30, std::nullopt},
      {"null", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convertField<std::int64_t>(c.stored), c.expected) << c.name;
  }
}

TEST(GetFieldTest, RealsKeepIntegersAndDropNonFinite) {
  EXPECT_EQ(convertField<double>(Json(7)), 7.0);
  EXPECT_EQ(convertField<double>(Json(1.25)), 1.25);
  EXPECT_EQ(convertField<double>(Json(std::numeric_limits<double>::infinity())), std::nullopt);
  EXPECT_EQ(convertField<double>(Json(std::nan(""))), std::nullopt);
}

TEST(GetFieldTest, WrongKindsAreTypeErrors) {
  EXPECT_THROW(convertField<std::int64_t>(Json("7")), FieldTypeError);
  EXPECT_THROW(convertField<double>(Json(true)), FieldTypeError);
  EXPECT_THROW(convertField<std::string>(Json(5)), FieldTypeError);
  EXPECT_THROW(convertField<bool>(Json("true")), FieldTypeError);
  EXPECT_THROW(convertField<base::DateTime>(Json(1700000000)), FieldTypeError);
  EXPECT_THROW(convertField<LatLng>(Json("not json")), FieldTypeError);
  EXPECT_THROW(convertField<JsonMap>(Json::array()), FieldTypeError);
  EXPECT_THROW(convertField<JsonList>(Json::object()), FieldTypeError);
}

TEST(GetFieldTest, DateTimesParseIsoTextToLocalTime) {
  auto z = convertField<base::DateTime>(Json("2026-03-01T12:00:00Z"));
  ASSERT_TRUE(z);
  EXPECT_FALSE(z->isUtc());
  EXPECT_EQ(*z, base::DateTime::utc(2026, 3, 1, 12));
  struct Case {
    const char* text;
    std::optional<base::DateTime> expected;
  };
  const Case cases[] = {
      {"2026-03-01", base::DateTime::local(2026, 3, 1)},
      {"2026-03-01 08:30:00.250+02:00", base::DateTime::utc(2026, 3, 1, 6, 30, 0, 250)},
      {"not a date", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(convertField<base::DateTime>(Json(c.text)), c.expected) << c.text;
}

TEST(GetFieldTest, LatLngFromObjectsOrJsonTextWithinRange) {
  struct Case {
    const char* name;
    Json stored;
    std::optional<LatLng> expected;
  };
  const Case cases[] = {
      {"long names in text", Json(R"({"latitude":45.5,"longitude":-122.6})"), LatLng(45.5, -122.6)},
      {"short names win", Json{{"lat", 1}, {"latitude", 2}, {"lng", 3}, {"longitude", 4}},
       LatLng(1, 3)},
      {"null short name falls back", Json{{"lat", nullptr}, {"latitude", 2}, {"lng", 3}},
       LatLng(2, 3)},
      {"edges inclusive", Json{{"lat", -90}, {"lng", 180}}, LatLng(-90, 180)},
      {"latitude out of range", Json{{"lat", 91}, {"lng", 0}}, std::nullopt},
      {"longitude out of range", Json{{"lat", 0}, {"lng", -180.5}}, std::nullopt},
      {"text coordinate", Json{{"lat", "1"}, {"lng", 0}}, std::nullopt},
      {"missing longitude", Json{{"lat", 1}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(convertField<LatLng>(c.stored), c.expected) << c.name;
}

TEST(GetFieldTest, OtherTypesPassThroughUnchanged) {
  const Json list = Json::array({1, "two", Json::array({3})});
  EXPECT_EQ(Json(*convertField<JsonList>(list)), list);
  const Json obj = {{"a", Json::array({1.5})}};
  EXPECT_EQ(Json(*convertField<JsonMap>(obj)), obj);
  EXPECT_EQ(convertField<std::string>(Json("x")), "x");
  EXPECT_EQ(convertField<bool>(Json(false)), false);
}

TEST(PostgresTimeTest, ParsesTimeOfDayOnTodayAndPrintsItBack) {
  auto t = convertField<PostgresTime>(Json("14:30:05.5"));
  ASSERT_TRUE(t && t->time());
  EXPECT_EQ(t->time()->hour(), 14);
  EXPECT_EQ(t->time()->minute(), 30);
  EXPECT_EQ(t->time()->day(), base::DateTime::now().day());
  EXPECT_EQ(t->toIso8601String(), "14:30:05.500");
  EXPECT_EQ(t->toString(), "14:30:05.500");

  auto bad = PostgresTime::tryParse("quarter past");
  EXPECT_FALSE(bad.time());
  EXPECT_EQ(bad.toIso8601String(), std::nullopt);
  EXPECT_EQ(bad.toString(), "");
}

TEST(SupabaseDataRowTest, MissingColumnsReadNull) {
  JobsRow row(Json{{"id", 1}});
  EXPECT_EQ(row.getField<std::string>("nope"), std::nullopt);
  EXPECT_EQ(row.getField<std::int64_t>("id"), 1);
}

TEST(SupabaseDataRowTest, EqualityAndHashFollowTheColumnMapOnly) {
  const Json map = {{"id", 7}, {"name", "Ann"}, {"tags", Json::array({"a"})}};
  struct Case {
    const char* name;
    Json other;
    bool equal;
  };
  const Case cases[] = {
      {"same map", map, true},
      {"integer and real alike", Json{{"id", 7.0}, {"name", "Ann"}, {"tags", Json::array({"a"})}},
       true},
      {"other value", Json{{"id", 8}, {"name", "Ann"}, {"tags", Json::array({"a"})}}, false},
      {"extra key", Json{{"id", 7}, {"name", "Ann"}, {"tags", Json::array({"a"})}, {"x", nullptr}},
       false},
      {"nested value differs", Json{{"id", 7}, {"name", "Ann"}, {"tags", Json::array({"b"})}},
       false},
  };
  const ClientsRow a(map);
  for (const auto& c : cases) {
    const ClientsRow b(c.other);
    EXPECT_EQ(a == b, c.equal) << c.name;
    if (c.equal) {
      EXPECT_EQ(a.hash(), b.hash()) << c.name;
    }
  }
  // Rows of different tables with the same map are equal, so they must hash alike too.
  const PartsRow part(map);
  EXPECT_TRUE(a == part);
  EXPECT_EQ(a.hash(), part.hash());
  EXPECT_NE(a.hash(), ClientsRow(Json{{"id", 7}, {"name", "Bob"}}).hash());
}

TEST(SupabaseDataRowTest, TextFormNamesTableTypesKeysAndValues) {
  EXPECT_EQ(ClientsRow(Json{{"id", 3}, {"name", "Ann"}}).toString(),
            "Table: clients\nRow Data: {\n  (int) \"id\": 3,\n  (String) \"name\": Ann,\n}");
  EXPECT_EQ(SupplierRow(Json::object()).toString(), "Table: supplier\nRow Data: {}");
}

}  // namespace
}  // namespace app
