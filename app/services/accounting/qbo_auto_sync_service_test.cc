/*
 * Checks the parts of the automatic sync that need no backend: the marks in the preferences, the
 * age rule for scheduled runs, the error hook and the trigger names. The preferences, the
 * organization and the error hooks are process-wide, so each test that replaces them puts them
 * back at its end.
 */
#include "app/services/accounting/qbo_auto_sync_service.h"

#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "base/time.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

TEST(QboAutoSyncServiceTest, TheMarkIsKeptPerOrganizationAndOnlyWithOne) {
  auto prefs = std::make_shared<prefs::InMemoryPreferences>();
  prefs::Preferences::setInstanceForTesting(prefs);
  AuthService::instance().setOrganizationContext(std::nullopt);
  base::runUntil(QboAutoSyncService::markDirty(QboSyncTrigger::appClose));
  // Without an organization there is no key to write under, so nothing at all may be stored.
  EXPECT_TRUE(prefs->getKeys().empty());

  AuthService::instance().setOrganizationContext(OrganizationContext{.organizationId = "org-1"});
  base::runUntil(QboAutoSyncService::markDirty(QboSyncTrigger::appClose));
  EXPECT_EQ(prefs->getBool("qbo_pending_push_org-1"), true);
  EXPECT_EQ(prefs->getString("qbo_pending_push_reason_org-1"), "appClose");
  const auto at = prefs->getString("qbo_pending_push_at_org-1");
  ASSERT_TRUE(at);
  // 23 characters is the length of a time with milliseconds, such as 2026-12-18T02:00:00.000.
  EXPECT_GE(at->size(), 23u) << *at;
  EXPECT_EQ(at->find('Z'), std::string::npos) << "local time: " << *at;
  AuthService::instance().setOrganizationContext(std::nullopt);
  prefs::Preferences::setInstanceForTesting(nullptr);
}

TEST(QboAutoSyncServiceTest, AScheduledSyncWaitsOnlyForARecentReadableLastSync) {
  // Against 02:00, a sync at 01:50 is 10 minutes old and holds the run back, one at 01:29 is 31
  // minutes old and does not, and 02:05 gives minus 5 minutes, which is under the limit.
  const auto now = base::DateTime::utc(2026, 12, 18, 2, 0);
  const struct {
    base::Json lastSyncAt;
    bool recent;
  } cases[] = {
      {"2026-12-18T01:50:00Z", true},
      {"2026-12-18T01:50:00.123456+00:00", true},
      {"2026-12-18T01:29:00Z", false},
      {"2026-12-18T02:05:00Z", true},  // ahead of this clock: synced, not owed
      {"yesterday-ish", false},
      {"", false},
      {nullptr, false},
      {12345, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QboAutoSyncService::syncedRecently({{"last_sync_at", c.lastSyncAt}}, now), c.recent)
        << c.lastSyncAt.dump();
  }
  // A connection without the field at all is treated like one holding null.
  EXPECT_FALSE(QboAutoSyncService::syncedRecently(base::Json::object(), now));
}

// With preferences that fail, the mark started by the hook fails too. That second failure must end
// in the console and not come back to the hook.
TEST(QboAutoSyncServiceTest, TheErrorHooksMarkOnceWhenTheMarkItselfFails) {
  prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::FailingPreferences>());
  AuthService::instance().setOrganizationContext(OrganizationContext{.organizationId = "org-1"});
  std::vector<std::string> console;
  base::setDebugConsoleSink([&](std::string_view line) { console.emplace_back(line); });
  // As the app's hook does; the cap keeps a loop from overflowing the stack.
  int hookCalls = 0;
  base::setUnhandledErrorHandler([&](std::exception_ptr) {
    if (++hookCalls <= 5) QboAutoSyncService::markDirtyAfterError();
  });
  base::reportUnhandledError(std::make_exception_ptr(std::runtime_error("a failed save")));
  // The hook and the sink refer to locals of this test, so both are removed before it ends.
  base::setUnhandledErrorHandler(nullptr);
  base::setDebugConsoleSink({});
  AuthService::instance().setOrganizationContext(std::nullopt);
  prefs::Preferences::setInstanceForTesting(nullptr);

  // One call for the reported error and none for the failed mark; a loop would have counted up to
  // 6, where the cap stops it.
  EXPECT_EQ(hookCalls, 1);
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0], "QboAutoSyncService.markDirty: disk full");
}

TEST(QboAutoSyncServiceTest, TriggersPrintUnderTheirTypeName) {
  EXPECT_EQ(triggerName(QboSyncTrigger::paymentRecorded), "paymentRecorded");
  EXPECT_EQ(printedTrigger(QboSyncTrigger::crashRecovery), "QboSyncTrigger.crashRecovery");
}

}  // namespace
}  // namespace app
