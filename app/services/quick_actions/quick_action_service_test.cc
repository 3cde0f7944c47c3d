// The quick-action catalogue and the device's choice: what each stored value reads as, that the
// cache answers until it is cleared, and that saves nobody waits for land in the order made.
#include "app/services/quick_actions/quick_action_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "base/json.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using Ids = std::vector<std::string>;

// Written out instead of taken from defaultIds(), so a change to the registry's list or its order
// fails a test.
const Ids kDefaults = {"dispatch", "add_job",  "add_client",  "invoice", "expenses",
                       "time",     "calendar", "plan_houses", "all_jobs"};

// The service is one instance for the whole process, so each test starts with a new store and an
// empty cache and takes both away again afterwards.
class QuickActionServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { use(std::make_shared<prefs::InMemoryPreferences>()); }
  void TearDown() override {
    service().clearCache();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  // Clearing the cache belongs to the swap: otherwise the next read would still answer with ids
  // from the earlier store.
  void use(std::shared_ptr<prefs::InMemoryPreferences> store) {
    store_ = std::move(store);
    prefs::Preferences::setInstanceForTesting(store_);
    service().clearCache();
  }
  static QuickActionService& service() { return QuickActionService::instance(); }
  // The ids that survive the catalogue lookup, in order, for comparing with what getIds returns.
  static Ids actionIds() {
    Ids out;
    for (const auto& a : service().getActions().get()) out.push_back(a.id);
    return out;
  }
  std::optional<std::string> stored() { return store_->getString(QuickActionService::kPrefKey); }

  std::shared_ptr<prefs::InMemoryPreferences> store_;
};

TEST(QuickActionRegistryTest, TheCatalogueItsDefaultsAndExactLookup) {
  const auto& all = QuickActionRegistry::all();
  ASSERT_EQ(all.size(), 23u);
  std::set<std::string> ids;
  for (const auto& a : all) {
    // insert reports false when the id is already in the set, which is how a duplicate shows up.
    EXPECT_TRUE(ids.insert(a.id).second) << a.id << " twice";
    // An action either runs in the home screen or has somewhere to go.
    EXPECT_NE(a.runsInApp, a.route.has_value()) << a.id;
  }
  EXPECT_EQ(all.front().id, "dispatch");
  // Index 11 counts from zero, so this pins the twelfth entry as well as its label.
  EXPECT_EQ(all[11].label, "Site · Houses");
  EXPECT_EQ(all.back().id, "maintenance");
  EXPECT_EQ(QuickActionRegistry::defaultIds(), kDefaults);
  for (const auto& id : kDefaults) EXPECT_NE(QuickActionRegistry::byId(id), nullptr) << id;

  ASSERT_NE(QuickActionRegistry::byId("scan"), nullptr);
  EXPECT_EQ(QuickActionRegistry::byId("scan")->route, "/inventory-scan");
  EXPECT_EQ(QuickActionRegistry::byId("scan")->area, "inventoryOps");
  // Another case, a trailing blank and the empty text all miss: the lookup neither folds nor
  // trims.
  EXPECT_EQ(QuickActionRegistry::byId("Scan"), nullptr);
  EXPECT_EQ(QuickActionRegistry::byId("scan "), nullptr);
  EXPECT_EQ(QuickActionRegistry::byId(""), nullptr);
  EXPECT_FALSE(QuickActionRegistry::byId("timesheets")->area.has_value());
}

TEST_F(QuickActionServiceTest, WhatEachStoredValueReadsAs) {
  // ids is what getIds must return and actions what is left once unknown ids are dropped; they
  // differ for "1" and "gone_action".
  struct Case {
    const char* name;
    std::optional<std::string> value;
    Ids ids;
    Ids actions;
  } cases[] = {
      {"nothing stored", std::nullopt, kDefaults, kDefaults},
      {"empty text", "", kDefaults, kDefaults},
      {"an empty list", "[]", {}, {}},
      {"numbers as text", R"([1,"scan"])", {"1", "scan"}, {"scan"}},
      {"an unknown id", R"(["scan","gone_action"])", {"scan", "gone_action"}, {"scan"}},
      {"order kept", R"(["time","dispatch"])", {"time", "dispatch"}, {"time", "dispatch"}},
      {"not JSON", "[dispatch", kDefaults, kDefaults},
      {"not a list", R"({"ids":["scan"]})", kDefaults, kDefaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<prefs::InMemoryPreferences>();
    // Stored before the write count is taken, so this set-up write is not mistaken for one made by
    // reading.
    if (c.value) store->setString(QuickActionService::kPrefKey, *c.value).get();
    use(store);
    const std::size_t writes = store_->writeLog().size();
    // This read fills the cache, and actionIds then answers from it.
    EXPECT_EQ(service().getIds().get(), c.ids);
    EXPECT_EQ(actionIds(), c.actions);
    // Reading never writes: the defaults stay unsaved, unknown ids stay stored.
    EXPECT_EQ(store_->writeLog().size(), writes);
    // With nothing stored this compares two empty optionals, so saved defaults would show up here.
    EXPECT_EQ(stored(), c.value);
  }
}

TEST_F(QuickActionServiceTest, TheCacheAnswersUntilCleared) {
  service().saveIds({"time", "scan"}).get();
  EXPECT_EQ(stored(), R"(["time","scan"])");
  // Another window writes its own choice: this one sees it only after clearing the cache.
  store_->setString(QuickActionService::kPrefKey, R"(["reports"])").get();
  // The store already holds "reports"; the old pair can only come from memory.
  EXPECT_EQ(service().getIds().get(), (Ids{"time", "scan"}));
  service().clearCache();
  EXPECT_EQ(service().getIds().get(), (Ids{"reports"}));
}

TEST_F(QuickActionServiceTest, UnawaitedSavesLandInTheOrderMade) {
  // Three saves are started and only the last is waited for. Its write follows those of a and b,
  // so all three are in the log once c is done.
  auto a = service().saveIds({"dispatch"});
  auto b = service().saveIds({"dispatch", "time"});
  auto c = service().saveIds({"time"});
  // Read before any future is waited for: the last choice counts in memory at once.
  EXPECT_EQ(service().getIds().get(), (Ids{"time"}));
  c.get();
  EXPECT_EQ(store_->writeLog(), (Ids{"set home_quick_action_ids", "set home_quick_action_ids",
                                     "set home_quick_action_ids"}));
  // The log names only the key, so the value left standing is what proves the order.
  EXPECT_EQ(stored(), R"(["time"])");
}

TEST_F(QuickActionServiceTest, ResetWritesTheNineDefaults) {
  // A different choice goes in first, so the reset has something to replace.
  service().saveIds({"scan", "reports", "mileage"}).get();
  service().resetToDefaults().get();
  EXPECT_EQ(stored(), base::Json(kDefaults).dump());
  EXPECT_EQ(actionIds(), kDefaults);
}

TEST_F(QuickActionServiceTest, AFailingStoreFailsTheSaveButKeepsTheChoice) {
  auto failing = std::make_shared<prefs::FailingPreferences>();
  use(failing);
  auto saved = service().saveIds({"scan"});
  EXPECT_THROW(saved.get(), prefs::PreferenceIoError);
  // The cache took the new ids before the write was tried, so the failure does not undo them.
  EXPECT_EQ(service().getIds().get(), (Ids{"scan"}));
  // The next save still tries.
  EXPECT_THROW(service().saveIds({"time"}).get(), prefs::PreferenceIoError);
  // The earlier failure sits in the write chain, yet it does not keep this choice from taking
  // effect.
  EXPECT_EQ(service().getIds().get(), (Ids{"time"}));
}

}  // namespace
}  // namespace app
