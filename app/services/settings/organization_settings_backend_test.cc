// The organization's shared defaults and branding against the local backend, with and without an
// organization, and a logo read back from the public files bucket.
#include "app/services/settings/organization_settings_service.h"

#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "platform/images/testing/test_pictures.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

// The first half asks without an organization and must get the defaults; the second asks for a new
// organization before and after its columns are set.
TEST(OrganizationSettingsBackendTest, DefaultsWithoutAnOrganizationAndTheStoredValuesWithOne) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  // These tests need a running backend and are skipped, not failed, where none is configured.
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  auto& auth = AuthService::instance();
  // Cleared first, because the context is shared and another test in the same process may have
  // left one.
  auth.setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(OrganizationSettingsService::getDefaultMarkupPercent()), Money());
  EXPECT_EQ(wait(OrganizationSettingsService::getReminderDaysBeforeDue()), 3);
  EXPECT_TRUE(wait(OrganizationSettingsService::getAutoSendReminders()));
  EXPECT_EQ(wait(OrganizationSettingsService::getDefaultHourlyRate()), Money::fromInt(85));

  // An owner's organization: unset columns take the defaults, set ones come as stored.
  const std::string email = supabase::testing::uniqueEmail("defaults");
  // The sign-up must give a session, since the requests that follow are made as this user.
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
  const std::string orgId = supabase::testing::organizationOwnedBy(*env, email, "Defaults");
  auth.setOrganizationContext(OrganizationContext{.organizationId = orgId, .role = "owner"});
  EXPECT_EQ(wait(OrganizationSettingsService::getDefaultMarkupPercent()), Money());
  EXPECT_EQ(wait(OrganizationSettingsService::getReminderDaysBeforeDue()), 3);
  EXPECT_TRUE(wait(OrganizationSettingsService::getAutoSendReminders()));

  // Written straight to the database, past the services, so the reads below are checked against
  // values the application code did not produce.
  supabase::testing::sql(*env,
                         "update public.organizations set default_markup_percent = 12.5, "
                         "reminder_days_before_due = 7, auto_send_invoice_reminders = false, "
                         "default_hourly_rate = 96 where id = $1::uuid",
                         {orgId});
  // The same getter gave zero for this organization a moment ago, so the new value also shows that
  // the earlier answer was not kept.
  EXPECT_EQ(wait(OrganizationSettingsService::getDefaultMarkupPercent()), *Money::parse("12.5"));
  EXPECT_EQ(wait(OrganizationSettingsService::getReminderDaysBeforeDue()), 7);
  EXPECT_FALSE(wait(OrganizationSettingsService::getAutoSendReminders()));
  EXPECT_EQ(wait(OrganizationSettingsService::getDefaultHourlyRate()), Money::fromInt(96));
  // Leaves the shared context and client as the next test expects to find them: no organization
  // and no open connection to this backend.
  auth.setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

// Follows one organization through its branding columns, then its logo file, and ends with an
// organization the user does not belong to.
TEST(OrganizationBrandingBackendTest, TheCurrentOrganizationsLetterheadAndItsLogo) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  auto& auth = AuthService::instance();
  auth.setOrganizationContext(std::nullopt);
  // Without a current organization there is no record at all, which differs from a record filled
  // with defaults.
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
  // The email column was not set by the update above, so it comes back without a value and not as
  // an empty text.
  EXPECT_EQ(branding->email, std::nullopt);
  // City and state are unset, so the street is joined directly to the zip.
  EXPECT_EQ(branding->formattedAddress(), "1 Main St, 12345");
  EXPECT_EQ(branding->paymentProvider, PaymentProviderType::venmo);
  EXPECT_EQ(branding->paymentLinkUrl, "@letterhead");
  EXPECT_EQ(branding->poFooter, "Deliver to bay 2");
  ASSERT_EQ(branding->invoiceWarrantySections.size(), 1u);
  EXPECT_EQ(branding->invoiceWarrantySections[0].title, "Warranty");

  // The logo as stored in the public bucket, by its public address; a missing file gives none.
  const std::string logo("\x89PNG\r\n\x1a\n\0logo", 13);
  auto bucket = SupaLoom::client()->storage().from("org-assets");
  // Uploaded through the storage client and not through the branding service, because these 13
  // bytes are not a complete picture. The fetch below must return them unchanged, zero byte
  // included, which shows that it does not decode what it reads.
  wait(bucket.upload(orgId + "/logo.png", logo, {.contentType = "image/png", .upsert = true}));
  EXPECT_EQ(
      wait(OrganizationBrandingService::fetchLogoBytes(bucket.getPublicUrl(orgId + "/logo.png"))),
      logo);
  // The same folder with another extension: no such file was uploaded, and the error answer must
  // become "none" and not an exception.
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
  // The context claims the role of owner, but it is just local state. The backend decides by
  // membership, so the row stays hidden and the result is empty.
  auth.setOrganizationContext(OrganizationContext{.organizationId = other, .role = "owner"});
  EXPECT_EQ(wait(OrganizationBrandingService::getBranding()), std::nullopt);
  auth.setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

// Waits for the future and returns the message it failed with; an empty text stands for success.
// Tests can therefore compare with "" in both directions. Something thrown that is not a
// std::exception passes through and ends the test.
std::string failureOf(auto future) {
  try {
    wait(future);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// First saves a changed record and reads it back, then puts a trigger in the database that refuses
// changes to the markup, to see that the save is tried once more without that column and that
// other errors are not retried.
TEST(OrganizationBrandingBackendTest, SavesReadBackAndTheMarkupColumnMayBeMissing) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  auto& auth = AuthService::instance();
  const std::string email = supabase::testing::uniqueEmail("branding-save");
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
  const std::string orgId = supabase::testing::organizationOwnedBy(*env, email, "Saved Co");
  auth.setOrganizationContext(OrganizationContext{.organizationId = orgId, .role = "owner"});

  // Starts from the stored record, so that the fields not changed below are written back with the
  // values they had.
  auto branding = *wait(OrganizationBrandingService::getBranding());
  branding.phone = "555-0199";
  branding.email = "office@saved.example";
  branding.paymentProvider = PaymentProviderType::zelle;
  branding.paymentLinkUrl = "pay@saved.example";
  branding.invoiceWarrantySections = {{"Returns", "30 days"}};
  branding.defaultHourlyRate = *Money::parse("87.5");
  branding.defaultMarkupPercent = *Money::parse("12.25");
  branding.reminderDaysBeforeDue = 5;
  branding.autoSendInvoiceReminders = false;
  wait(OrganizationBrandingService::updateBranding(branding));
  // Read again from the backend rather than compared with the local copy, so a column that was
  // dropped from the update would show.
  auto read = *wait(OrganizationBrandingService::getBranding());
  EXPECT_EQ(read.name, "Saved Co");
  EXPECT_EQ(read.phone, "555-0199");
  EXPECT_EQ(read.email, "office@saved.example");
  EXPECT_EQ(read.paymentProvider, PaymentProviderType::zelle);
  ASSERT_EQ(read.invoiceWarrantySections.size(), 1u);
  EXPECT_EQ(read.invoiceWarrantySections[0].body, "30 days");
  EXPECT_EQ(read.defaultHourlyRate, *Money::parse("87.5"));
  EXPECT_EQ(read.defaultMarkupPercent, *Money::parse("12.25"));
  EXPECT_EQ(read.reminderDaysBeforeDue, 5);
  EXPECT_FALSE(read.autoSendInvoiceReminders);

  // A backend that does not know the markup column, for this organization only: each refused
  // attempt counts itself in a sequence (sequences ignore the rollback).
  const std::string seq = "branding_attempts_" + orgId.substr(0, 8);
  supabase::testing::sql(*env, "create sequence public." + seq);
  // The trigger function runs with the rights of the user doing the update, so that role needs the
  // right to advance the sequence; otherwise the update would fail with a permission error instead
  // of the intended message.
  supabase::testing::sql(*env, "grant usage on sequence public." + seq + " to authenticated");
  // Two ways to refuse an update. The city is checked first, so a record with the city "Refuse"
  // gets the plain failure even when its markup differs too. The second message has the wording of
  // a missing column, which the service has to recognize. An update that leaves the markup as it
  // was passes.
  supabase::testing::sql(*env, R"(
    create or replace function public.branding_schema_variant() returns trigger
    language plpgsql as $f$
    begin
      if new.company_city = 'Refuse' then
        perform nextval('public.)" +
                                   seq + R"(');
        raise exception 'branding refused for a test';
      end if;
      if new.id = ')" + orgId + R"('::uuid
         and new.default_markup_percent is distinct from old.default_markup_percent then
        perform nextval('public.)" +
                                   seq + R"(');
        raise exception 'Could not find the ''default_markup_percent'' column of ''organizations'' in the schema cache';
      end if;
      return new;
    end $f$)");
  // The condition belongs to the trigger, so updates of other organizations in the same database
  // do not call the function at all.
  supabase::testing::sql(*env,
                         "create trigger branding_schema_variant before update on "
                         "public.organizations for each row when (new.id = '" +
                             orgId + "'::uuid) execute function public.branding_schema_variant()");
  // A new sequence already shows a last_value of 1 before its first use, so is_called is needed to
  // tell no attempts from one: not called gives 0, called once gives 1.
  const auto attempts = [&] {
    return supabase::testing::sql(*env,
                                  "select (case when is_called then last_value else 0 end)::int "
                                  "as n from public." +
                                      seq)
        .at(0)
        .at("n")
        .get<std::string>();  // as text
  };
  branding = read;
  // Has to differ from the stored 12.25, because the trigger refuses only a markup that changes.
  branding.defaultMarkupPercent = Money::fromInt(40);
  branding.phone = "555-0123";
  wait(OrganizationBrandingService::updateBranding(branding));
  read = *wait(OrganizationBrandingService::getBranding());
  EXPECT_EQ(read.phone, "555-0123");                             // saved on the second try
  EXPECT_EQ(read.defaultMarkupPercent, *Money::parse("12.25"));  // without the markup
  // Counts refused updates: the first try was refused and counted, the second went through without
  // the markup and added nothing.
  EXPECT_EQ(attempts(), "1");

  // Another failure is not tried again.
  branding.city = "Refuse";
  // The message from the database must reach the caller, so it is searched for within the text
  // rather than compared as a whole.
  EXPECT_NE(failureOf(OrganizationBrandingService::updateBranding(branding))
                .find("branding refused for a test"),
            std::string::npos);
  // One more than before. The local record still carries the markup of 40, but the city check
  // answers first; a second try would have been refused as well and brought the count to 3.
  EXPECT_EQ(attempts(), "2");
  // The trigger goes before the function, because the database does not drop a function that a
  // trigger still uses.
  supabase::testing::sql(*env, "drop trigger branding_schema_variant on public.organizations");
  supabase::testing::sql(*env, "drop function public.branding_schema_variant()");
  supabase::testing::sql(*env, "drop sequence public." + seq);
  auth.setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

// Goes through the logo twice, first as an owner who uploads and replaces it, then as a member who
// is stopped in two places: by the service and, when the service is bypassed, by the storage
// rules.
TEST(OrganizationBrandingBackendTest, OwnersReplaceTheLogoAndMembersMayNotWriteIt) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  auto& auth = AuthService::instance();
  const std::string password = "a long enough password 1";
  const std::string email = supabase::testing::uniqueEmail("logo-owner");
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, password)).session);
  const std::string orgId = supabase::testing::organizationOwnedBy(*env, email, "Logo Co");
  auth.setOrganizationContext(OrganizationContext{.organizationId = orgId, .role = "owner"});

  using images::testing::encodedPicture;
  const std::string first = encodedPicture(8, 8, "png");
  // A different width gives different bytes, so the later read can tell the replaced picture from
  // the first one.
  const std::string second = encodedPicture(16, 8, "png");
  // The name says JPEG; the bytes are PNG and are stored as such.
  const std::string url = wait(OrganizationBrandingService::uploadLogo(first, "Logo.JPG", orgId));
  EXPECT_TRUE(url.ends_with(orgId + "/logo.png")) << url;
  EXPECT_EQ(wait(OrganizationBrandingService::fetchLogoBytes(url)), first);
  // The file name passed in plays no part: "new" has no extension, yet the address is the same as
  // before, since both pictures are PNG and belong to the same organization.
  EXPECT_EQ(wait(OrganizationBrandingService::uploadLogo(second, "new", orgId)), url);
  // The address did not change, so this also shows that the fetch returns the new picture and not
  // an earlier copy.
  EXPECT_EQ(wait(OrganizationBrandingService::fetchLogoBytes(url)), second);
  EXPECT_EQ(failureOf(OrganizationBrandingService::uploadLogo("GIF89a", "logo.gif", orgId)),
            "Logo must be a PNG, JPEG or WebP image.");
  // The reverse of the first case: the name says PNG and the bytes are JPEG, so the file becomes
  // logo.jpg beside the logo.png that is already there.
  const auto jpeg =
      wait(OrganizationBrandingService::uploadLogo(encodedPicture(8, 8, "jpeg"), "x.png", orgId));
  EXPECT_TRUE(jpeg.ends_with(orgId + "/logo.jpg")) << jpeg;

  // A member: the logo is refused by the service and by the bucket's rule; other files are not.
  const std::string memberEmail = supabase::testing::uniqueEmail("logo-member");
  // Signing up also changes the client's session, so from here on the requests are made as the
  // member and not as the owner.
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(memberEmail, password)).session);
  // The membership row is added directly in the database, with the user's id looked up by email,
  // as the test has no id at hand.
  supabase::testing::sql(*env,
                         "insert into public.organization_members (organization_id, user_id, role) "
                         "select $1::uuid, id, 'member' from auth.users where email = $2",
                         {orgId, memberEmail});
  auth.setOrganizationContext(OrganizationContext{.organizationId = orgId, .role = "member"});
  EXPECT_EQ(failureOf(OrganizationBrandingService::uploadLogo(first, "logo.png", orgId)),
            "Only permitted roles can upload a company logo.");
  auto bucket = SupaLoom::client()->storage().from("org-assets");
  // Talks to the bucket directly, because the service would refuse before sending anything. This
  // way the answer comes from the storage rule itself.
  EXPECT_NE(failureOf(bucket.upload(orgId + "/logo.png", "x",
                                    {.contentType = "image/png", .upsert = true})),
            "");
  // The rule covers a logo file with another extension as well, even though the service would
  // never store a GIF.
  EXPECT_NE(failureOf(bucket.upload(orgId + "/logo.gif", "x", {.contentType = "image/gif"})), "");
  // A file of the same name one folder deeper is accepted, so the rule goes by the place of the
  // file and not by its name alone.
  EXPECT_EQ(failureOf(bucket.upload(orgId + "/notes/logo.png", "x", {.contentType = "image/png"})),
            "");
  // The owner's second picture is still there, so the refused overwrite changed nothing.
  EXPECT_EQ(wait(OrganizationBrandingService::fetchLogoBytes(url)), second);
  auth.setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

// Covers the save from permission check to stored JSON, then the two ways it can be turned down:
// by the local role check and by a row the backend does not show.
TEST(OrgWorkflowSettingsBackendTest, AdminsSaveAndOthersOrHiddenRowsAreToldWhy) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  auto& auth = AuthService::instance();
  auto& service = OrgWorkflowSettingsService::instance();
  // The service is one object for the whole process, so an entry left by another test has to go
  // first.
  service.clearCache();
  const std::string email = supabase::testing::uniqueEmail("workflow");
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
  const std::string orgId = supabase::testing::organizationOwnedBy(*env, email, "Workflow Co");
  // Puts a key the settings type does not know into the column, to see below what a save does with
  // it.
  supabase::testing::sql(*env,
                         "update public.organizations set workflow_settings = "
                         "'{\"legacy_key\": 1}'::jsonb where id = $1::uuid",
                         {orgId});
  auth.setOrganizationContext(OrganizationContext{.organizationId = orgId, .role = "owner"});
  const auto saved = wait(service.getSettings(true))
                         .copyWith({.reimbursementAutoApproveUnderUsd = *Money::parse("49.99"),
                                    .requireCompanyWifi = true,
                                    .allowedWifiSsids = std::vector<std::string>{"Shop", "Yard"}});
  EXPECT_EQ(wait(service.saveSettings(saved)), std::nullopt);
  // Answered from the cache, which the successful save has just filled; the read after clearCache
  // further down checks the stored copy.
  EXPECT_EQ(wait(service.getSettings()), saved);
  // Fetched as text and parsed here, so the stored JSON is checked without going through fromJson,
  // which would hide a wrong key behind a default.
  const auto stored = supabase::testing::sql(
      *env, "select workflow_settings::text as w from public.organizations where id = $1::uuid",
      {orgId});
  const auto json = base::Json::parse(stored.at(0).at("w").get<std::string>());
  EXPECT_EQ(json.at("allowed_wifi_ssids"), base::Json::array({"Shop", "Yard"}));
  EXPECT_EQ(json.at("require_company_wifi"), true);
  EXPECT_FALSE(json.contains("legacy_key"));  // the whole object is replaced
  service.clearCache();
  // With the cache empty this has to come from the database, so it confirms the full round trip,
  // including the amount of 49.99.
  EXPECT_EQ(wait(service.getSettings()), saved);

  // A technician is refused before anything is sent, the cache as it was.
  auth.setOrganizationContext(OrganizationContext{.organizationId = orgId, .role = "technician"});
  EXPECT_EQ(wait(service.saveSettings(OrgWorkflowSettings{})),
            "Only admins can change workflow settings.");
  // Reading has no role check, and the organization is the same, so the technician gets the cached
  // settings and not the defaults that were just refused.
  EXPECT_EQ(wait(service.getSettings()), saved);

  // A row the user cannot see: the update matches nothing, and that is said.
  const std::string hidden =
      supabase::testing::sql(
          *env, "insert into public.organizations (name) values ('Hidden') returning id")
          .at(0)
          .at("id")
          .get<std::string>();
  // The role is again only local, so the save passes the service's own check and reaches the
  // backend, which finds no row this user may update.
  auth.setOrganizationContext(OrganizationContext{.organizationId = hidden, .role = "owner"});
  EXPECT_EQ(wait(service.saveSettings(saved)), "Could not save workflow settings.");
  // The cached entry is still the one stored for the first organization, because the failed save
  // returned before it touched the cache.
  auth.setOrganizationContext(OrganizationContext{.organizationId = orgId, .role = "owner"});
  EXPECT_EQ(wait(service.getSettings()), saved);
  auth.setOrganizationContext(std::nullopt);
  // Without this the entry would stay in the shared service after the client is gone.
  service.clearCache();
  SupaLoom::dispose();
}

}  // namespace
}  // namespace app
