// Quality inspections against the local backend: the list with its parts, results and
// corrections with who recorded them, the hold they put on a build, the photo folders, and
// results refused to members without inventory rights and on another organization's rows.
#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/services/quality/quality_inspection_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Helpers insert builds and inspections with SQL, past the service, so tests can set up states the
// service does not create itself, such as a null status or a row of the other organization.
class QualityInspectionBackendTest : public testing::OwnerBackendTest {
 protected:
  QualityInspectionBackendTest()
      : OwnerBackendTest({.tag = "quality", .organization = "Quality Co",
                          .otherOrganization = true}) {}

  QualityInspectionService& quality = QualityInspectionService::instance();

  // Each build gets its own bill of materials, inserted first because the order row needs its id.
  // An empty org means the test's own organization, and an empty customer or start date is stored
  // as null. A customer of only spaces is not empty to nullif and is stored as given.
  std::int64_t build(const std::string& number, const std::string& customer = "",
                     const std::string& start = "", const std::string& org = "") {
    const std::string owner = org.empty() ? org_ : org;
    const std::string bom = value(
        "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'B') "
        "returning id::text",
        {owner});
    return std::stoll(value(
        "insert into public.build_orders (organization_id, bom_id, order_number, customer_name, "
        "start_date) values ($1::uuid, $2::bigint, $3, nullif($4, ''), nullif($5, '')::date) "
        "returning id::text",
        {owner, bom, number, customer, start}));
  }
  // The word "null" as status stands for a database null, and a missing build is sent as '' and
  // turned into null. The fixed notes text lets tests see whether a later update touched that
  // column.
  std::int64_t inspection(const std::string& org, std::optional<std::int64_t> buildId,
                          const std::string& status = "pending", const std::string& type = "final") {
    return std::stoll(value(
        "insert into public.quality_inspections (organization_id, build_order_id, inspection_type, "
        "status, notes) values ($1::uuid, nullif($2, '')::bigint, $3, nullif($4, 'null'), 'as "
        "made') returning id::text",
        {org, buildId ? std::to_string(*buildId) : "", type, status}));
  }
  // Timestamps are reduced to the texts "true" or "false" for present or not, so a whole row can
  // be compared with a fixed JSON value whatever the time of the run.
  base::Json row(std::int64_t id) {
    return sql("select status, notes, correction_notes, inspected_by::text as by, "
               "(inspected_at is not null)::text as stamped, (corrected_at is not null)::text as corrected "
               "from public.quality_inspections where id = $1::bigint",
               {std::to_string(id)})
        .at(0);
  }
};

// Two inspections are made through the service and a third belongs to the other organization, so a
// full list must hold exactly two.
TEST_F(QualityInspectionBackendTest, ListsNewestFirstWithPartsAndOnlyTheBuildsWhenAsked) {
  const std::int64_t bo = build("BO-1");
  const std::string part = value(
      "insert into public.parts (organization_id, part_number, description, mfg_part_number) "
      "values ($1::uuid, 'P-7', 'Hose', 'M-7') returning id::text",
      {org_});
  // Tied to a part but to no build, and given no notes: it must come back with the part embedded
  // and with null notes, and be absent from the build's own list.
  const auto first = wait(quality.createInspection("receiving", std::nullopt,
                                                   {.partId = std::stoll(part)}));
  const auto second = wait(quality.createInspection("final", "look", {.buildOrderId = bo}));
  ASSERT_TRUE(first && second);
  inspection(otherOrg_, std::nullopt);

  const auto all = wait(quality.listInspections());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].at("id"), *second);
  // The newer inspection names no part, so the embedded value is present but null.
  EXPECT_TRUE(all[0].at("parts").is_null());
  EXPECT_EQ(all[1].at("parts"),
            (base::Json{{"description", "Hose"}, {"part_number", "P-7"}, {"mfg_part_number", "M-7"}}));
  EXPECT_TRUE(all[1].at("notes").is_null());
  const auto ofBuild = wait(quality.listInspections(bo));
  ASSERT_EQ(ofBuild.size(), 1u);
  EXPECT_EQ(ofBuild[0].at("id"), *second);

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(quality.listInspections()).empty());
}

// Walks one build from three open inspections to none, checking after each stage both the stored
// row and the reason the build is held.
TEST_F(QualityInspectionBackendTest, ResultsAndCorrectionsRecordWhoAndWhenAndFreeTheBuild) {
  const std::int64_t bo = build("BO-2");
  // The third has a null status, which buildBlockReason counts as pending. That is why the reason
  // speaks of 3 unfinished inspections although only two say "pending".
  const std::int64_t a = inspection(org_, bo), b = inspection(org_, bo), c = inspection(org_, bo, "null");
  EXPECT_EQ(wait(quality.buildBlockReason(bo)), "Quality still has 3 unfinished inspection(s).");

  wait(quality.recordResult(a, "failed"));
  wait(quality.recordResult(b, "conditional"));
  wait(quality.recordResult(c, "passed"));
  // A plain result stamps the inspector and the time but leaves the notes and both correction
  // columns as they were.
  EXPECT_EQ(row(a), (base::Json{{"status", "failed"}, {"notes", "as made"},
                                {"correction_notes", nullptr}, {"by", ownerId_},
                                {"stamped", "true"}, {"corrected", "false"}}));
  // The statuses are now failed, conditional and passed. Only the failed one holds the build, so
  // the count is 1.
  EXPECT_EQ(wait(quality.buildBlockReason(bo)),
            "Quality still has 1 failed inspection(s). Mark each as passed after the correction "
            "before the build moves forward.");

  // Blank notes write nothing.
  try {
    // Spaces and a newline trim to nothing, so the call throws before any request, and the row
    // below is still failed.
    wait(quality.markCorrectedPassed(a, "  \n "));
    ADD_FAILURE() << "blank notes were taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Add what was corrected before marking this passed.");
  }
  EXPECT_EQ(row(a).at("status"), "failed");

  wait(quality.markCorrectedPassed(a, "  Replaced hose "));
  // The correction goes trimmed into its own column, while the inspection's original notes stay as
  // made.
  EXPECT_EQ(row(a), (base::Json{{"status", "passed"}, {"notes", "as made"},
                                {"correction_notes", "Replaced hose"}, {"by", ownerId_},
                                {"stamped", "true"}, {"corrected", "true"}}));
  // The conditional inspection was never corrected, yet the build is free. The result is nullopt
  // and not the gate's sentence about clear inspections.
  EXPECT_EQ(wait(quality.buildBlockReason(bo)), std::nullopt);
  EXPECT_EQ(wait(quality.buildBlockReason(build("BO-empty"))), std::nullopt);
}

using QualityInspectionRowCapTest = testing::RowCapped<QualityInspectionBackendTest>;

// Checks that the list and the hold read past the server's row cap. If either stopped at the cap,
// the one failed inspection could be missed and the build released.
TEST_F(QualityInspectionRowCapTest, AnInspectionPastTheRowCapHoldsTheBuild) {
  const std::int64_t bo = build("BO-many");
  // The loop runs to rowCap_ inclusive, so the passed rows alone exceed the cap by one. With a cap
  // of 10 that makes 11 passed rows, and the failed one is the twelfth.
  for (int i = 0; i <= rowCap_; ++i) inspection(org_, bo, "passed");
  // Last whether read as stored or newest first.
  const std::int64_t last = inspection(org_, bo, "failed");
  sql("update public.quality_inspections set created_at = now() - interval '1 day' where id = "
      "$1::bigint",
      {std::to_string(last)});
  EXPECT_EQ(wait(quality.listInspections(bo)).size(), static_cast<std::size_t>(pastCap()));
  EXPECT_EQ(wait(quality.buildBlockReason(bo)),
            "Quality still has 1 failed inspection(s). Mark each as passed after the correction "
            "before the build moves forward.");
  // The same row, still at the far end, is switched to pending, so both statuses that hold a build
  // are tried past the cap.
  sql("update public.quality_inspections set status = 'pending' where id = $1::bigint",
      {std::to_string(last)});
  EXPECT_EQ(wait(quality.buildBlockReason(bo)), "Quality still has 1 unfinished inspection(s).");
  wait(quality.recordResult(last, "passed"));
  EXPECT_EQ(wait(quality.buildBlockReason(bo)), std::nullopt);
}

// The failed inspection of each organization is used to try what is refused, first for the wrong
// organization and then for the wrong role. A final update by the owner shows that the same call
// works when allowed.
TEST_F(QualityInspectionBackendTest, ResultsNeedInventoryRightsAndTheOwnOrganization) {
  const std::int64_t bo = build("BO-3");
  const std::int64_t ours = inspection(org_, bo, "failed");
  const std::int64_t theirs = inspection(otherOrg_, std::nullopt, "failed");

  // Whoever the request names, the recorder is the signed-in user.
  auto direct = SupaLoom::client()->from("quality_inspections");
  // Sent without the service, naming an id that is not the signed-in user's. The owner's id found
  // afterwards must therefore come from the backend and not from recordResult.
  direct.update({{"status", "conditional"}, {"inspected_by", otherOrg_}}).eq("id", ours);
  wait(direct.execute());
  EXPECT_EQ(row(ours).at("by"), ownerId_);
  // Undoes the direct update, so that the later checks for "failed" show that refused calls
  // changed nothing.
  sql("update public.quality_inspections set status = 'failed' where id = $1::bigint",
      {std::to_string(ours)});

  // Open screens hear of a result only once it is written.
  int notices = 0;
  const auto inspections = TableChanges::of("quality_inspections");
  const auto listener = inspections->addListener([&] { ++notices; });
  // The update filters on the current organization, matches no row and throws before the notice is
  // raised, which is why notices is still 0 below.
  EXPECT_THROW(wait(quality.recordResult(theirs, "passed")), std::exception);
  EXPECT_THROW(wait(quality.markCorrectedPassed(theirs, "fixed")), std::exception);
  EXPECT_EQ(row(theirs).at("status"), "failed");
  EXPECT_EQ(notices, 0);

  signInMember("qa-tech", "technician");
  EXPECT_THROW(wait(quality.recordResult(ours, "passed")), std::exception);
  EXPECT_THROW(wait(quality.markCorrectedPassed(ours, "fixed")), std::exception);
  auto remove = SupaLoom::client()->from("quality_inspections");
  // Also sent directly, because the refusal to delete has to hold on the backend whatever the
  // client calls.
  remove.deleteRows().eq("id", ours);
  EXPECT_THROW(wait(remove.execute()), std::exception);
  EXPECT_EQ(row(ours).at("status"), "failed");
  // A technician still raises new pending inspections.
  EXPECT_TRUE(wait(quality.createInspection("in_process", "weld", {.buildOrderId = bo})));

  // The technician's new inspection raised a notice as well, so the owner's result is measured
  // from here and not from zero.
  const int beforeResult = notices;
  signInOwner();
  wait(quality.recordResult(ours, "passed"));
  EXPECT_EQ(row(ours).at("status"), "passed");
  EXPECT_EQ(notices, beforeResult + 1);
  // The listener refers to the local notices counter, so it has to be removed before that variable
  // goes out of scope.
  inspections->removeListener(listener);
}

// Covers both routes of folderInfoFor: a build that can be read supplies the folder's names and
// date, and otherwise the inspection's own id and type do.
TEST_F(QualityInspectionBackendTest, PhotoFoldersFollowTheBuildElseTheInspection) {
  // The spaces around the customer's name must be gone from the folder name, while the customer of
  // only spaces in the next build must fall back to "Quality".
  const std::int64_t named = build("BO-2026-0042", " Acme Farms ", "2026-03-04");
  const std::int64_t blank = build("BO-7", "  ");
  // The inspection rows exist only in memory. That is enough because folderInfoFor looks up
  // nothing but the build the row names; a missing day means that today is expected.
  const struct {
    const char* name;
    base::Json row;
    std::string client, code, title;
    std::optional<std::string> day;
  } cases[] = {
      {"build with customer", {{"id", 5}, {"inspection_type", "final"}, {"build_order_id", named}},
       "Acme Farms", "BO-2026-0042", "QA final", "2026-03-04"},
      {"blank customer", {{"id", 6}, {"inspection_type", "final"}, {"build_order_id", blank}},
       "Quality", "BO-7", "QA final", std::nullopt},
      {"no build, no type", {{"id", 17}, {"inspection_type", nullptr}}, "Quality", "QA-17",
       "inspection", std::nullopt},
      {"missing build", {{"id", 18}, {"inspection_type", "receiving"}, {"build_order_id", 99999999}},
       "Quality", "QA-18", "receiving", std::nullopt},
  };
  const std::string today = base::DateTime::now().toIso8601String().substr(0, 10);
  for (const auto& c : cases) {
    const JobPhotoFolderInfo info = wait(quality.folderInfoFor(c.row));
    EXPECT_EQ(info.clientFolderName, c.client) << c.name;
    EXPECT_EQ(info.jobCode, c.code) << c.name;
    EXPECT_EQ(info.folderTitle, c.title) << c.name;
    // The first ten characters of an ISO timestamp are the date, so "2026-03-04" is compared
    // without the time of day.
    EXPECT_EQ(info.folderDate.toIso8601String().substr(0, 10), c.day.value_or(today)) << c.name;
  }
}

}  // namespace
}  // namespace app
