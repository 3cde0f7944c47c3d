// Catalog sources as the settings view gives them, the address rules and the texts of a sync's
// and a test's answers.
#include "app/show/show_catalog_source_records.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

// Covers what fromRow does with gaps, with values of odd types and with rows it must refuse.
TEST(ShowCatalogSource, RowsWithMissingValuesTakeTheDefaults) {
  // The row mixes three kinds of gap: absent keys, a null provider, and a field_map that is text
  // where an object is expected. Only the last has a value at all, and it must be ignored without
  // an exception.
  const auto s = ShowCatalogSource::fromRow(
      {{"id", "s1"}, {"field_map", "sku=Part"}, {"markup_percent", 12}, {"provider", nullptr}});
  EXPECT_EQ(s.name, "Source");
  EXPECT_EQ(s.provider, "generic_rest");
  // The label follows from the default provider, so this also checks that the default is a
  // provider the label table knows.
  EXPECT_EQ(s.providerLabel(), "REST endpoint");
  EXPECT_EQ(s.authType, "api_key");
  EXPECT_TRUE(s.fieldMap.empty());
  EXPECT_EQ(s.markupPercent, 12.0);
  EXPECT_EQ(s.syncHourUtc, 7);
  EXPECT_TRUE(s.syncEnabled);
  EXPECT_EQ(s.fullSyncFrequency, "daily");
  EXPECT_EQ(s.changesSyncFrequency, "hourly");
  EXPECT_EQ(s.missingItemPolicy, "unpublish");
  EXPECT_FALSE(s.hasApiKey || s.hasPassword || s.hasBearerToken || s.autoPublish);
  EXPECT_FALSE(s.isFailing());
  EXPECT_FALSE(s.lastFullSyncAt);

  // This row sets values that differ from the defaults, so a key misread in fromRow would show up
  // as a default in the checks below.
  const auto full = ShowCatalogSource::fromRow({{"id", "s2"},
                                                {"provider", "oddity"},
                                                {"has_api_key", true},
                                                {"field_map", {{"sku", "PartNum"}}},
                                                {"sync_hour_utc", 22.9},
                                                {"last_full_sync_at", "2026-12-19T07:00:00Z"},
                                                {"last_status", "failed"},
                                                {"last_item_count", 41.7}});
  EXPECT_EQ(full.providerLabel(), "oddity");
  EXPECT_TRUE(full.hasApiKey);
  EXPECT_EQ(full.fieldMap, (std::map<std::string, std::string>{{"sku", "PartNum"}}));
  // Whole numbers drop their fraction instead of rounding: 22.9 becomes 22 here, and 41.7 becomes
  // 41 for the item count.
  EXPECT_EQ(full.syncHourUtc, 22);
  EXPECT_EQ(full.lastFullSyncAt, base::DateTime::utc(2026, 12, 19, 7));
  EXPECT_TRUE(full.isFailing());
  EXPECT_EQ(full.lastItemCount, 41);
  EXPECT_FALSE(
      ShowCatalogSource::fromRow({{"id", "x"}, {"last_full_sync_at", "soon"}}).lastFullSyncAt);

  // The rows stand for a missing id, an id that is a number, and a good id beside a name of the
  // wrong type. The last shows that defaults do not hide a type error.
  for (const Json& row : {Json::object(), Json{{"id", 5}}, Json{{"id", "x"}, {"name", 3}}})
    EXPECT_THROW(ShowCatalogSource::fromRow(row), base::JsonTypeError) << row.dump();
}

// Each case gives the two addresses, the provider and the one message expected. Cases with two
// problems pin the order of the checks, as with "csv_url", where a good write URL does not make up
// for the missing read URL.
TEST(ShowCatalogSource, AddressRules) {
  struct Case {
    std::string base, provider, write;
    std::optional<std::string> error;
  } cases[] = {
      {"http://erp.example", "epicor", "", "Base URL must start with https://"},
      {"http://db.example", "website_db", "", "Read URL must start with https://"},
      {"HTTPS://erp.example", "generic_rest", "", "Base URL must start with https://"},
      {"  https://erp.example  ", "epicor", "", std::nullopt},
      {"http://a", "epicor", "http://b", "Base URL must start with https://"},
      {"https://a", "csv_url", "ftp://b", "Write URL must start with https://"},
      {"", "manual", "http://b", "Write URL must start with https://"},
      {"", "website_db", "", std::nullopt},
      {" ", "manual", "", std::nullopt},
      {"", "epicor", "", "A URL is needed to read the catalog."},
      {"", "generic_rest", "", "A URL is needed to read the catalog."},
      {"", "csv_url", "https://w", "A URL is needed to read the catalog."},
      {"", "something_else", "", "A URL is needed to read the catalog."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(catalogSourceUrlError(c.base, c.provider, c.write), c.error)
        << c.base << " " << c.provider << " " << c.write;
}

// Pins the exact wording users see, including that zero counts are left out, that an error hides
// the counts beside it, and that the second entry of `results` is not added to the first.
TEST(ShowCatalogSource, SyncTexts) {
  struct Case {
    Json answer;
    std::string text;
  } cases[] = {
      {Json::object(), "Nothing changed"},
      {{{"created", 0}, {"updated", 0}, {"removed", 0}}, "Nothing changed"},
      {{{"created", 2}, {"updated", 5}}, "2 added, 5 updated"},
      {{{"removed", 4}}, "4 hidden"},
      {{{"created", 3}, {"removed", 1}}, "3 added, 1 hidden"},
      {{{"results", Json::array()}}, "Nothing changed"},
      {{{"results", {{{"created", 1}}, {{"created", 9}}}}}, "1 added"},
      {{{"error", "feed answered 500"}, {"created", 3}}, "Failed: feed answered 500"},
      {{{"error", 42}}, "Failed: 42"},
      {{{"error", nullptr}, {"updated", 1}}, "1 updated"},
      {Json::array(), "Sync finished"},
      {Json("done"), "Sync finished"},
  };
  // The dumped answer in the failure message tells which row of the table went wrong.
  for (const Case& c : cases) EXPECT_EQ(showSyncSummary(c.answer), c.text) << c.answer.dump();
}

TEST(ShowSyncDryRun, ReadsTheTestAnswer) {
  const auto run = ShowSyncDryRun::fromJson({{"fetched", 12.9},
                                             {"mapped", 10},
                                             {"sample", {{{"name", "Valve"}}}},
                                             {"unmapped_warning", "2 rows without a price"}});
  EXPECT_EQ(run.fetched, 12);
  EXPECT_EQ(run.mapped, 10);
  // ASSERT ends the test when the size is wrong, so the index on the next line cannot run past the
  // end.
  ASSERT_EQ(run.sample.size(), 1u);
  EXPECT_EQ(run.sample[0]["name"], "Valve");
  EXPECT_EQ(run.unmappedWarning, "2 rows without a price");
  EXPECT_FALSE(run.error);
  // An empty `results` array gives back the enclosing object, so the optional holds a value and
  // can be dereferenced. Read as a test run, that object has zero counts and no error.
  const auto empty = ShowSyncDryRun::fromJson(*showSyncAnswerOf({{"results", Json::array()}}));
  EXPECT_EQ(empty.fetched + empty.mapped, 0);
  EXPECT_FALSE(empty.error);
  EXPECT_FALSE(showSyncAnswerOf(Json::array()));
  EXPECT_THROW(ShowSyncDryRun::fromJson({{"sample", {1}}}), base::JsonTypeError);
}

}  // namespace
}  // namespace app
