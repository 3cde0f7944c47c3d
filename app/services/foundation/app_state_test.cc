#include "app/services/foundation/app_state.h"

#include <gtest/gtest.h>

#include "base/run_loop.h"

namespace app {
namespace {

using prefs::InMemoryPreferences;

class WxAppStateTest : public ::testing::Test {
 protected:
  std::shared_ptr<InMemoryPreferences> install(std::map<std::string, base::Json> stored) {
    auto store = std::make_shared<InMemoryPreferences>(std::move(stored));
    prefs::Preferences::setInstanceForTesting(store);
    return store;
  }
  void TearDown() override { prefs::Preferences::setInstanceForTesting(nullptr); }
};

TEST_F(WxAppStateTest, FirstStartKeepsDefaultsAndWritesNothing) {
  auto store = install({});
  WxAppState state;
  int notified = 0;
  state.addListener([&] { ++notified; });
  base::runUntil(state.initializePersistedState());
  EXPECT_EQ(state.prefs, store);
  EXPECT_FALSE(state.isDarkMode);
  EXPECT_TRUE(state.isFirstRun);
  EXPECT_TRUE(state.pageLoad);
  EXPECT_FALSE(state.isOnline);
  EXPECT_TRUE(state.showPlanningGroup);
  EXPECT_TRUE(state.showPurchasingGroup);
  EXPECT_EQ(state.organizationId, std::nullopt);
  EXPECT_EQ(state.technicianId, "tech_01");
  EXPECT_EQ(state.clientCreateDateTime().millisecondsSinceEpoch(), 1'675'523'400'000);
  EXPECT_EQ(state.partCreateDateTime().millisecondsSinceEpoch(), 1'764'625'560'000);
  EXPECT_FALSE(state.clientCreateDateTime().isUtc());
  EXPECT_TRUE(store->writeLog().empty());
  EXPECT_EQ(notified, 0);
}

TEST_F(WxAppStateTest, OneBadValueKeepsItsDefaultWhileTheOthersRestore) {
  // Each row spoils one key; every other key holds a good value that must still be restored.
  const std::map<std::string, base::Json> good = {
      {"wx_isDarkMode", true},
      {"wx_clientCreateDateTime", 1'700'000'000'000},
      {"wx_isFirstRun", false},
      {"wx_pageLoad", false},
      {"wx_partCreateDateTime", 1'710'000'000'000},
      {"wx_showPlanningGroup", false},
      {"wx_showPurchasingGroup", false},
  };
  for (const auto& [badKey, unused] : good) {
    auto stored = good;
    stored[badKey] =
        badKey.find("DateTime") != std::string::npos ? base::Json("soon") : base::Json("true");
    install(stored);
    WxAppState state;
    base::runUntil(state.initializePersistedState());
    auto want = [&](const char* key, auto restored, auto fallback) {
      return key == badKey ? fallback : restored;
    };
    EXPECT_EQ(state.isDarkMode, want("wx_isDarkMode", true, false)) << badKey;
    EXPECT_EQ(state.clientCreateDateTime().millisecondsSinceEpoch(),
              want("wx_clientCreateDateTime", 1'700'000'000'000, 1'675'523'400'000))
        << badKey;
    EXPECT_EQ(state.isFirstRun, want("wx_isFirstRun", false, true)) << badKey;
    EXPECT_EQ(state.pageLoad, want("wx_pageLoad", false, true)) << badKey;
    EXPECT_EQ(state.partCreateDateTime().millisecondsSinceEpoch(),
              want("wx_partCreateDateTime", 1'710'000'000'000, 1'764'625'560'000))
        << badKey;
    EXPECT_EQ(state.showPlanningGroup, want("wx_showPlanningGroup", false, true)) << badKey;
    EXPECT_EQ(state.showPurchasingGroup, want("wx_showPurchasingGroup", false, true)) << badKey;
  }
}

TEST_F(WxAppStateTest, DateSettersWriteUnderTheirKeysWithoutNotifying) {
  auto store = install({});
  WxAppState state;
  base::runUntil(state.initializePersistedState());
  int notified = 0;
  state.addListener([&] { ++notified; });

  // Microseconds are cut towards minus infinity on the way to milliseconds.
  state.setClientCreateDateTime(base::DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'123'999));
  EXPECT_EQ(store->getInt("wx_clientCreateDateTime"), 1'700'000'000'123);
  state.setClientCreateDateTime(base::DateTime::fromMicrosecondsSinceEpoch(-1'500, true));
  EXPECT_EQ(store->getInt("wx_clientCreateDateTime"), -2);
  EXPECT_FALSE(state.clientCreateDateTime().isUtc());
  state.setPartCreateDateTime(base::DateTime::fromMillisecondsSinceEpoch(1'765'000'000'000));
  EXPECT_EQ(store->getInt("wx_partCreateDateTime"), 1'765'000'000'000);
  EXPECT_EQ(store->writeLog(),
            (std::vector<std::string>{"set wx_clientCreateDateTime", "set wx_clientCreateDateTime",
                                      "set wx_partCreateDateTime"}));
  EXPECT_EQ(notified, 0);

  WxAppState restarted;
  base::runUntil(restarted.initializePersistedState());
  EXPECT_EQ(restarted.partCreateDateTime().millisecondsSinceEpoch(), 1'765'000'000'000);
}

TEST_F(WxAppStateTest, UpdateNotifiesOnceEvenWithoutAChange) {
  WxAppState state;
  int notified = 0;
  state.addListener([&] { ++notified; });
  state.update([](WxAppState&) {});
  EXPECT_EQ(notified, 1);
  state.update([](WxAppState& s) {
    s.isOnline = true;
    s.organizationId = "org-1";
  });
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(state.isOnline);
  EXPECT_EQ(state.organizationId, "org-1");
}

}  // namespace
}  // namespace app
