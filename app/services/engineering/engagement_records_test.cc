/*
 * Checks how engagement rows become records, with no backend involved: JSON literals go into
 * fromMap, displayFromMap and date, and pure helpers such as title(), copyWith and dateStr are
 * compared with fixed results. Together the cases pin the reading rules: a missing optional column
 * takes a default, while a missing key or a column of the wrong kind throws base::JsonTypeError.
 * Customer names, dates and is_done are the tolerant exceptions, where a wrong kind counts as no
 * value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/services/engineering/engagement_service.h"

namespace app {
namespace {

using base::Json;

TEST(EngagementRecordsTest, CustomerDisplayName) {
  struct Case {
    const char* name;
    Json row;
    std::string shown;
  };
  // The rows follow the fallback order: company, then the joined name parts, then the client id,
  // then a fixed word.
  const Case cases[] = {
      {"company trimmed", {{"company_name", "  Acme Works "}, {"first_name", "Ann"}}, "Acme Works"},
      {"blank company gives the person",
       {{"company_name", "  "}, {"first_name", " Ann "}, {"last_name", " Lee"}},
       "Ann Lee"},
      {"one name part", {{"first_name", nullptr}, {"last_name", "Lee"}}, "Lee"},
      {"a name that is no text is dropped", {{"first_name", 7}, {"last_name", "Lee"}}, "Lee"},
      {"client id untrimmed", {{"first_name", " "}, {"client_id", " C-1 "}}, " C-1 "},
      {"nothing at all", Json::object(), "Customer"},
  };
  // All cases share one expectation, so c.name in the message tells which of them failed.
  for (const auto& c : cases)
    EXPECT_EQ(EngagementClientRef::displayFromMap(c.row), c.shown) << c.name;
}

TEST(EngagementRecordsTest, RecordDefaultsTitleAndDates) {
  // Holds just the two keys that fromMap demands, so the values checked below are its defaults.
  const auto r = EngagementRecord::fromMap({{"id", "e1"}, {"organization_id", "o1"}});
  EXPECT_EQ(r.name, "Engagement");
  EXPECT_EQ(r.packageType, "redesign");
  EXPECT_EQ(r.gate, "intake");
  EXPECT_EQ(r.status, "active");
  EXPECT_TRUE(r.doNotStopProduction);
  EXPECT_EQ(r.title(), "Engagement");
  EXPECT_EQ(r.currentGate().id, "intake");

  const auto full = EngagementRecord::fromMap({{"id", "e2"},
                                               {"organization_id", "o1"},
                                               {"name", "Line 4"},
                                               {"machine_name", "  Cell 3  "},
                                               {"do_not_stop_production", false},
                                               {"contract_amount", 1250.5},
                                               {"start_date", "2026-03-05"},
                                               {"target_cutover", "not a date"},
                                               {"package_type", "full_rd"}});
  EXPECT_EQ(full.title(), "Cell 3");
  EXPECT_FALSE(full.doNotStopProduction);
  EXPECT_EQ(full.contractAmount, 1250.5);
  // ASSERT ends the test on an empty date, because the next line dereferences it.
  ASSERT_TRUE(full.startDate);
  EXPECT_EQ(full.startDate->day(), 5);
  // Text that can't be parsed gives no date and doesn't fail the whole record.
  EXPECT_EQ(full.targetCutover, std::nullopt);
  EXPECT_EQ(full.package().label, "Start-to-finish R&D");
  // A machine name of blanks trims to nothing, so title() falls back to name.
  EXPECT_EQ(EngagementRecord::fromMap({{"id", "e3"}, {"organization_id", "o"},
                                       {"machine_name", "   "}, {"name", "Named"}})
                .title(),
            "Named");

  EXPECT_EQ(EngagementRecord::date(Json()), std::nullopt);
  EXPECT_EQ(EngagementRecord::date(Json("2026-13-40")), std::nullopt);
  // A value that is no string is dumped to text before parsing, so this one is tried as "true".
  EXPECT_EQ(EngagementRecord::date(Json(true)), std::nullopt);
  EXPECT_TRUE(EngagementRecord::date(Json("2026-03-05T10:00:00Z")));
}

TEST(EngagementRecordsTest, RowsWithoutTheirKeysOrWithWrongKindsFail) {
  EXPECT_THROW(EngagementRecord::fromMap({{"organization_id", "o"}}), base::JsonTypeError);
  EXPECT_THROW(EngagementRecord::fromMap({{"id", "e"}}), base::JsonTypeError);
  // The amount may be left out, but text in its place is an error.
  EXPECT_THROW(EngagementRecord::fromMap({{"id", "e"}, {"organization_id", "o"},
                                          {"contract_amount", "lots"}}),
               base::JsonTypeError);
  EXPECT_THROW(EngagementBomLink::fromMap({{"id", "l"}}), base::JsonTypeError);
  // The text "7" is not converted to the number 7.
  EXPECT_THROW(EngagementBomLink::fromMap({{"id", "l"}, {"engagement_id", "e"},
                                           {"assembly_bom_id", "7"}}),
               base::JsonTypeError);
  EXPECT_THROW(EngagementDeliverable::fromMap({{"id", "d"}}), base::JsonTypeError);
  EXPECT_THROW(EngagementCutoverItem::fromMap({{"engagement_id", "e"}}), base::JsonTypeError);
}

TEST(EngagementRecordsTest, CopyWithReplacesOnlyWhatIsGiven) {
  const auto r = EngagementRecord::fromMap(
      {{"id", "e"}, {"organization_id", "o"}, {"gate", "dfm"}, {"name", "N"}});
  const auto named = r.copyWith("Acme");
  EXPECT_EQ(named.clientDisplayName, "Acme");
  EXPECT_EQ(named.gate, "dfm");
  // std::nullopt means keep, so the display name set by the earlier copy survives while gate and
  // status change.
  const auto moved = named.copyWith(std::nullopt, "proto", "complete");
  EXPECT_EQ(moved.clientDisplayName, "Acme");
  EXPECT_EQ(moved.gate, "proto");
  EXPECT_EQ(moved.status, "complete");
  EXPECT_EQ(moved.name, "N");
}

TEST(EngagementRecordsTest, LinksItemsAndBundle) {
  const auto assembly = EngagementBomLink::fromMap(
      {{"id", "l1"}, {"engagement_id", "e"}, {"assembly_bom_id", 12}, {"title", "  "}});
  EXPECT_EQ(assembly.role, "assembly");
  EXPECT_TRUE(assembly.isAssembly());
  // The blank title is ignored and the BOM number is shown instead.
  EXPECT_EQ(assembly.displayTitle(), "Assembly BOM 12");
  const auto imported = EngagementBomLink::fromMap(
      {{"id", "l2"}, {"engagement_id", "e"}, {"role", "qbom"}, {"bom_record_id", 4}});
  EXPECT_EQ(imported.displayTitle(), "Imported BOM 4");
  EXPECT_EQ(EngagementBomLink::fromMap({{"id", "l3"},
                                        {"engagement_id", "e"},
                                        {"bom_record_id", 4},
                                        {"title", " Frame eBOM "}})
                .displayTitle(),
            "Frame eBOM");

  EXPECT_EQ(EngagementDeliverable::fromMap({{"id", "d"}, {"engagement_id", "e"}}).status, "draft");
  // The string "true" is no JSON boolean, so the item stays open and nothing throws.
  EXPECT_FALSE(
      EngagementCutoverItem::fromMap({{"id", "c"}, {"engagement_id", "e"}, {"is_done", "true"}})
          .isDone);

  EngagementBundle bundle;
  bundle.record = EngagementRecord::fromMap({{"id", "e"}, {"organization_id", "o"}});
  bundle.boms = {imported, assembly};
  bundle.cutover = {
      EngagementCutoverItem::fromMap({{"id", "a"}, {"engagement_id", "e"}, {"is_done", true}}),
      EngagementCutoverItem::fromMap({{"id", "b"}, {"engagement_id", "e"}}),
  };
  EXPECT_EQ(bundle.attachedRoles(), (std::vector<std::string>{"qbom", "assembly"}));
  // The record has no package_type and so counts as "redesign"; with qbom and assembly attached,
  // ebom is the role left over.
  EXPECT_EQ(bundle.missingBoms(), std::vector<std::string>{"ebom"});
  // Item a is done and item b has no is_done, which counts as open, hence 1.
  EXPECT_EQ(bundle.openCutover(), 1);
}

TEST(EngagementRecordsTest, DateStrIsTheLocalDay) {
  EXPECT_EQ(EngagementService::dateStr(base::DateTime::local(2026, 3, 5, 23, 59)), "2026-03-05");
  // Month and day are padded to two digits, the year is not.
  EXPECT_EQ(EngagementService::dateStr(base::DateTime::local(987, 12, 1)), "987-12-01");
}

}  // namespace
}  // namespace app
