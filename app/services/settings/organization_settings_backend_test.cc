// The organization's shared defaults and branding against the local backend, with and without an
// organization, and a logo read back from the public files bucket.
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

TEST(OrganizationBrandingBackendTest, TheCurrentOrganizationsLetterheadAndItsLogo) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  auto& auth = AuthService::instance();
  auth.setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(OrganizationBrandingService::getBranding()), std::nullopt);

  const std::string email = supabase::testing::uniqueEmail("branding");
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
  const std::string orgId = supabase::testing::organizationOwnedBy(*env, email, "Letterhead");
  supabase::testing::sql(
      *env,
      "update public.organizations set company_phone = '555-0100', company_street = '1 Main St', "
      "company_zip = '12345', payment_provider = 'venmo', payment_link_url = '@letterhead', "
      "po_footer = 'Deliver to bay 2', invoice_warranty_sections = "
      "'[{\"title\": \"Warranty\", \"body\": \"One year\"}]'::jsonb where id = $1::uuid",
      {orgId});
  auth.setOrganizationContext(OrganizationContext{.organizationId = orgId, .role = "owner"});
  const auto branding = wait(OrganizationBrandingService::getBranding());
  ASSERT_TRUE(branding);
  EXPECT_EQ(branding->organizationId, orgId);
  EXPECT_EQ(branding->name, "Letterhead");
  EXPECT_EQ(branding->phone, "555-0100");
  EXPECT_EQ(branding->email, std::nullopt);
  EXPECT_EQ(branding->formattedAddress(), "1 Main St, 12345");
  EXPECT_EQ(branding->paymentProvider, PaymentProviderType::venmo);
  EXPECT_EQ(branding->paymentLinkUrl, "@letterhead");
  EXPECT_EQ(branding->poFooter, "Deliver to bay 2");
  ASSERT_EQ(branding->invoiceWarrantySections.size(), 1u);
  EXPECT_EQ(branding->invoiceWarrantySections[0].title, "Warranty");

  // The logo as stored in the public bucket, by its public address; a missing file gives none.
  const std::string logo("\x89PNG\r\n\x1a\n\0logo", 13);
  auto bucket = SupaLoom::client()->storage().from("org-assets");
  wait(bucket.upload(orgId + "/logo.png", logo, {.contentType = "image/png", .upsert = true}));
  EXPECT_EQ(
      wait(OrganizationBrandingService::fetchLogoBytes(bucket.getPublicUrl(orgId + "/logo.png"))),
      logo);
  EXPECT_EQ(
      wait(OrganizationBrandingService::fetchLogoBytes(bucket.getPublicUrl(orgId + "/logo.jpg"))),
      std::nullopt);

  // An organization the user is not a member of reads as none.
  const std::string other =
      supabase::testing::sql(
          *env, "insert into public.organizations (name) values ('Elsewhere') returning id")
          .at(0)
          .at("id")
          .get<std::string>();
  auth.setOrganizationContext(OrganizationContext{.organizationId = other, .role = "owner"});
  EXPECT_EQ(wait(OrganizationBrandingService::getBranding()), std::nullopt);
  auth.setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

}  // namespace
}  // namespace app
