// Clearing the offline cache with changes the backend has not received: the owner's rows go up
// first, and only those still left are named before anything is dropped.
#include "app/auth/unsynced_changes_dialog.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/backend/sqlite/local_workspace_service.h"
#include "app/backend/sqlite/test_support.h"
#include "base/async.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

class OfflineCacheClearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>(
        std::map<std::string, base::Json>{{LocalWorkspaceService::kLastUserKey, "A"},
                                          {LocalWorkspaceService::kLastOrgKey, "O1"}}));
  }
  void TearDown() override {
    LocalWorkspaceService::instance().setUnsyncedPush(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  // Unsynced jobs beside one the backend holds; the push lands or leaves them as they are.
  void seed(int unsynced, bool pushLands) {
    db().execute("DELETE FROM local_jobs; INSERT INTO local_jobs (job_Id, synced) VALUES ('J0', 1)")
        .get();
    for (int i = 1; i <= unsynced; ++i)
      db().insert("local_jobs", {{"job_Id", "J" + std::to_string(i)}, {"synced", 0}}).get();
    pushes_.clear();
    LocalWorkspaceService::instance().setUnsyncedPush(
        [this, pushLands](std::string user, std::optional<std::string> org) -> base::Future<void> {
          pushes_.push_back(user + "/" + org.value_or("null"));
          if (!pushLands) throw std::runtime_error("offline");
          co_await db().execute("UPDATE local_jobs SET synced = 1");
        });
  }
  // A page whose button asks; the answer lands in answer_.
  void open(WidgetTester& t) {
    t.pumpWidget(
        App({.home = Scaffold({.body = Builder({.builder = [this](BuildContext& c) {
                                 BuildContext* ctx = &c;
                                 return TextButton(
                                     {.key = ValueKey("clear-cache"),
                                      .onPressed = [this, ctx] { ask(ctx); },
                                      .child = Text("Clear offline cache")});
                               }})})}));
  }
  // The question is a task of the page around the button, left to it as the app's pages do.
  void ask(BuildContext* ctx) {
    auto f = mayClearOfflineCache(*ctx->findAncestorState<StateBase>()).future();
    f.onComplete([this, f]() mutable {
      if (!f.error()) answer_ = std::move(f).get();
    });
  }
  sqlite::Database& db() { return local_.db(); }

  testing::ManagedDatabase local_;
  std::vector<std::string> pushes_;
  std::optional<bool> answer_;
};

TEST_F(OfflineCacheClearTest, OnlyChangesThePushLeftBehindAreNamedAndOnlyAYesGoesOn) {
  struct Case {
    const char* what;
    int unsynced;
    bool pushLands;
    const char* tap;  // none: nothing asked
    const char* text;
    bool answer;
  } cases[] = {
      {"nothing unsynced", 0, false, nullptr, nullptr, true},
      {"the push lands", 3, true, nullptr, nullptr, true},
      {"offline, Cancel", 3, false, "keep-unsynced",
       "3 changes made on this device have not reached the cloud yet. Clearing the offline cache "
       "drops them.",
       false},
      {"offline, one change, Clear anyway", 1, false, "drop-unsynced",
       "1 change made on this device has not reached the cloud yet. Clearing the offline cache "
       "drops it.",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seed(c.unsynced, c.pushLands);
    answer_.reset();
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("clear-cache")));
    t.pumpAndSettle();
    EXPECT_EQ(pushes_, std::vector<std::string>{"A/O1"}) << "pushed first, as the owner";
    if (c.tap) {
      ASSERT_TRUE(t.exists(find::text("Unsynced changes")));
      EXPECT_TRUE(t.exists(find::text(c.text)));
      EXPECT_TRUE(t.exists(find::text("Clear anyway")));
      EXPECT_FALSE(answer_) << "no answer before the user's";
      t.tap(find::byKey(ValueKey(c.tap)));
      t.pumpAndSettle();
    }
    EXPECT_FALSE(t.exists(find::text("Unsynced changes")));
    EXPECT_EQ(answer_, c.answer);
    EXPECT_EQ(db().rawQuery("SELECT COUNT(*) AS n FROM local_jobs").get()[0]["n"].asInteger(),
              c.unsynced + 1)
        << "asking empties nothing";
  }
}

// The page goes while the push is on its way: it used to ask on the gone page's context.
TEST_F(OfflineCacheClearTest, APageLeftWhileThePushRunsIsAskedNothing) {
  seed(2, false);
  auto held = std::make_shared<base::Completer<void>>();
  LocalWorkspaceService::instance().setUnsyncedPush(
      [held](std::string, std::optional<std::string>) { return held->future(); });
  WidgetTester t;
  open(t);
  t.tap(find::byKey(ValueKey("clear-cache")));
  t.pump();
  t.pumpWidget(SizedBox({}));
  held->completeError(std::make_exception_ptr(std::runtime_error("offline")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Unsynced changes")));
  EXPECT_FALSE(answer_);
}

}  // namespace
}  // namespace app
