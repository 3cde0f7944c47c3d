// The catalog sync's schedule, feed reading, mapping and address classes, without a network.
#include "backend/server/functions/catalog_sync.h"

#include <gtest/gtest.h>

#include <array>

namespace backend::functions::catalog {
namespace {

using base::Json;
using Runs = std::vector<std::string>;

// 2026-12-28, a Monday.
constexpr std::int64_t kMonday = 1798416000;
constexpr std::int64_t kHour = 3600;

// Takes the source by value, so the shared `daily` row stays unchanged between cases; keys in
// `more` replace those already there.
Json with(Json source, const Json& more) {
  source.update(more);
  return source;
}

// Times are offsets from a Monday at 00:00 UTC, so the hour and weekday of each case can be read
// off: 27 hours is Tuesday 03:00 and 31 hours is Tuesday 07:00.
TEST(CatalogSchedule, RunsFollowFrequenciesAndTheHour) {
  // "manual" matches no changes period, so only the full run can appear in the cases built on this
  // row.
  const Json daily = {
      {"full_sync_frequency", "daily"}, {"changes_sync_frequency", "manual"}, {"sync_hour_utc", 7}};
  // Several cases sit on slot edges. With a last run at +100 s, the 15-minute slot at +899 still
  // began at 0, so nothing is due; at +900 a new slot begins and the run is due. The 6-hour case
  // is due one hour after its last run, because 06:00 opens a new slot. In the last case the hour
  // is not 7, so no full run hides the changes run.
  struct Case {
    const char* what;
    Json source;
    std::int64_t now;
    Runs runs;
  } cases[] = {
      {"daily before its hour", daily, kMonday + 6 * kHour + 1800, {}},
      {"daily at its hour", daily, kMonday + 7 * kHour + 600, {"full"}},
      {"daily after a run this hour",
       with(daily, {{"last_full_sync_at", kMonday + 7 * kHour + 60}}),
       kMonday + 7 * kHour + 1800,
       {}},
      {"daily the next day",
       with(daily, {{"last_full_sync_at", kMonday + 7 * kHour + 60}}),
       kMonday + 31 * kHour,
       {"full"}},
      {"switched off", with(daily, {{"sync_enabled", false}}), kMonday + 7 * kHour, {}},
      {"weekly on a Monday",
       {{"full_sync_frequency", "weekly"},
        {"changes_sync_frequency", "manual"},
        {"sync_hour_utc", 3}},
       kMonday + 3 * kHour,
       {"full"}},
      {"weekly on a Tuesday",
       {{"full_sync_frequency", "weekly"},
        {"changes_sync_frequency", "manual"},
        {"sync_hour_utc", 3}},
       kMonday + 27 * kHour,
       {}},
      {"hourly full",
       {{"full_sync_frequency", "hourly"}, {"last_full_sync_at", kMonday - 10}},
       kMonday + 5,
       {"full"}},
      {"quantity every 15 minutes",
       {{"full_sync_frequency", "manual"},
        {"changes_sync_frequency", "every_15m"},
        {"last_changes_sync_at", kMonday + 100}},
       kMonday + 900,
       {"changes"}},
      {"quantity within its 15 minutes",
       {{"full_sync_frequency", "manual"},
        {"changes_sync_frequency", "every_15m"},
        {"last_changes_sync_at", kMonday + 100}},
       kMonday + 899,
       {}},
      {"quantity every 6 hours",
       {{"full_sync_frequency", "manual"},
        {"changes_sync_frequency", "every_6h"},
        {"last_changes_sync_at", kMonday + 5 * kHour}},
       kMonday + 6 * kHour,
       {"changes"}},
      {"a due full run covers the quantities",
       {{"full_sync_frequency", "daily"},
        {"changes_sync_frequency", "hourly"},
        {"sync_hour_utc", 0}},
       kMonday + 60,
       {"full"}},
      {"defaults: daily at 7 and hourly quantities",
       {{"last_full_sync_at", kMonday + 7 * kHour}},
       kMonday + 8 * kHour,
       {"changes"}},
  };
  for (const Case& c : cases) EXPECT_EQ(runsDue(c.source, c.now), c.runs) << c.what;
}

TEST(CatalogFeeds, CsvAndJsonRows) {
  // Mixes CRLF and LF line ends, a blank line, a comma, doubled quotes and a line break inside
  // quotes, and a last row with one cell.
  const Json rows = parseCsv(
      "sku,name,price\r\nA-1,\"Elbow, brass\",12.50\n\nA-2,\"Say \"\"hi\"\"\nnow\",3\nA-3\n");
  // The header and the blank line are not rows, and the quoted line break does not split the
  // second one.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Json{{"sku", "A-1"}, {"name", "Elbow, brass"}, {"price", "12.50"}}));
  EXPECT_EQ(rows[1]["name"], "Say \"hi\"\nnow");
  EXPECT_EQ(rows[2], (Json{{"sku", "A-3"}}));
  EXPECT_TRUE(parseCsv("").empty());
  EXPECT_EQ(feedRows(Json::array({1})), Json::array({1}));
  EXPECT_EQ(feedRows({{"odata", 1}, {"value", {{{"PartNum", "X"}}}}})->size(), 1u);
  // A known key whose value is not an array does not count as the feed's rows.
  EXPECT_FALSE(feedRows({{"value", "x"}}));
  EXPECT_FALSE(feedRows(Json("text")));
}

TEST(CatalogFeeds, MappingUsesTheMapThenTheUsualNames) {
  // The rows are, in order: usual names only, custom names only, hidden, no name, no id, and not
  // an object.
  const Json rows = {
      {{"PartNum", "E-1"}, {"PartDescription", "Valve"}, {"UnitPrice", 10}, {"OnHandQty", 4}},
      {{"code", "C-2"}, {"label", "Hose"}, {"cost_each", "$1,250.00"}},
      {{"sku", "S-3"}, {"name", "Kit"}, {"include", false}},
      {{"sku", "S-4"}},
      {{"name", "No id"}},
      Json(5),
  };
  // Only the first row has both an id and a name under the usual names. It has no category, so the
  // default "Parts" fills it.
  const Mapped plain = mapRows(rows, Json::object(), 20, std::string("Parts"));
  ASSERT_EQ(plain.items.size(), 1u);
  EXPECT_EQ(plain.items[0]["external_id"], "E-1");
  EXPECT_EQ(plain.items[0]["name"], "Valve");
  EXPECT_EQ(plain.items[0]["price_cents"], 1200) << "the source's markup on its price";
  EXPECT_EQ(plain.items[0]["quantity"], 4.0);
  EXPECT_EQ(plain.items[0]["category"], "Parts");
  // The custom-named row, the two incomplete ones and the bare 5; the hidden row is not among
  // them.
  EXPECT_EQ(plain.unmapped, 4);

  // The map now decides. The first row still gets the id E-1 through its part number, but its name
  // is looked up only under "label", which it lacks, so it drops out. The second row now has all
  // it needs.
  const Mapped mapped = mapRows(
      rows, {{"external_id", "code"}, {"name", "label"}, {"price", "cost_each"}}, 0, std::nullopt);
  ASSERT_EQ(mapped.items.size(), 1u);
  EXPECT_EQ(mapped.items[0]["external_id"], "C-2");
  // "$1,250.00" reads as 1250, times 100 with no markup.
  EXPECT_EQ(mapped.items[0]["price_cents"], 125000);
  EXPECT_TRUE(mapped.items[0]["category"].is_null());
}

TEST(CatalogAddresses, InternalOnesAreRecognised) {
  // Builds the IPv4-mapped form that isInternalAddress expects: ten zero bytes, two of 0xff, then
  // the four address bytes.
  auto v4 = [](unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    std::array<unsigned char, 16> out{};
    out[10] = out[11] = 0xff;
    out[12] = a, out[13] = b, out[14] = c, out[15] = d;
    return out;
  };
  // Fills the leading bytes and the last one and leaves the rest zero, so v6({}, 1) is ::1 and
  // v6({}) is ::.
  auto v6 = [](std::initializer_list<unsigned char> head, unsigned char last = 0) {
    std::array<unsigned char, 16> out{};
    std::size_t i = 0;
    for (unsigned char x : head) out[i++] = x;
    out[15] = last;
    return out;
  };
  // The pairs 172.31 and 172.32, and 100.64 and 100.128, test the edges of ranges that end inside
  // a byte, where a wrong mask would show.
  struct Case {
    std::array<unsigned char, 16> address;
    bool internal;
  } cases[] = {
      {v4(127, 0, 0, 1), true},   {v4(10, 1, 2, 3), true},
      {v4(172, 16, 0, 1), true},  {v4(172, 31, 9, 9), true},
      {v4(192, 168, 1, 1), true}, {v4(169, 254, 169, 254), true},
      {v4(100, 64, 0, 1), true},  {v4(0, 0, 0, 0), true},
      {v4(224, 0, 0, 1), true},   {v4(8, 8, 8, 8), false},
      {v4(172, 32, 0, 1), false}, {v4(100, 128, 0, 1), false},
      {v6({}, 1), true},          {v6({}), true},
      {v6({0xfd, 0x12}), true},   {v6({0xfe, 0x80}), true},
      {v6({0xff, 0x02}), true},   {v6({0x26, 0x06, 0x47}), false},
  };
  for (const Case& c : cases) {
    // The function takes a reference to a plain array of 16 bytes, which a std::array does not
    // bind to, hence the copy.
    unsigned char raw[16];
    std::copy(c.address.begin(), c.address.end(), raw);
    EXPECT_EQ(isInternalAddress(raw), c.internal)
        << int(raw[0]) << "." << int(raw[12]) << "." << int(raw[13]);
  }
}

}  // namespace
}  // namespace backend::functions::catalog
