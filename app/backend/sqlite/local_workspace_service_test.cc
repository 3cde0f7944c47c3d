#include "app/backend/sqlite/local_workspace_service.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/foundation/app_logger.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using Prefs = std::map<std::string, std::string>;

class LocalWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPrefs({});
    AppLogger::resetInstanceForTesting();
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
  void seedBusinessRows() {
    db().execute(
            "INSERT INTO local_jobs (job_Id) VALUES ('J1');"
            "INSERT INTO local_clients (client_id) VALUES ('C1');"
            "INSERT INTO local_job_sessions (session_id, job_id) VALUES ('s1', 'J1');"
            "INSERT INTO local_job_parts (job_part_id, local_job_id, part_id) VALUES ('jp', 'J1', "
            "1);")
        .get();
  }
  std::int64_t count(const std::string& table) {
    return db().rawQuery("SELECT COUNT(*) AS n FROM " + table).get()[0]["n"].asInteger();
  }
  bool businessRowsLeft() {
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
  service().clearOnSignOut().get();
  EXPECT_FALSE(businessRowsLeft());
  EXPECT_TRUE(prefsNow().empty());

  service().ensureWorkspaceFor(std::string("O1"), "B").get();
  EXPECT_TRUE(logs().empty()) << "nothing left to empty";
  EXPECT_EQ(prefsNow()["baltrune_last_local_user_id"], "B");
}

TEST_F(LocalWorkspaceTest, FailedEmptyingKeepsTheOldOwnerAndIsRetriedOnTheNextSwitch) {
  seedBusinessRows();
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

  db().execute("DROP TRIGGER keep_jobs").get();
  service().ensureWorkspaceFor(std::string("O1"), "B").get();
  EXPECT_FALSE(businessRowsLeft());
  EXPECT_EQ(prefsNow()["baltrune_last_local_user_id"], "B");
}

TEST_F(LocalWorkspaceTest, ClearingWithoutAnOpenDatabaseOnlyWarns) {
  SQLiteManager::resetForTesting();
  setPrefs({{"baltrune_last_jobs_pull", "x"}});
  EXPECT_NO_THROW(service().clearBusinessData().get());
  auto lines = logs();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->level, LogLevel::warn);
  EXPECT_EQ(lines[0]->message, "SQLite clear failed");
  EXPECT_TRUE(prefsNow().empty()) << "bookmarks go even so";
}

}  // namespace
}  // namespace app
