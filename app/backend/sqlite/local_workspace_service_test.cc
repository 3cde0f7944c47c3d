/*
 * Runs the workspace service against a test database and an in-memory preference store, and checks
 * rows, owner keys and log lines after its calls. The first fixture works with rows already
 * synced, so owner changes and sign-out may empty them at once; the derived one adds an unsynced
 * row per mirrored table and a scripted push hook, to show when rows are held back. The service is
 * one instance for the whole process, so the fixtures replace its store, hook and permission
 * around each test.
 */
#include "app/backend/sqlite/local_workspace_service.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/foundation/app_logger.h"
#include "base/async.h"
#include "base/clock.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using Prefs = std::map<std::string, std::string>;

class LocalWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPrefs({});
    AppLogger::resetInstanceForTesting();
    // These two rows stand outside the business tables; the owner-change test checks that both
    // survive each case.
    db().execute(
            "CREATE TABLE IF NOT EXISTS user_profiles (id TEXT PRIMARY KEY);"
            "INSERT INTO user_profiles VALUES ('saved-account');"
            "INSERT INTO deleted_job_parts VALUES ('jp-gone', 'J1', 1);")
        .get();
  }
  void TearDown() override {
    prefs::Preferences::setInstanceForTesting(nullptr);
    AppLogger::resetInstanceForTesting();
  }
  void setPrefs(const Prefs& values) {
    std::map<std::string, base::Json> initial;
    for (const auto& [k, v] : values) initial[k] = v;
    // A whole new store, not an update, so no key from an earlier case can show up in prefsNow.
    store_ = std::make_shared<prefs::InMemoryPreferences>(initial);
    prefs::Preferences::setInstanceForTesting(store_);
  }
  Prefs prefsNow() {
    Prefs out;
    for (const auto& key : store_->getKeys()) out[key] = store_->getString(key).value_or("?");
    return out;
  }
  static LocalWorkspaceService& service() { return LocalWorkspaceService::instance(); }
  sqlite::Database& db() { return local_.db(); }
  // Rows the backend already holds (synced).
  void seedBusinessRows() {
    db().execute(
            "INSERT INTO local_jobs (job_Id, synced) VALUES ('J1', 1);"
            "INSERT INTO local_clients (client_id, synced) VALUES ('C1', 1);"
            "INSERT INTO local_job_sessions (session_id, job_id, synced) VALUES ('s1', 'J1', 1);"
            "INSERT INTO local_job_parts (job_part_id, local_job_id, part_id, synced) VALUES "
            "('jp', 'J1', 1, 1);")
        .get();
  }
  std::int64_t count(const std::string& table) {
    return db().rawQuery("SELECT COUNT(*) AS n FROM " + table).get()[0]["n"].asInteger();
  }
  bool businessRowsLeft() {
    // Adds up the four tables that seedBusinessRows fills, so a single row left in one is enough
    // for true.
    return count("local_jobs") + count("local_clients") + count("local_job_sessions") +
               count("local_job_parts") >
           0;
  }

  testing::ManagedDatabase local_;
  std::shared_ptr<prefs::InMemoryPreferences> store_;
  // What the workspace logged since the last clear.
  std::vector<LogEntryPtr> logs() {
    std::vector<LogEntryPtr> out;
    for (const auto& e : AppLogger::instance().entries())
      if (e->tag == "LocalWorkspace") out.push_back(e);
    return out;
  }
};

TEST_F(LocalWorkspaceTest, OwnerChangesDecideWhetherTheDataIsEmptied) {
  struct Case {
    const char* name;
    Prefs before;
    bool rows;
    std::optional<std::string> org;
    std::string user;
    bool emptied;
    Prefs after;
  };
  const Prefs bookmarks = {{"baltrune_last_jobs_pull", "x"},
                           {"baltrune_last_clients_pull", "x"},
                           {"baltrune_last_parts_pull", "x"}};
  auto with = [&](Prefs p, bool withBookmarks) {
    if (withBookmarks) p.insert(bookmarks.begin(), bookmarks.end());
    return p;
  };
  const Prefs userA = {{"baltrune_last_local_user_id", "A"}, {"baltrune_last_local_org_id", "O1"}};
  const Prefs userB = {{"baltrune_last_local_user_id", "B"}, {"baltrune_last_local_org_id", "O1"}};
  const Prefs userAO2 = {{"baltrune_last_local_user_id", "A"},
                         {"baltrune_last_local_org_id", "O2"}};
  // The second case passes " O1 " and expects O1 to be stored, which pins the trimming. The cases
  // that empty expect the maps without bookmarks, as those are removed with the rows. An empty
  // user id changes nothing even though O2 differs from O1.
  const Case cases[] = {
      {"fresh install", {}, false, "O1", "A", false, userA},
      {"first sign-in over leftover rows", {}, true, " O1 ", "A", true, userA},
      {"same user again", with(userA, true), true, "O1", "A", false, with(userA, true)},
      {"same user before the organization is known", with(userA, true), true, std::nullopt, "A",
       false, with(userA, true)},
      {"another user without sign-out", with(userA, true), true, "O1", "B", true, userB},
      {"same user, other organization", with(userA, true), true, "O2", "A", true, userAO2},
      {"empty user id", with(userA, true), true, "O2", "", false, with(userA, true)},
  };
  for (const auto& c : cases) {
    // The cases share one database, so rows left by the case before are removed first.
    db().execute(
            "DELETE FROM local_jobs; DELETE FROM local_clients;"
            "DELETE FROM local_job_sessions; DELETE FROM local_job_parts;")
        .get();
    if (c.rows) seedBusinessRows();
    setPrefs(c.before);
    AppLogger::resetInstanceForTesting();

    service().ensureWorkspaceFor(c.org, c.user).get();

    EXPECT_EQ(businessRowsLeft(), c.rows && !c.emptied) << c.name;
    EXPECT_EQ(prefsNow(), c.after) << c.name;
    // Emptying writes one info line; a call that changes nothing, or finds nothing to empty,
    // writes none.
    EXPECT_EQ(logs().size(), c.emptied ? 1u : 0u) << c.name;
    EXPECT_EQ(count("user_profiles"), 1) << c.name;
    EXPECT_EQ(count("deleted_job_parts"), 1) << c.name;
  }
}

TEST_F(LocalWorkspaceTest, SwitchLogsTheOldAndNewOwner) {
  setPrefs({{"baltrune_last_local_user_id", "A"}});
  service().ensureWorkspaceFor(std::nullopt, "B").get();
  auto lines = logs();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->level, LogLevel::info);
  EXPECT_EQ(lines[0]->message,
            "Clearing local cache for account/org change (was user=A org=null \u2192 user=B "
            "org=null)");
}

TEST_F(LocalWorkspaceTest, SignOutEmptiesAndForgetsTheOwnerSoTheNextUserFindsNothing) {
  seedBusinessRows();
  setPrefs({{"baltrune_last_local_user_id", "A"}, {"baltrune_last_local_org_id", "O1"}});
  // The seeded rows are all synced, so the count after the push is 0 and sign-out may empty.
  service().clearOnSignOut().get();
  EXPECT_FALSE(businessRowsLeft());
  EXPECT_TRUE(prefsNow().empty());

  // With no remembered user and no rows, B is stored straight away without a clearing, hence no
  // log line.
  service().ensureWorkspaceFor(std::string("O1"), "B").get();
  EXPECT_TRUE(logs().empty()) << "nothing left to empty";
  EXPECT_EQ(prefsNow()["baltrune_last_local_user_id"], "B");
}

TEST_F(LocalWorkspaceTest, FailedEmptyingKeepsTheOldOwnerAndIsRetriedOnTheNextSwitch) {
  seedBusinessRows();
  // The abort makes the delete fail with a message other than a missing table, so
  // deleteBusinessRows reports false and the new owner is not stored.
  db().execute(
          "CREATE TRIGGER keep_jobs BEFORE DELETE ON local_jobs BEGIN SELECT RAISE(ABORT, "
          "'locked');"
          " END;")
      .get();
  setPrefs({{"baltrune_last_local_user_id", "A"}, {"baltrune_last_local_org_id", "O1"}});

  service().ensureWorkspaceFor(std::string("O1"), "B").get();
  EXPECT_EQ(count("local_jobs"), 1);
  EXPECT_EQ(prefsNow()["baltrune_last_local_user_id"], "A")
      << "B must not take over rows that are still A's";

  // With the obstacle gone the same call succeeds, since A was still remembered and the change is
  // seen again.
  db().execute("DROP TRIGGER keep_jobs").get();
  service().ensureWorkspaceFor(std::string("O1"), "B").get();
  EXPECT_FALSE(businessRowsLeft());
  EXPECT_EQ(prefsNow()["baltrune_last_local_user_id"], "B");
}

TEST_F(LocalWorkspaceTest, ClearingWithoutAnOpenDatabaseOnlyWarns) {
  // After this SQLiteManager::database() throws, which emptyBusinessTables must turn into a
  // warning.
  SQLiteManager::resetForTesting();
  setPrefs({{"baltrune_last_jobs_pull", "x"}});
  EXPECT_NO_THROW(service().clearBusinessData().get());
  auto lines = logs();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->level, LogLevel::warn);
  EXPECT_EQ(lines[0]->message, "SQLite clear failed");
  EXPECT_TRUE(prefsNow().empty()) << "bookmarks go even so";
}

// One unsynced row in each mirrored table.
const char* const kUnsyncedEdits[] = {
    "INSERT INTO local_jobs (job_Id) VALUES ('J2')",
    "INSERT INTO local_job_sessions (session_id, job_id) VALUES ('s2', 'J2')",
    "INSERT INTO local_clients (client_id) VALUES ('C2')",
    "INSERT INTO local_parts (part_id) VALUES ('P2')",
    "INSERT INTO local_job_parts (job_part_id, local_job_id, part_id) VALUES ('jp2', 'J2', 2)",
    "INSERT INTO local_job_tasks (task_id, local_job_id, title) VALUES ('t2', 'J2', 'Check')",
};

// Records the pushes asked for; `marksSynced` makes a push land, `fails` makes it throw and
// `hangs` makes it never answer.
struct PushRecorder {
  // One entry per call as user/organization, such as A/O1, or A/null without an organization.
  std::vector<std::string> calls;
  bool marksSynced = false;
  bool fails = false;
  bool hangs = false;
  std::shared_ptr<base::Completer<void>> never = std::make_shared<base::Completer<void>>();

  LocalWorkspaceService::UnsyncedPush hook(sqlite::Database& db) {
    // A lambda coroutine reaches its captures through the lambda object, so the stored hook, this
    // recorder and db must all stay alive while a push runs.
    return [this, &db](std::string user, std::optional<std::string> org) -> base::Future<void> {
      // Noted before any waiting or throwing, so hanging and failing pushes are recorded too.
      calls.push_back(user + "/" + org.value_or("null"));
      if (hangs) co_await never->future();
      if (fails) throw std::runtime_error("offline");
      if (marksSynced)
        for (const char* t : {"local_jobs", "local_job_sessions", "local_clients", "local_parts",
                              "local_job_parts", "local_job_tasks"})
          co_await db.execute(std::string("UPDATE ") + t + " SET synced = 1");
    };
  }
};

class UnsyncedWorkspaceTest : public LocalWorkspaceTest {
 protected:
  void SetUp() override {
    LocalWorkspaceTest::SetUp();
    reset();
  }
  // Owner A in O1, two rows per table of which one is unsynced, a push that does nothing.
  void reset() {
    for (const char* t : {"local_jobs", "local_job_sessions", "local_clients", "local_parts",
                          "local_job_parts", "local_job_tasks"})
      db().execute(std::string("DELETE FROM ") + t).get();
    // Fills four of the six tables; local_parts and local_job_tasks get just the unsynced row from
    // the loop after it.
    seedBusinessRows();
    // The inserts leave synced out, and the tests count each such row as unsynced: six in all.
    for (const char* edit : kUnsyncedEdits) db().execute(edit).get();
    setPrefs({{"baltrune_last_local_user_id", "A"}, {"baltrune_last_local_org_id", "O1"}});
    AppLogger::resetInstanceForTesting();
    // Assigning a fresh recorder keeps push_ at the same address, which the hook holds on to.
    push_ = {};
    service().setUnsyncedPush(push_.hook(db()));
  }
  void TearDown() override {
    // The service outlives the fixture, so the hook must go before push_ and the database it
    // points to are destroyed.
    service().setUnsyncedPush(nullptr);
    service().allowDroppingUnsynced(false);
    LocalWorkspaceTest::TearDown();
  }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& e : logs()) out.push_back(e->message);
    return out;
  }
  PushRecorder push_;
};

TEST_F(UnsyncedWorkspaceTest, EveryMirroredTableCountsAndAMissingTableCountsNone) {
  // One unsynced row in each of six tables. Dropping local_job_tasks takes one away, marking
  // local_jobs synced another: 6, 5, 4.
  EXPECT_EQ(service().countUnsyncedRows().get(), 6);
  db().execute("DROP TABLE local_job_tasks").get();
  EXPECT_EQ(service().countUnsyncedRows().get(), 5);
  db().execute("UPDATE local_jobs SET synced = 1").get();
  EXPECT_EQ(service().countUnsyncedRows().get(), 4);
}

// What decides is the count after the push, not the push's own outcome: the third case answers
// normally, marks nothing, and the rows are kept as in the offline case.
TEST_F(UnsyncedWorkspaceTest, SignOutPushesFirstAndKeepsWhatDidNotGoUp) {
  struct Case {
    const char* name;
    bool marksSynced, fails;
    bool kept;
  } cases[] = {
      {"push lands", true, false, false},
      {"push fails (offline)", false, true, true},
      {"push answers but rows stay unsynced", false, false, true},
  };
  for (const auto& c : cases) {
    reset();
    push_.marksSynced = c.marksSynced;
    push_.fails = c.fails;

    service().clearOnSignOut().get();

    EXPECT_EQ(push_.calls, std::vector<std::string>{"A/O1"}) << c.name;
    EXPECT_EQ(count("local_jobs") > 0, c.kept) << c.name;
    EXPECT_EQ(prefsNow().count("baltrune_last_local_user_id") > 0, c.kept) << c.name;
    if (c.kept) {
      // The last line is compared, because a failed push logs a warning before it.
      EXPECT_EQ(messages().back(), "Keeping the local workspace at sign-out: 6 unsynced changes")
          << c.name;
      // The same user signing in again takes the workspace over as it is.
      service().ensureWorkspaceFor(std::string("O1"), "A").get();
      EXPECT_EQ(service().countUnsyncedRows().get(), 6) << c.name;
    }
  }
}

TEST_F(UnsyncedWorkspaceTest, APushThatNeverAnswersDoesNotHoldUpTheSignOut) {
  base::FakeClock clock;
  push_.hangs = true;
  // Started without waiting, so that moving the clock by kPushCap lets the timeout end the push
  // and get can return.
  auto done = service().clearOnSignOut();
  clock.advance(LocalWorkspaceService::kPushCap);
  done.get();
  // J1 from the seed and J2 from the unsynced inserts.
  EXPECT_EQ(count("local_jobs"), 2) << "nothing confirmed, nothing emptied";
  EXPECT_EQ(prefsNow()["baltrune_last_local_user_id"], "A");
}

TEST_F(UnsyncedWorkspaceTest, AnotherOwnerGetsTheWorkspaceOnlyAfterTheDropIsAllowed) {
  // Answered from the remembered keys alone, which is why no push is recorded.
  EXPECT_EQ(service().unsyncedRowsLostTo(std::string("O1"), std::string("A")).get(), 0)
      << "the owner itself loses nothing";
  EXPECT_TRUE(push_.calls.empty());
  EXPECT_EQ(service().unsyncedRowsLostTo(std::string("O1"), std::string("B")).get(), 6);
  EXPECT_EQ(service().unsyncedRowsLostTo(std::nullopt, std::nullopt).get(), 6);
  EXPECT_EQ(service().unsyncedRowsLostTo(std::string("O2"), std::string("A")).get(), 6);

  // The push does nothing here, so 6 rows stay unsynced and, without permission, A remains the
  // owner.
  service().ensureWorkspaceFor(std::string("O1"), "B").get();
  EXPECT_EQ(service().keptForPreviousOwner(), 6);
  EXPECT_EQ(count("local_jobs"), 2);
  EXPECT_EQ(prefsNow()["baltrune_last_local_user_id"], "A");
  EXPECT_EQ(messages().back(), "Kept 6 unsynced changes of user=A org=O1 from user=B org=O1");

  service().allowDroppingUnsynced(true);
  // The push is tried again and still leaves 6, but now they may be dropped, so B is stored and
  // kept_ returns to 0.
  service().ensureWorkspaceFor(std::string("O1"), "B").get();
  EXPECT_EQ(service().keptForPreviousOwner(), 0);
  EXPECT_FALSE(businessRowsLeft());
  EXPECT_EQ(prefsNow()["baltrune_last_local_user_id"], "B");

  // The agreement covered that change only.
  for (const char* edit : kUnsyncedEdits) db().execute(edit).get();
  // These rows are now B's; the permission was used up by the last change, so C is refused as B
  // was.
  service().ensureWorkspaceFor(std::string("O1"), "C").get();
  EXPECT_EQ(service().keptForPreviousOwner(), 6);
}

TEST_F(UnsyncedWorkspaceTest, WhatEmptyingNowWouldDropIsCountedAfterTheOwnersPush) {
  struct Case {
    const char* name;
    bool marksSynced, fails;
    std::int64_t left;
  } cases[] = {
      {"push lands", true, false, 0},
      {"push fails (offline)", false, true, 6},
  };
  for (const auto& c : cases) {
    reset();
    push_.marksSynced = c.marksSynced;
    push_.fails = c.fails;
    // The count is taken after the push, so a push that lands leaves 0 and an offline one all 6,
    // with no row deleted in either.
    EXPECT_EQ(service().unsyncedRowsAfterPush().get(), c.left) << c.name;
    EXPECT_EQ(push_.calls, std::vector<std::string>{"A/O1"}) << c.name;
    EXPECT_EQ(count("local_jobs"), 2) << c.name << ": counting empties nothing";
  }
}

TEST_F(UnsyncedWorkspaceTest, ASyncWaitsUntilTheWorkspaceIsTheSignedInOwners) {
  struct Case {
    const char* name;
    std::optional<std::string> org;
    std::string user;
    bool held;
  } cases[] = {
      {"its owner", std::string("O1"), "A", false},
      {"its owner, organization not known yet", std::nullopt, "A", false},
      {"its owner in another organization", std::string("O2"), "A", true},
      {"another user", std::string("O1"), "B", true},
  };
  // A missing organization is not a mismatch, so A without one is not held, while O2 or user B is.
  for (const auto& c : cases) EXPECT_EQ(service().heldFrom(c.org, c.user).get(), c.held) << c.name;

  // A restart whose owner change never ran (offline): nobody is remembered for these rows.
  setPrefs({});
  // Without a remembered user even A counts as a change and must wait for ensureWorkspaceFor.
  EXPECT_TRUE(service().heldFrom(std::string("O1"), "A").get());

  reset();
  service().ensureWorkspaceFor(std::string("O1"), "B").get();
  ASSERT_EQ(service().keptForPreviousOwner(), 6);
  EXPECT_TRUE(service().heldFrom(std::string("O1"), "B").get());
  // kept_ is still 6, and that outweighs A being the remembered owner.
  EXPECT_TRUE(service().heldFrom(std::string("O1"), "A").get()) << "kept until answered";
  service().allowDroppingUnsynced(true);
  service().ensureWorkspaceFor(std::string("O1"), "B").get();
  EXPECT_FALSE(service().heldFrom(std::string("O1"), "B").get());
}

TEST_F(UnsyncedWorkspaceTest, AnOrganizationChangePushesUnderTheOldOrganizationFirst) {
  // The landed push brings the count to 0, so no permission is needed for the move to O2. The
  // recorded A/O1 shows the old organization was used.
  push_.marksSynced = true;
  service().ensureWorkspaceFor(std::string("O2"), "A").get();
  EXPECT_EQ(push_.calls, std::vector<std::string>{"A/O1"});
  EXPECT_FALSE(businessRowsLeft());
  EXPECT_EQ(prefsNow()["baltrune_last_local_org_id"], "O2");
}

}  // namespace
}  // namespace app
