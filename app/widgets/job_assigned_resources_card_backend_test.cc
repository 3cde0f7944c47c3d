// The assigned-resources card on the real local database and the local backend, signed in as an
// organization's owner: a list changed on this device goes up when the card opens, a removal
// reaches the backend and clears the row's mark, and a job without a backend row still keeps the
// change on the device without a message.
#include "app/widgets/job_assigned_resources_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/widgets/job_cards_backend_fixture.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Seeds the two sides separately, so a test decides whether a job exists on the device, on the
// backend or on both.
class AssignedResourcesCardTest : public testing::JobCardsBackendTest {
 protected:
  void open(WidgetTester& t, const std::string& jobId) {
    show(t, JobAssignedResourcesCard({.key = ValueKey("card"), .jobId = jobId}));
    // The progress line goes away only when the load has ended. The calls are real here, so the
    // test waits for that and does not count pumps.
    t.pumpUntil([&] { return !t.exists(find::byKind("Progress")); }, "the card's load");
  }
  // The pending mark of 1 says that the list was changed on this device and has not been sent yet.
  void localJob(const std::string& jobId, const std::vector<AssignedResource>& list) {
    SQLiteManager::database()
        ->insert("local_jobs",
                 {{"job_Id", jobId},
                  {"title", "Boiler service"},
                  {"assigned_resources", QuickPickResources::encodeList(list).value()},
                  {"assigned_resources_pending", 1},
                  {"synced", 0}})
        .get();
  }
  // Takes the first row without checking for one, so the job must have been inserted before.
  sqlite::Row localRow(const std::string& jobId) {
    return SQLiteManager::database()
        ->rawQuery(
            "SELECT assigned_resources, assigned_resources_pending AS pending FROM local_jobs "
            "WHERE job_Id = ?",
            {jobId})
        .get()
        .front();
  }
  // string_agg over no rows gives null, which coalesce turns into an empty string, so empty()
  // means the job has no requirements. Two of them read like "5,9", in the order they were added.
  std::string requirementIds(std::int64_t jobId) {
    return sqlValue(
        "select coalesce(string_agg(resource_id::text, ',' order by id), '') from "
        "public.job_requirements where job_id = $1",
        {std::to_string(jobId)});
  }
};

TEST_F(AssignedResourcesCardTest, AChangeMadeHereGoesUpAndARemovalReachesTheBackend) {
  const auto bay = std::stoll(
      sqlValue("insert into public.org_resources (organization_id, name, resource_type) values "
               "($1::uuid, 'Bay 1', 'workstation') returning id::text",
               {org_}));
  const auto jobId = backendJob("J-1");
  // At this point only the device knows that Bay 1 is on the job. Finding it on the backend after
  // opening therefore proves that the load sent it.
  localJob("J-1", {{bay, "Bay 1", "workstation"}});

  WidgetTester t;
  open(t, "J-1");
  const auto chip = find::byKey(ValueKey("job-resource-workstation-" + std::to_string(bay)));
  EXPECT_TRUE(t.exists(chip));
  EXPECT_EQ(requirementIds(jobId), std::to_string(bay));
  EXPECT_EQ(localRow("J-1")["pending"], sqlite::Value(0));

  t.tap(find::descendant(chip, find::icon(Icons::close.codePoint)));
  t.pumpUntil([&] { return requirementIds(jobId).empty(); }, "the removal on the backend");
  // The backend can show the removal before the device has cleared its mark, so each is waited for
  // on its own.
  t.pumpUntil([&] { return localRow("J-1")["pending"] == sqlite::Value(0); }, "the mark cleared");
  // An emptied list is stored as null, not as an encoded empty list.
  EXPECT_TRUE(localRow("J-1")["assigned_resources"].isNull());
  EXPECT_EQ(t.snackBarText(), "");
}

TEST_F(AssignedResourcesCardTest, AJobWithoutABackendRowKeepsTheChangeOnTheDevice) {
  localJob("J-2", {{5, "Ann", "technician"}});
  WidgetTester t;
  open(t, "J-2");
  t.tap(find::descendant(find::byKey(ValueKey("job-resource-technician-5")),
                         find::icon(Icons::close.codePoint)));
  // Waits on the list and not on the mark, which was 1 from the start and so cannot tell when the
  // write happened.
  t.pumpUntil([&] { return localRow("J-2")["assigned_resources"].isNull(); }, "the local write");
  // One more frame, so that a message would have had a chance to show before its absence is
  // checked.
  t.pump();
  EXPECT_EQ(localRow("J-2")["pending"], sqlite::Value(1)) << "waits to be sent";
  EXPECT_EQ(t.snackBarText(), "");
}

}  // namespace
}  // namespace app
