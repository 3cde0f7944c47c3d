// The jobs page against the local backend, signed in and online: its rows come from the local
// database, so they show before any request to the backend is answered.
#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"
#include "app/jobs/jobs/jobs_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/testing/owner_backend_test.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using namespace ui;

class JobsPageBackendTest : public testing::OwnerBackendTest {
 protected:
  JobsPageBackendTest() : OwnerBackendTest({.tag = "jobs-page"}) {}
};

TEST_F(JobsPageBackendTest, ItsRowsTakeNoRoundOfRequests) {
  testing::ManagedDatabase local;
  local.db()
      .insert("local_jobs", {{"job_id", "JOB-R1"},
                             {"title", "Replace gutters"},
                             {"status", "pending"},
                             {"organization_id", org_},
                             {"synced", 1}})
      .get();
  http::testing::ClientRounds rounds;
  WidgetTester t;
  t.setWindowSize({1200, 900});
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                    .home = Scaffold({.body = make<JobsWidget>()})}));
  t.pumpUntil([&] { return t.exists(find::textContaining("Replace gutters")); }, "the job's row");
  EXPECT_EQ(rounds.rounds(), 0) << rounds.requests() << " requests";
  t.pumpAndSettle();
}

}  // namespace
}  // namespace app
