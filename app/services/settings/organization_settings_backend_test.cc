// The organization's shared defaults against the local backend, with and without an organization.
#include "app/services/settings/organization_settings_service.h"

#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

TEST(OrganizationSettingsBackendTest, DefaultsWithoutAnOrganizationAndTheStoredValuesWithOne) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  auto& auth = AuthService::instance();
  auth.setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(OrganizationSettingsService::getDefaultMarkupPercent()), 0);
  EXPECT_EQ(wait(OrganizationSettingsService::getReminderDaysBeforeDue()), 3);
  EXPECT_TRUE(wait(OrganizationSettingsService::getAutoSendReminders()));
  EXPECT_EQ(wait(OrganizationSettingsService::getDefaultHourlyRate()), 85);

  // An owner's organization: unset columns take the defaults, set ones come as stored.
  const std::string email = supabase::testing::uniqueEmail("defaults");
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
  const std::string orgId = supabase::testing::organizationOwnedBy(*env, email, "Defaults");
  auth.setOrganizationContext(OrganizationContext{.organizationId = orgId, .role = "owner"});
  EXPECT_EQ(wait(OrganizationSettingsService::getDefaultMarkupPercent()), 0);
  EXPECT_EQ(wait(OrganizationSettingsService::getReminderDaysBeforeDue()), 3);
  EXPECT_TRUE(wait(OrganizationSettingsService::getAutoSendReminders()));

  supabase::testing::sql(*env,
                         "update public.organizations set default_markup_percent = 12.5, "
                         "reminder_days_before_due = 7, auto_send_invoice_reminders = false, "
                         "default_hourly_rate = 96 where id = $1::uuid",
                         {orgId});
  EXPECT_EQ(wait(OrganizationSettingsService::getDefaultMarkupPercent()), 12.5);
  EXPECT_EQ(wait(OrganizationSettingsService::getReminderDaysBeforeDue()), 7);
  EXPECT_FALSE(wait(OrganizationSettingsService::getAutoSendReminders()));
  EXPECT_EQ(wait(OrganizationSettingsService::getDefaultHourlyRate()), 96);
  auth.setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

}  // namespace
}  // namespace app
