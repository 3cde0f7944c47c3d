// How the migration reads step answers that the real backend gives only when something went wrong
// on its side, with the backend played by a local server: steps that stop moving, refusals midway,
// answers that are not objects, and previews that are not ok.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "app/services/import/data_migration_service.h"
#include "app/services/testing/fake_backend_test.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using http::testing::LocalServer;
using supabase::testing::wait;
using Progress = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

// Answers are scripted: a test fills answers_ in the order its calls will come, and handle() uses
// up one for each request. bodies_ is not cleared between runs, so its index counts the requests
// of the whole test.
class DataMigrationApplyTest : public testing::FakeBackendTest {
 protected:
  void handle(SoupServerMessage* msg, const std::string& path) override {
    bodies_.push_back(base::Json::parse(LocalServer::body(msg)));
    // A request beyond the script gets a 500 instead of an old answer again, so a loop that takes
    // one step too many shows up as a failure.
    if (answers_.empty()) {
      LocalServer::respondJson(msg, 500, R"({"message":"nothing more"})");
      return;
    }
    // Send first, pop after: front() is a reference into the queue, and pop_front() ends the
    // string behind it.
    LocalServer::respondJson(msg, 200, answers_.front());
    answers_.pop_front();
    (void)path;
  }

  MigrationApplyResult apply(std::vector<Progress>& progress) {
    // The callback writes into the caller's vector by reference, so the vector must outlive the
    // call; waiting here for the result sees to that.
    return wait(DataMigrationService::instance().apply(
        "b-1",
        [&](std::int64_t a, std::int64_t f, std::int64_t r) { progress.emplace_back(a, f, r); }));
  }

  std::deque<std::string> answers_;
  std::vector<base::Json> bodies_;
};

TEST_F(DataMigrationApplyTest, StepsUntilNothingRemains) {
  answers_ = {R"({"ok": true, "applied": 250, "failed": 0, "remaining": 10})",
              R"({"ok": true, "applied": 9, "failed": 1, "remaining": 0})"};
  std::vector<Progress> progress;
  const auto result = apply(progress);
  EXPECT_TRUE(result.ok);
  // Applied and failed are summed over the steps, 250 + 9 = 259 and 0 + 1 = 1, while remaining is
  // what the last step said.
  EXPECT_EQ(std::tie(result.applied, result.failed, result.remaining), std::make_tuple(259, 1, 0));
  // Progress carries the running totals, not the figures of the single step.
  EXPECT_EQ(progress, (std::vector<Progress>{{250, 0, 10}, {259, 1, 0}}));
  ASSERT_EQ(paths_.size(), 2u);
  EXPECT_EQ(paths_[0], "/rest/v1/rpc/apply_import_batch");
  // The first answer moved 250 rows, well under this limit, and yet a second step followed: the
  // loop goes by remaining, not by how full a step was.
  EXPECT_EQ(bodies_[0], base::Json::parse(R"({"p_batch": "b-1", "p_limit": 1000})"));
}

TEST_F(DataMigrationApplyTest, AStepThatMovesNothingWithRowsLeftIsNoSuccess) {
  answers_ = {R"({"ok": true, "applied": 250, "failed": 0, "remaining": 600})",
              R"({"ok": true, "applied": 250, "failed": 0, "remaining": 350})",
              R"({"ok": true, "applied": 240, "failed": 10, "remaining": 100})",
              R"({"ok": true, "applied": 0, "failed": 0, "remaining": 100})"};
  std::vector<Progress> progress;
  const auto result = apply(progress);
  EXPECT_FALSE(result.ok);
  // 250 + 250 + 240 + 0 = 740 applied and 10 failed. The last step says ok but moves nothing with
  // 100 rows left, and asking again could go on forever.
  EXPECT_EQ(std::tie(result.applied, result.failed, result.remaining),
            std::make_tuple(740, 10, 100));
  EXPECT_EQ(result.error, "100 rows were not imported. Run the import again.");
  // The idle step is still reported to the caller, and no fifth request follows it.
  EXPECT_EQ(progress.size(), 4u);
  EXPECT_EQ(paths_.size(), 4u);
}

TEST_F(DataMigrationApplyTest, ARefusalOrABadAnswerMidwayKeepsTheTotalsSoFar) {
  struct Case {
    const char* name;
    std::string second;
    std::string error;
  };
  const Case cases[] = {
      {"refused without a reason", R"({"ok": false})", "The import could not be run."},
      {"refused with one", R"({"ok": false, "error": "That import was not found."})",
       "That import was not found."},
  };
  for (const auto& c : cases) {
    answers_ = {R"({"ok": true, "applied": 250, "failed": 0, "remaining": 600})", c.second};
    std::vector<Progress> progress;
    const auto result = apply(progress);
    EXPECT_FALSE(result.ok) << c.name;
    // A refusal carries no counts, so the totals of the first step must stand: remaining is still
    // 600, not 0.
    EXPECT_EQ(std::tie(result.applied, result.failed, result.remaining),
              std::make_tuple(250, 0, 600))
        << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    // Only the step that went through is reported; the refused one adds no progress.
    EXPECT_EQ(progress.size(), 1u) << c.name;
  }
  // A refusal is an answer, so nothing is logged. This must be checked before the bad answer
  // below, which does add a line.
  EXPECT_TRUE(console_.empty());

  // An answer that is no object ends the loop as a failure of the call.
  answers_ = {R"({"ok": true, "applied": 250, "failed": 0, "remaining": 600})", R"([1])"};
  std::vector<Progress> progress;
  const auto result = apply(progress);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.applied, 250);
  ASSERT_TRUE(result.error);
  ASSERT_EQ(console_.size(), 1u);
  // The logged line is the caller's error text behind the name of the call.
  EXPECT_EQ(console_[0], "DataMigrationService.apply: " + *result.error);
}

// The three answers are used in turn, one for each preview: a refusal, an object without ok, and a
// bare string. Only the last counts as a failure of the call and is logged.
TEST_F(DataMigrationApplyTest, APreviewThatIsNotOkIsNone) {
  answers_ = {R"({"ok": false, "error": "no"})", R"({"total_rows": 3})", R"("text")"};
  EXPECT_FALSE(wait(DataMigrationService::instance().preview("b-1")));
  EXPECT_FALSE(wait(DataMigrationService::instance().preview("b-1")));
  EXPECT_TRUE(console_.empty()) << "an answer that is not ok is not logged";
  EXPECT_FALSE(wait(DataMigrationService::instance().preview("b-1")));
  ASSERT_EQ(console_.size(), 1u);
  // rfind with start 0 can match only at the very beginning, so this checks the prefix and leaves
  // the error text open.
  EXPECT_EQ(console_[0].rfind("DataMigrationService.preview: ", 0), 0u);
  EXPECT_EQ(bodies_[0], base::Json::parse(R"({"p_batch": "b-1", "p_limit": 25})"));
}

}  // namespace
}  // namespace app
