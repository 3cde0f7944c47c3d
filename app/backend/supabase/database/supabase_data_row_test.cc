/*
 * Exercises the conversion of backend columns to typed values and the comparison, hashing and
 * printing of whole rows, with no backend needed. The first tests feed single JSON values to
 * convertField and fix which inputs give a value, which give null and which throw. A sample page
 * is then read twice, in place through JobsRow and as a parsed tree, with each result turned into
 * text so that values, nulls and errors are compared in the same way. The remaining tests build
 * rows from literal column maps.
 */
#include "app/backend/supabase/database/supabase_data_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <set>
#include <typeinfo>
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

// Nothing is coerced between kinds: the text "7" is not parsed as a number and true does not count
// as 1. An error marks a value of the wrong kind; a value of the right kind that is unusable gives
// null, as the date and coordinate tests below show.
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
  // The result is in local time yet equals the UTC value on the next line, so DateTime equality
  // compares the instant and not the zone.
  EXPECT_FALSE(z->isUtc());
  EXPECT_EQ(*z, base::DateTime::utc(2026, 3, 1, 12));
  struct Case {
    const char* text;
    std::optional<base::DateTime> expected;
  };
  // Text without an offset is taken as local time, here midnight. With an offset the instant is
  // kept: 08:30 at +02:00 is 06:30 UTC. Unreadable text gives null, whereas a number in a date
  // column throws.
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
  // Each coordinate is looked up on its own: "lat" beats "latitude" (1 over 2), but a null "lat"
  // falls back to "latitude" even when the other coordinate uses its short name. The limits of 90
  // and 180 are themselves accepted. A missing, textual or out-of-range coordinate makes the whole
  // result null without throwing.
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
  // Wrapping the converted list in Json again lets one comparison cover the nested array and the
  // mix of element types.
  EXPECT_EQ(Json(*convertField<JsonList>(list)), list);
  const Json obj = {{"a", Json::array({1.5})}};
  EXPECT_EQ(Json(*convertField<JsonMap>(obj)), obj);
  EXPECT_EQ(convertField<std::string>(Json("x")), "x");
  EXPECT_EQ(convertField<bool>(Json(false)), false);
}

// Rows of kinds a page may hold, for reading through every getter.
constexpr char kPage[] = R"([
  {"id": 7, "job_id": "J-\u00e9\"7\"", "title": "Boiler\nswap \ud83d\ude00", "is_invoiced": true,
   "estimated_hours": 1.5, "client_id": 9223372036854775807, "scheduled_date": "2026-03-01T12:00:00Z",
   "status": null, "when": "14:30:05.5", "place": {"lat": 45.5, "lng": -122.6},
   "place_text": "{\"latitude\":1,\"longitude\":2}", "tags": ["a", 1, 2.5, null, {"b": []}],
   "meta": {"nested": {"deep": [true, false]}, "n": null}, "huge": 18446744073709551616,
   "unsigned": 18446744073709551615, "whole": 3.0, "half": -2.5, "far": 1e300, "zero": 0,
   "flag": false, "empty": ""},
  {"id": 8, "job_id": "J-8", "title": null, "is_invoiced": null, "estimated_hours": 2},
  {"job_id": 5, "title": 6.5, "is_invoiced": "yes", "scheduled_date": 1700000000, "id": "8"},
  {}
])";

std::string shown(const std::string& v) {
  return v;
}
std::string shown(std::int64_t v) {
  return std::to_string(v);
}
// Seventeen significant digits tell any two different finite doubles apart, so equal text means
// equal values. The longest output, such as -1.7976931348623157e+308, takes 24 characters and fits
// the buffer.
std::string shown(double v) {
  char out[40];
  std::snprintf(out, sizeof out, "%.17g", v);
  return out;
}
// A string literal passed to shown would pick this overload over the std::string one, because a
// pointer converts to bool without a user-defined conversion. Pass a std::string.
std::string shown(bool v) {
  return v ? "true" : "false";
}
std::string shown(const base::DateTime& v) {
  return v.toIso8601String();
}
std::string shown(const PostgresTime& v) {
  return v.toString();
}
std::string shown(const LatLng& v) {
  return shown(v.latitude()) + "," + shown(v.longitude());
}
std::string shown(const JsonMap& v) {
  return Json(v).dump();
}
std::string shown(const JsonList& v) {
  return Json(v).dump();
}
std::string shown(const Json& v) {
  return v.dump();
}

// A read's result as text: its value, null, or the error it threw.
template <typename T>
std::string outcome(const std::function<std::optional<T>()>& read) {
  // The read runs inside the try so that a throwing getter becomes comparable text too. Any other
  // exception type escapes and fails the test.
  try {
    auto v = read();
    // The "value " prefix keeps a stored string "null" apart from an absent value.
    return v ? "value " + shown(*v) : "null";
  } catch (const FieldTypeError& e) {
    // The message is part of the result, so both readers must agree on the wording of an error and
    // not just on its type.
    return std::string("FieldTypeError ") + e.what();
  } catch (const NullCheckError& e) {
    return std::string("NullCheckError ") + e.what();
  }
}

// The row read in place against the tree reader on the same text: getField for one type on every
// column (and one the row lacks).
template <typename T>
void expectSameReads(const JobsRow& row, const Json& tree) {
  // Seeded with a name that no row of the page has, so the absent-column path is checked for each
  // type, even on the empty last row.
  std::set<std::string> columns = {"missing"};
  for (const auto& [k, v] : tree.items()) columns.insert(k);
  for (const auto& column : columns) {
    const std::string inPlace = outcome<T>([&] { return row.getField<T>(column); });
    // The tree has no getField, so this lambda repeats its rule: an absent column is null before
    // any conversion is tried.
    const std::string old = outcome<T>([&]() -> std::optional<T> {
      if (!tree.contains(column)) return std::nullopt;
      return convertField<T>(tree[column]);
    });
    EXPECT_EQ(inPlace, old) << column << " as " << typeid(T).name();
  }
}

TEST(GetFieldTest, APageReadsThroughEveryGetterAsTheTreeReaderReadsTheSameText) {
  const supabase::Rows page = supabase::parseRows(kPage);
  const Json tree = Json::parse(kPage);
  // Asserted before the loop, which uses one index for both the page and the tree.
  ASSERT_EQ(page.size(), tree.size());
  for (std::size_t i = 0; i < page.size(); ++i) {
    SCOPED_TRACE(i);
    const JobsRow row(page[i]);
    // Compares text because 3 and 3.0 are equal as JSON values, which would hide a change of
    // number kind.
    EXPECT_EQ(row.data().dump(), tree[i].dump());
    expectSameReads<std::string>(row, tree[i]);
    expectSameReads<std::int64_t>(row, tree[i]);
    expectSameReads<double>(row, tree[i]);
    expectSameReads<bool>(row, tree[i]);
    expectSameReads<base::DateTime>(row, tree[i]);
    expectSameReads<PostgresTime>(row, tree[i]);
    expectSameReads<LatLng>(row, tree[i]);
    expectSameReads<JsonMap>(row, tree[i]);
    expectSameReads<JsonList>(row, tree[i]);
    expectSameReads<Json>(row, tree[i]);

    // Generated getters: nullable, required and defaulted, against the same rules on the tree.
    auto treeField = [&](const char* column) {
      return tree[i].contains(column) ? tree[i][column] : Json();
    };
    EXPECT_EQ(outcome<std::string>([&] { return std::optional(row.title()); }),
              outcome<std::string>([&] {
                auto v = convertField<std::string>(treeField("title"));
                // Must match the message built by requireField word for word, since outcome
                // compares it. It is reached for the second row, where title is null, and for the
                // empty row; the third row's 6.5 throws FieldTypeError earlier.
                if (!v) throw NullCheckError("null value in required column title");
                return v;
              }));
    EXPECT_EQ(outcome<std::int64_t>([&] { return std::optional(row.id()); }),
              outcome<std::int64_t>([&] {
                auto v = convertField<std::int64_t>(treeField("id"));
                if (!v) throw NullCheckError("null value in required column id");
                return v;
              }));
    // The default replaces only null or absent values. The second row gives false, but the third
    // row's "yes" is still a type error.
    EXPECT_EQ(outcome<bool>([&] { return std::optional(row.isInvoiced()); }), outcome<bool>([&] {
                return std::optional(convertField<bool>(treeField("is_invoiced")).value_or(false));
              }));
    // A nullable getter passes null on: the second row's integer 2 reads as 2.0, and the third
    // row, which lacks the column, gives null.
    EXPECT_EQ(outcome<double>([&] { return row.estimatedHours(); }),
              outcome<double>([&] { return convertField<double>(treeField("estimated_hours")); }));
    EXPECT_EQ(outcome<base::DateTime>([&] { return row.scheduledDate(); }),
              outcome<base::DateTime>(
                  [&] { return convertField<base::DateTime>(treeField("scheduled_date")); }));
  }
}

TEST(PostgresTimeTest, ParsesTimeOfDayOnTodayAndPrintsItBack) {
  auto t = convertField<PostgresTime>(Json("14:30:05.5"));
  ASSERT_TRUE(t && t->time());
  EXPECT_EQ(t->time()->hour(), 14);
  EXPECT_EQ(t->time()->minute(), 30);
  // The text holds no date, so the day comes from the current one.
  EXPECT_EQ(t->time()->day(), base::DateTime::now().day());
  EXPECT_EQ(t->toIso8601String(), "14:30:05.500");
  EXPECT_EQ(t->toString(), "14:30:05.500");

  // Text that cannot be parsed still yields an object, only without a time. Its ISO form is then
  // null, while toString gives an empty string.
  auto bad = PostgresTime::tryParse("quarter past");
  EXPECT_FALSE(bad.time());
  EXPECT_EQ(bad.toIso8601String(), std::nullopt);
  EXPECT_EQ(bad.toString(), "");
}

TEST(SupabaseDataRowTest, MissingColumnsReadNull) {
  JobsRow row(Json{{"id", 1}});
  // An absent column returns before convertField runs, so the requested type cannot cause an error
  // here.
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
  // The extra key holds null and still makes the rows unequal, although getField reads null for a
  // null column and for a missing one.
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
    // Hashes are compared only for equal rows, since unequal rows are allowed to collide.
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
  // Keys are quoted but string values are not, and each entry, the last included, ends with a
  // comma. A row without columns prints its braces on one line.
  EXPECT_EQ(ClientsRow(Json{{"id", 3}, {"name", "Ann"}}).toString(),
            "Table: clients\nRow Data: {\n  (int) \"id\": 3,\n  (String) \"name\": Ann,\n}");
  EXPECT_EQ(SupplierRow(Json::object()).toString(), "Table: supplier\nRow Data: {}");
}

}  // namespace
}  // namespace app
