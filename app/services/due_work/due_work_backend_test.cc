// The due-work pass with the app's own steps on the local backend: passes started together make
// each due visit once and share one total; a pass with nothing left due counts 0.
#include <gtest/gtest.h>

#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/due_work/due_work_pass.h"
#include "app/services/recurring/recurrence_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

class DueWorkBackendTest : public testing::OwnerBackendTest {
 protected:
  DueWorkBackendTest()
      : OwnerBackendTest({.tag = "duework-owner", .organization = "Due Co", .client = "Robin"}) {}
};

TEST_F(DueWorkBackendTest, PassesStartedTogetherMakeEachVisitOnceAndShareTheTotal) {
  sql("insert into public.job_recurrences (organization_id, client_id, title, frequency, "
      "starts_on, reminder_enabled) values ($1::uuid, $2::bigint, 'Clean', 'weekly', $3::date, "
      "false)",
      {org_, std::to_string(client_), RecurrenceService::dateOnly(base::DateTime::now())});
  // The network comes back while "Send due now" runs.
  auto fromButton = processAllReminders();
  auto fromListener = processAllReminders();
  const std::int64_t total = wait(fromButton);
  EXPECT_EQ(wait(fromListener), total);
  EXPECT_EQ(
      value("select count(*)::text from public.jobs where organization_id = $1::uuid", {org_}),
      std::to_string(total));
  EXPECT_GE(total, 12);
  EXPECT_EQ(wait(processAllReminders()), 0);  // nothing is due any more
}

}  // namespace
}  // namespace app
