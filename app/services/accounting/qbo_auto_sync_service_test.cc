#include "app/services/accounting/qbo_auto_sync_service.h"

#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
#include "base/run_loop.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

TEST(QboAutoSyncServiceTest, TheMarkIsKeptPerOrganizationAndOnlyWithOne) {
  auto prefs = std::make_shared<prefs::InMemoryPreferences>();
  prefs::Preferences::setInstanceForTesting(prefs);
  AuthService::instance().setOrganizationContext(std::nullopt);
  base::runUntil(QboAutoSyncService::markDirty(QboSyncTrigger::appClose));
  EXPECT_TRUE(prefs->getKeys().empty());

  AuthService::instance().setOrganizationContext(OrganizationContext{.organizationId = "org-1"});
  base::runUntil(QboAutoSyncService::markDirty(QboSyncTrigger::appClose));
  EXPECT_EQ(prefs->getBool("qbo_pending_push_org-1"), true);
  EXPECT_EQ(prefs->getString("qbo_pending_push_reason_org-1"), "appClose");
  const auto at = prefs->getString("qbo_pending_push_at_org-1");
  ASSERT_TRUE(at);
  EXPECT_GE(at->size(), 23u) << *at;
  EXPECT_EQ(at->find('Z'), std::string::npos) << "local time: " << *at;
  AuthService::instance().setOrganizationContext(std::nullopt);
  prefs::Preferences::setInstanceForTesting(nullptr);
}

}  // namespace
}  // namespace app
