// Saved accounts on the local database and an in-memory secure store, with no backend session:
// the record's row form, what a start reads from older rows, and the marks of add and remove.
#include "app/auth/multi_session_manager.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "base/debug_log.h"
#include "base/run_loop.h"

namespace app {
namespace {

using base::runUntil;

TEST(UserProfileTest, RowRoundTripAndLenientReads) {
  UserProfile p;
  p.id = "u1";
  p.label = "Day job";
  p.supabaseUrl = "https://a.example";
  p.supabaseAnonKey = "key-a";
  p.accessToken = "at";
  p.refreshToken = "rt";
  p.userId = "u1";
  p.organizationId = "org-1";
  p.isActive = true;
  p.createdAt = base::DateTime::local(2026, 3, 4, 5, 6, 7);
  EXPECT_EQ(UserProfile::fromMap(sqlite::Row(p.toMap())), p);
  EXPECT_EQ(sqlite::Row(p.toMap())["created_at"], sqlite::Value("2026-03-04T05:06:07.000"));

  // Only the integer 1 is active; a date that does not parse is no date.
  for (const sqlite::Value& mark : {sqlite::Value(2), sqlite::Value("1"), sqlite::Value()}) {
    sqlite::Row row({{"id", "x"}, {"is_active", mark}, {"created_at", "yesterday"}});
    const UserProfile read = UserProfile::fromMap(row);
    EXPECT_FALSE(read.isActive);
    EXPECT_FALSE(read.createdAt);
  }

  const UserProfile copy = p.copyWith({.isActive = false, .label = "Side work", .userId = "u9"});
  EXPECT_FALSE(copy.isActive);
  EXPECT_EQ(copy.label, "Side work");
  EXPECT_EQ(copy.userId, "u9");
  EXPECT_EQ(copy.refreshToken, "rt");
  EXPECT_EQ(copy.id, "u1");
  EXPECT_EQ(copy.organizationId, "org-1");
  EXPECT_EQ(copy.createdAt, p.createdAt);
}

class MultiSessionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SupabaseConfigService::instance().setStorage(secrets_);
    runUntil(SupabaseConfigService::instance().loadConfig());
    manager().resetForTesting();
  }
  void TearDown() override {
    manager().resetForTesting();
    SupabaseConfigService::instance().setStorage(nullptr);
  }
  static MultiSessionManager& manager() { return MultiSessionManager::instance(); }

  // id -> is_active as stored, in table order.
  std::vector<std::pair<std::string, std::int64_t>> storedMarks() {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& r : db_.db().rawQuery("SELECT id, is_active FROM user_profiles").get())
      out.emplace_back(r["id"].asText(), r["is_active"].asInteger());
    return out;
  }
  std::optional<std::string> activeId() {
    auto a = manager().activeProfile();
    return a ? std::optional(a->id) : std::nullopt;
  }

  testing::ManagedDatabase db_;
  std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
};

TEST_F(MultiSessionManagerTest, OlderRowsAreReadAsTheyAreAndTidiedAtTheNextSave) {
  // A table of an older build: no primary key, so ids may repeat; tokens still in the columns.
  db_.db()
      .execute(
          "CREATE TABLE user_profiles (id TEXT, label TEXT NOT NULL, supabase_url TEXT NOT NULL,"
          " supabase_anon_key TEXT NOT NULL, access_token TEXT, refresh_token TEXT, user_id TEXT,"
          " organization_id TEXT, is_active INTEGER DEFAULT 0, created_at TEXT);"
          "INSERT INTO user_profiles VALUES ('a', 'first A', 'u', 'k', 'at-a', 'rt-a', 'a', NULL,"
          " 0, NULL);"
          "INSERT INTO user_profiles VALUES ('b', 'B', 'u', 'k', NULL, NULL, 'b', NULL, 1, NULL);"
          "INSERT INTO user_profiles VALUES ('a', 'last A', 'u', 'k', 'at-a2', 'rt-a2', 'a', NULL,"
          " 1, NULL);")
      .get();
  runUntil(manager().initialize());
  ASSERT_EQ(manager().profiles().size(), 3u);
  EXPECT_EQ(activeId(), "b");  // the first one marked active
  EXPECT_EQ(manager().profiles()[0].refreshToken, "rt-a");

  runUntil(manager().addProfile("Side work"));
  const auto list = manager().profiles();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].label, "last A");  // first place, last record
  EXPECT_EQ(list[1].id, "b");
  EXPECT_EQ(storedMarks(),
            (std::vector<std::pair<std::string, std::int64_t>>{
                {"a", 0}, {"b", 0}, {list[2].id, 1}}));
  EXPECT_TRUE(db_.db()
                  .rawQuery("SELECT id FROM user_profiles WHERE access_token IS NOT NULL OR "
                            "refresh_token IS NOT NULL")
                  .get()
                  .empty());
  EXPECT_EQ(base::Json::parse(secrets_->entries().at("saved_account_tokens.a")),
            (base::Json{{"access_token", "at-a2"}, {"refresh_token", "rt-a2"}}));

  // A new start reads the tokens back from secure storage.
  manager().resetForTesting();
  runUntil(manager().initialize());
  EXPECT_EQ(manager().profiles()[0].refreshToken, "rt-a2");
  EXPECT_EQ(activeId(), list[2].id);
}

TEST_F(MultiSessionManagerTest, AddedAccountsArePendingOnTheEndpointInForce) {
  runUntil(manager().initialize());
  const UserProfile first = runUntil(manager().addProfile("Day job"));
  const UserProfile second = runUntil(manager().addProfile("Side work"));
  EXPECT_NE(first.id, second.id);  // made within one millisecond, still apart
  EXPECT_EQ(activeId(), second.id);
  EXPECT_TRUE(second.isActive);
  EXPECT_EQ(second.supabaseUrl, SupabaseConfigService::defaultUrl());
  EXPECT_EQ(second.supabaseAnonKey, SupabaseConfigService::defaultAnonKey());
  EXPECT_FALSE(second.userId);
  EXPECT_FALSE(second.refreshToken);
  EXPECT_EQ(storedMarks(), (std::vector<std::pair<std::string, std::int64_t>>{
                               {first.id, 0}, {second.id, 1}}));

  // Without a backend session nothing is saved; no account stays active.
  runUntil(manager().prepareAddAnotherAccount());
  EXPECT_FALSE(manager().activeProfile());
  EXPECT_EQ(storedMarks(), (std::vector<std::pair<std::string, std::int64_t>>{
                               {first.id, 0}, {second.id, 0}}));
}

// After every removal the account a new start would pick is the one in use now.
TEST_F(MultiSessionManagerTest, RemovingKeepsStoredAndHeldActiveMarksEqual) {
  runUntil(manager().initialize());
  const std::string a = runUntil(manager().addProfile("A")).id;
  const std::string b = runUntil(manager().addProfile("B")).id;
  const std::string c = runUntil(manager().addProfile("C")).id;
  secrets_->entries()["saved_account_tokens." + c] = R"({"refresh_token":"rt-c"})";

  struct Step {
    std::string remove;
    std::optional<std::string> active;
  };
  for (const Step& step : {Step{b, c}, Step{c, a}, Step{a, std::nullopt}}) {
    SCOPED_TRACE("remove " + step.remove);
    bool notified = false;
    auto id = manager().addListener([&] { notified = true; });
    runUntil(manager().removeProfile(step.remove));
    manager().removeListener(id);
    EXPECT_TRUE(notified);
    EXPECT_EQ(activeId(), step.active);
    EXPECT_FALSE(secrets_->entries().count("saved_account_tokens." + step.remove));
    for (const auto& [storedId, mark] : storedMarks()) EXPECT_EQ(mark == 1, storedId == step.active);

    manager().resetForTesting();
    runUntil(manager().initialize());
    EXPECT_EQ(activeId(), step.active);
  }
  EXPECT_TRUE(manager().profiles().empty());
}

// Holds the next write until released, as a slow keyring would.
class HeldStorage : public InMemorySecureStorage {
 public:
  base::Future<void> write(const std::string& key, const std::string& value) override {
    if (!holdNext) return InMemorySecureStorage::write(key, value);
    holdNext = false;
    return afterRelease(key, value);
  }
  bool holdNext = false;
  base::Completer<void> release;

 private:
  base::Future<void> afterRelease(std::string key, std::string value) {
    co_await release.future();
    co_await InMemorySecureStorage::write(key, value);
  }
};

TEST_F(MultiSessionManagerTest, AWriteHeldUpDoesNotPutBackAnOlderList) {
  auto held = std::make_shared<HeldStorage>();
  SupabaseConfigService::instance().setStorage(held);
  runUntil(manager().initialize());
  runUntil(manager().addProfile("A"));
  held->holdNext = true;
  auto addB = manager().addProfile("B");  // its first token write waits
  auto addC = manager().addProfile("C");
  const std::string c = manager().profiles().back().id;
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  held->release.complete();
  runUntil(addB);
  runUntil(addC);
  const auto stored = storedMarks();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored.back(), (std::pair<std::string, std::int64_t>{c, 1}));
}

TEST_F(MultiSessionManagerTest, LockedSecureStorageStillSavesTheRows) {
  runUntil(manager().initialize());
  secrets_->failWith = "locked";
  std::vector<std::string> console;
  base::setDebugConsoleSink([&](std::string_view l) { console.emplace_back(l); });
  const std::string a = runUntil(manager().addProfile("A")).id;
  base::setDebugConsoleSink({});
  EXPECT_EQ(storedMarks(), (std::vector<std::pair<std::string, std::int64_t>>{{a, 1}}));
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].rfind("MultiSessionManager._saveProfiles secure storage: ", 0), 0u);
}

}  // namespace
}  // namespace app
