// Imported BOM records saved and promoted, and a quality record raising its inspections, against
// the local backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/services/assembly_boms/bom_promotion_service.h"
#include "app/services/assembly_boms/bom_record_service.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/quality/quality_inspection_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// "assembly" has no kind here although a record's bom_type may hold it: promotion knows it as a
// source, but it cannot be imported. Different case and a leading blank are refused as well.
TEST(BomTypeTest, KeysAreExactAndInLadderOrder) {
  const struct {
    const char* text;
    std::optional<BomType> type;
  } cases[] = {{"engineering", BomType::engineering},
               {"manufacturing", BomType::manufacturing},
               {"quality", BomType::quality},
               {"Quality", std::nullopt},
               {" quality", std::nullopt},
               {"assembly", std::nullopt},
               {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(bomTypeFromKey(c.text), c.type) << c.text;
  // The tags are read in table order, so an entry moved out of its place fails here.
  std::vector<std::string> tags;
  for (const auto& info : bomTypes()) tags.push_back(info.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"eBOM", "mBOM", "qBOM"}));
}

// Keeps the events instead of writing them.
struct RecordedEvents : AnalyticsBackend {
  std::vector<base::Json> rows;
  // The recorder names no organization or user. Events still arrive in insertEvent, as the count
  // in the first record test shows.
  std::optional<std::string> organizationId() override { return std::nullopt; }
  std::optional<std::string> userId() override { return std::nullopt; }
  // The row is kept at once and a finished future returned, so nothing is left pending when track
  // is awaited.
  base::Future<void> insertEvent(const base::Json& row) override {
    rows.push_back(row);
    return base::readyFuture();
  }
};

// Gives each test below an organization with a signed-in owner, swaps the analytics backend for a
// recorder, and offers helpers that read rows back as plain text for comparison.
class BomRecordsBackendTest : public testing::OwnerBackendTest {
 protected:
  BomRecordsBackendTest() : OwnerBackendTest({.tag = "bom-records", .organization = "Records"}) {}
  void SetUp() override {
    OwnerBackendTest::SetUp();
    // Installed after the base set-up, so the recorder is the backend in place when the test body
    // starts.
    AnalyticsService::instance().setBackend(events_);
  }
  void TearDown() override {
    // Taken out before the base class cleans up, so the service does not go on using this test's
    // recorder.
    AnalyticsService::instance().setBackend(nullptr);
    OwnerBackendTest::TearDown();
  }
  std::shared_ptr<RecordedEvents> events_ = std::make_shared<RecordedEvents>();

  // Reads the row by SQL, not through the service under test. The roles come back as JSON text,
  // which is why the tests compare them with strings such as ["quality"]; at(0) fails if there is
  // no such record.
  base::Json record(std::int64_t id) {
    return sql("select bom_type, array_to_json(roles)::text as roles, name, version, notes, "
               "created_by::text as created_by from public.bom_records where id = $1::bigint",
               {std::to_string(id)})
        .at(0);
  }
  // Puts each item on one short line, such as "1 QA-2/QA-2 x1 inspect": line number, the two part
  // numbers, quantity and, where set, the inspection mark.
  std::vector<std::string> items(std::int64_t id) {
    std::vector<std::string> out;
    const std::vector<base::Json> rows = wait(BomRecordService::instance().getItems(id));
    for (const auto& row : rows) {
      char qty[32];
      // %g leaves out needless decimals, so a stored 2.0 reads as 2.
      std::snprintf(qty, sizeof qty, "%g", row.at("quantity").get<double>());
      out.push_back(std::to_string(row.at("line_number").get<std::int64_t>()) + " " +
                    row.at("part_number").get<std::string>() + "/" +
                    row.at("mfg_part_number").get<std::string>() + " x" + qty +
                    (row.at("inspection_required").get<bool>() ? " inspect" : ""));
    }
    return out;
  }
  // Saves as engineering and then overwrites the type, because saveBom takes a BomType and that
  // cannot express "assembly", "cad" or no type at all. An empty type is stored as null. The roles
  // keep the value of the first save.
  std::int64_t newRecord(const std::string& type, std::vector<BomLineItem> lines = {}) {
    const std::int64_t id = wait(BomRecordService::instance().saveBom(
        BomType::engineering, std::move(lines), "Frame", {.version = "B"}));
    sql("update public.bom_records set bom_type = nullif($2, '') where id = $1::bigint",
        {std::to_string(id), type});
    return id;
  }
  // Returns the message of a logic_error, the kind the services throw for a refusal. Other
  // exceptions pass through and fail the test, and a call that succeeds gives a text that matches
  // no expected message.
  static std::string refusal(base::Future<std::int64_t> f) {
    try {
      wait(std::move(f));
    } catch (const std::logic_error& e) {
      return e.what();
    }
    return "no refusal";
  }
};

TEST_F(BomRecordsBackendTest, SavedRolesOrderAndInspectedItems) {
  auto& records = BomRecordService::instance();
  // The lines are passed with number 2 before number 1, so the order read back must come from the
  // line number and not from the order of insertion.
  const std::int64_t quality =
      wait(records.saveBom(BomType::quality,
                           {{.partNumber = "QA-1", .quantity = 2, .lineNumber = 2},
                            {.partNumber = "QA-2", .manufacturer = "Acme", .lineNumber = 1}},
                           "Incoming"));
  EXPECT_EQ(record(quality).at("roles"), R"(["quality"])");
  EXPECT_EQ(record(quality).at("created_by"), ownerId_);
  // Line order; a missing quantity is 1 and the maker's number is the part number.
  EXPECT_EQ(items(quality),
            (std::vector<std::string>{"1 QA-2/QA-2 x1 inspect", "2 QA-1/QA-1 x2 inspect"}));

  // The type itself is not among the extra roles and must be appended last; quality as a mere
  // extra role must still mark the item for inspection.
  const std::int64_t shop = wait(records.saveBom(
      BomType::manufacturing, {{.partNumber = "M-1", .quantity = 3, .lineNumber = 1}}, "Shop",
      {.roles = {BomType::engineering, BomType::quality}, .sourceFileName = "shop.csv"}));
  EXPECT_EQ(record(shop).at("roles"), R"(["engineering","quality","manufacturing"])");
  EXPECT_EQ(items(shop), (std::vector<std::string>{"1 M-1/M-1 x3 inspect"}));
  // Guards the index below: one event per save, and the second belongs to the shop record.
  ASSERT_EQ(events_->rows.size(), 2u);
  EXPECT_EQ(events_->rows[1]["event_name"], "bom_saved");
  EXPECT_EQ(events_->rows[1]["properties"],
            (base::Json{{"bom_type", "manufacturing"},
                        {"roles", {"engineering", "quality", "manufacturing"}},
                        {"line_count", 1}}));

  const auto listed = wait(records.listBoms());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].at("id"), shop);  // latest change first

  // Comes last because the steps above need an organization. Without one, reading gives an empty
  // list while saving is refused.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(records.listBoms()).empty());
  EXPECT_EQ(refusal(records.saveBom(BomType::quality, {}, "x")), "Not signed in.");
}

TEST_F(BomRecordsBackendTest, TheBackendStampsTheTimesAndKeepsItemsInTheRecordsOrganization) {
  const std::int64_t id = wait(BomRecordService::instance().saveBom(BomType::engineering, {}, "T"));
  // Tries to set both times to 2001. The update time must nevertheless read as the current year,
  // which shows that the backend puts in its own time over the one supplied.
  sql("update public.bom_records set updated_at = '2001-01-01', created_at = '2001-01-01' "
      "where id = $1::bigint",
      {std::to_string(id)});
  EXPECT_EQ(value("select extract(year from updated_at)::int::text from public.bom_records "
                  "where id = $1::bigint",
                  {std::to_string(id)}),
            value("select extract(year from now())::int::text"));
  // A second organization that really exists, so the insert below cannot fail merely because the
  // organization is unknown.
  const std::string other = value(
      "insert into public.organizations (name) values ('Other') "
      "returning id");
  // The record belongs to the test's organization and the item names the other one. Any error will
  // do, as only the refusal matters here.
  EXPECT_ANY_THROW(
      sql("insert into public.bom_record_items (organization_id, bom_record_id) "
          "values ($1::uuid, $2::bigint)",
          {other, std::to_string(id)}));
}

TEST_F(BomRecordsBackendTest, AnEngineeringRecordBecomesTheShopRecord) {
  // The line has no quantity, so it is stored as 1 and reaches the shop record as "x1".
  const std::int64_t source = newRecord("engineering", {{.partNumber = "F-1", .lineNumber = 1}});
  const std::int64_t shop = wait(BomPromotionService::instance().promoteRecord(source));
  const base::Json row = record(shop);
  EXPECT_EQ(row.at("name"), "Frame (shop)");
  EXPECT_EQ(row.at("version"), "B");
  EXPECT_EQ(row.at("bom_type"), "manufacturing");
  // The new record does not take over the engineering role of its source.
  EXPECT_EQ(row.at("roles"), R"(["manufacturing"])");
  EXPECT_EQ(row.at("notes"), "Promoted from eBOM #" + std::to_string(source));
  EXPECT_EQ(items(shop), (std::vector<std::string>{"1 F-1/F-1 x1"}));
  // Expects exactly one log row that links both records, so a missing and a doubled entry both
  // fail.
  EXPECT_EQ(value("select count(*)::text from public.bom_promotions where from_bom_record_id = "
                  "$1::bigint and to_bom_record_id = $2::bigint and from_type = 'engineering' and "
                  "to_type = 'manufacturing'",
                  {std::to_string(source), std::to_string(shop)}),
            "1");
}

using BomRecordsRowCapTest = testing::RowCapped<BomRecordsBackendTest>;

// A record with more lines than one answer of the server holds is read, and promoted, whole.
TEST_F(BomRecordsRowCapTest, EveryLinePastTheRowCapIsReadAndPromoted) {
  // pastCap() is above the number of rows in one answer, so a read without paging would come back
  // short.
  std::vector<BomLineItem> lines;
  for (int i = 1; i <= pastCap(); ++i)
    lines.push_back({.partNumber = "F-" + std::to_string(i), .lineNumber = i});
  const std::int64_t source = newRecord("engineering", lines);
  std::vector<std::string> expected;
  for (int i = 1; i <= pastCap(); ++i)
    expected.push_back(std::to_string(i) + " F-" + std::to_string(i) + "/F-" + std::to_string(i) +
                       " x1");
  // Compares each line and not just the count, which also reveals a line repeated or out of place
  // where two pages meet.
  EXPECT_EQ(items(source), expected);
  const std::int64_t shop = wait(BomPromotionService::instance().promoteRecord(source));
  // Counted in the database itself, so the result does not depend on getItems reading all pages.
  EXPECT_EQ(value("select count(*)::text from public.bom_record_items where bom_record_id = "
                  "$1::bigint",
                  {std::to_string(shop)}),
            std::to_string(pastCap()));
}

// Every record of the organization is listed, newest first, past one answer of the server.
TEST_F(BomRecordsRowCapTest, EveryRecordPastTheRowCapIsListed) {
  std::vector<std::int64_t> made;
  for (int i = 1; i <= pastCap(); ++i)
    made.push_back(newRecord("engineering", {{.partNumber = "L-" + std::to_string(i), .lineNumber = 1}}));
  const std::vector<base::Json> rows = wait(BomRecordService::instance().listBoms());
  std::vector<std::int64_t> listed;
  for (const auto& row : rows) listed.push_back(row["id"].get<std::int64_t>());
  // Both lists are sorted by id, so this checks that no record is missing or listed twice,
  // whatever order the list came in.
  std::sort(made.begin(), made.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, made);
}

TEST_F(BomRecordsBackendTest, AShopRecordBecomesAnAssemblyWithMatchedParts) {
  // The part that the second line must find once the blanks around its number are removed.
  const std::string exact = value(
      "insert into public.parts (organization_id, part_number) values ($1::uuid, 'BR-2') "
      "returning id",
      {org_});
  // Differs from the third line's number by case alone, so a lookup that ignores case would
  // wrongly link it.
  value(
      "insert into public.parts (organization_id, part_number) values ($1::uuid, 'br-3') "
      "returning id",
      {org_});
  // Three lines for three outcomes: BR-1 is in no catalog, BR-2 matches after trimming, and BR-3
  // has a near match that must not count. The last two also lack a unit, which must become "ea".
  const std::int64_t source =
      newRecord("manufacturing", {{.partNumber = "BR-1",
                                   .description = "Bracket",
                                   .quantity = 4,
                                   .unit = "pc",
                                   .lineNumber = 1},
                                  {.partNumber = "  BR-2 ", .lineNumber = 2},
                                  {.partNumber = "BR-3", .lineNumber = 3}});
  const std::int64_t bomId = wait(BomPromotionService::instance().promoteRecord(source));
  const auto lines = wait(BuildOrderService::instance().getLinesForBom(bomId));
  // The checks below index the first three lines, so another count has to stop the test here.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].sequence, 10);
  EXPECT_EQ(lines[1].sequence, 20);
  EXPECT_EQ(lines[2].sequence, 30);
  EXPECT_EQ(lines[0].quantity, 4);
  EXPECT_EQ(lines[0].unit, "pc");
  EXPECT_EQ(lines[1].unit, "ea");
  EXPECT_EQ(lines[0].partId, std::nullopt);
  EXPECT_EQ(lines[1].partId, std::stoll(exact));  // the trimmed number, exactly
  EXPECT_EQ(lines[2].partId, std::nullopt);       // case matters
  const base::Json bom = sql("select assembly_number, name, revision, notes, "
                             "source_bom_record_id::text as src from public.assembly_boms "
                             "where id = $1::bigint",
                             {std::to_string(bomId)})
                             .at(0);
  // The version "B" of the record ends up in the assembly number; the revision starts at "A"
  // independently of it.
  EXPECT_EQ(bom.at("assembly_number"), "B");
  EXPECT_EQ(bom.at("name"), "Frame");
  EXPECT_EQ(bom.at("revision"), "A");
  EXPECT_EQ(bom.at("notes"), "Promoted from mBOM #" + std::to_string(source));
  EXPECT_EQ(bom.at("src"), std::to_string(source));
}

TEST_F(BomRecordsBackendTest, RecordsThatGoNoFurtherAreRefused) {
  auto& promotion = BomPromotionService::instance();
  // The engineering case has no items and gets past both type checks, so it reaches the last
  // refusal. Quality and assembly are known sources without a plan, while "cad" and the empty
  // type, stored as null, are not known at all.
  const struct {
    const char* type;
    bool withItems;
    const char* refusal;
  } cases[] = {{"engineering", false, "Add parts before promoting this BOM."},
               {"quality", true, "This BOM is already as far as it goes."},
               {"assembly", true, "This BOM is already as far as it goes."},
               {"cad", true, "This BOM type cannot be promoted."},
               {"", true, "This BOM type cannot be promoted."}};
  for (const auto& c : cases) {
    // Adds the type to any failure, since all cases share the same check.
    SCOPED_TRACE(c.type);
    std::vector<BomLineItem> lines;
    // With an item present, the type is the one reason left for a refusal.
    if (c.withItems) lines.push_back({.partNumber = "X", .lineNumber = 1});
    EXPECT_EQ(refusal(promotion.promoteRecord(newRecord(c.type, lines))), c.refusal);
  }
}

TEST_F(BomRecordsBackendTest, AFailedLogStillPromotes) {
  // Refuses only this organization's log rows: tests running beside it keep theirs.
  const std::string constraint = "refuse_" + org_.substr(0, 8);
  // "not valid" makes PostgreSQL skip the rows already in the table while still checking new ones,
  // so log rows written earlier cannot block the change.
  sql("alter table public.bom_promotions add constraint " + constraint +
      " check (organization_id <> '" + org_ + "'::uuid) not valid");
  const std::int64_t source = newRecord("engineering", {{.partNumber = "F-1", .lineNumber = 1}});
  const std::int64_t shop = wait(BomPromotionService::instance().promoteRecord(source));
  // Dropped before the expectation, so the shared table is back to normal whatever the check below
  // finds.
  sql("alter table public.bom_promotions drop constraint " + constraint);
  EXPECT_EQ(record(shop).at("name"), "Frame (shop)");
}

TEST_F(BomRecordsBackendTest, AQualityRecordRaisesReceivingInspections) {
  const std::string part = value(
      "insert into public.parts (organization_id, part_number) values ($1::uuid, 'Q-1') "
      "returning id",
      {org_});
  const std::int64_t id = wait(BomRecordService::instance().saveBom(
      BomType::quality,
      {{.partNumber = "Q-1", .description = "Hose", .quantity = 5, .lineNumber = 1},
       {.partNumber = "Q-2", .description = "Clamp", .lineNumber = 2}},
      "Incoming"));
  // Linked by SQL because a BomLineItem carries no part id and saveBom writes none. The second
  // item stays without a link for comparison.
  sql("update public.bom_record_items set part_id = $2::bigint where bom_record_id = $1::bigint "
      "and line_number = 1",
      {std::to_string(id), part});
  // One item of another record that asks for no inspection is left alone.
  const std::int64_t plain = wait(BomRecordService::instance().saveBom(
      BomType::engineering, {{.partNumber = "E-1", .lineNumber = 1}}, "Design"));
  // Both records go through the same call, so the difference in outcome must come from the items'
  // inspection mark.
  wait(QualityInspectionService::instance().createFromQualityBom(id));
  wait(QualityInspectionService::instance().createFromQualityBom(plain));
  // A missing part is read as "-", so it can be compared as text. Sorting by id puts the
  // inspections in the order they were created.
  const base::Json rows =
      sql("select inspection_type, status, quantity_inspected::text as qty, notes, "
          "coalesce(part_id::text, '-') as part, bom_record_id::text as rec, "
          "(bom_record_item_id is not null)::text as item from public.quality_inspections "
          "where organization_id = $1::uuid order by id",
          {org_});
  // Three items were saved, but the engineering one asks for no inspection, which leaves two.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("inspection_type"), "receiving");
  EXPECT_EQ(rows[0].at("status"), "pending");
  EXPECT_EQ(rows[0].at("qty"), "5");
  EXPECT_EQ(rows[0].at("notes"), "Hose");
  EXPECT_EQ(rows[0].at("part"), part);
  EXPECT_EQ(rows[0].at("rec"), std::to_string(id));
  EXPECT_EQ(rows[0].at("item"), "true");
  // Q-2 was given no quantity; saveBom stored 1, and the inspection takes over that number.
  EXPECT_EQ(rows[1].at("qty"), "1");
  EXPECT_EQ(rows[1].at("part"), "-");
}

}  // namespace
}  // namespace app
