// The VIN history settings on the local backend: saved by owners and admins, the provider's key
// written but never read back by anyone, the settings cached per organization.
#include <gtest/gtest.h>

#include <string>

#include "app/services/clients/vin_history_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

class VinHistoryBackendTest : public testing::OwnerBackendTest {
 protected:
  VinHistoryBackendTest()
      : OwnerBackendTest(
            {.tag = "vin-history", .organization = "History Co", .otherOrganization = true}) {}
  void SetUp() override {
    OwnerBackendTest::SetUp();
    // The service is one shared instance, so settings cached by an earlier test would otherwise
    // still be there.
    VinHistoryService::instance().clearCache();
  }
  VinHistoryService& service() { return VinHistoryService::instance(); }
  // The spaces around the template are deliberate: toJson trims them, which the first test checks
  // by reading the template back.
  VinHistoryConfig configured(const std::string& key) {
    return VinHistoryConfig{}.copyWith({.provider = VinHistoryProvider::carfax,
                                        .enabled = true,
                                        .reportUrlTemplate = " https://r.test/?vin={vin} ",
                                        .apiKey = key});
  }
};

TEST_F(VinHistoryBackendTest, TheKeyIsWrittenAndNeverReadBack) {
  wait(service().saveConfig(configured(" sk-123 ")));
  // saveConfig leaves its result in the cache. Forcing a refresh makes this read come from the
  // database, so it shows what was really stored.
  auto read = wait(service().getConfig(true));
  EXPECT_TRUE(read.isConfigured());
  EXPECT_TRUE(read.hasApiKey);
  // Reading the settings never fills apiKey; hasApiKey is the only sign that a key exists.
  EXPECT_EQ(read.apiKey, "");
  EXPECT_EQ(read.reportUrlTemplate, "https://r.test/?vin={vin}");
  EXPECT_EQ(value("select api_key from public.vin_history_secrets where organization_id = "
                  "$1::uuid",
                  {org_}),
            "sk-123");
  // coalesce turns a missing JSON member into 'none', so this shows that the key did not end up in
  // the settings as well.
  EXPECT_EQ(value("select coalesce(vin_history_config ->> 'api_key', 'none') from "
                  "public.organizations where id = $1::uuid",
                  {org_}),
            "none");

  // Saving without a key keeps the stored one.
  wait(service().saveConfig(read.copyWith({.promptOnAdd = true})));
  // read came from the database with an empty apiKey, so the copy saved above carried no key text.
  EXPECT_TRUE(wait(service().getConfig(true)).hasApiKey);

  // A member reads the settings, not the key, and cannot change either.
  signInMember();
  read = wait(service().getConfig(true));
  EXPECT_TRUE(read.promptOnAdd);
  EXPECT_TRUE(read.hasApiKey);
  auto secrets = SupaLoom::client()->from("vin_history_secrets");
  secrets.select("*");
  // The member's query succeeds but returns no rows; the secret is hidden without an error.
  EXPECT_EQ(wait(secrets.execute()).size(), 0u);
  // The refused save carries a different key, so the query after it can tell whether anything was
  // overwritten.
  EXPECT_THROW(wait(service().saveConfig(configured("mine"))), std::exception);
  EXPECT_EQ(value("select api_key from public.vin_history_secrets where organization_id = "
                  "$1::uuid",
                  {org_}),
            "sk-123");
}

// The earlier app wrote the key into the settings themselves, and an admin still may: the key
// moves out of them, so members never see it.
TEST_F(VinHistoryBackendTest, AKeyWrittenIntoTheSettingsMovesOutOfThem) {
  // Starts with settings but no key, so a key found later can only come from the direct update
  // below.
  wait(service().saveConfig(configured("")));
  // Writes to the table itself, bypassing saveConfig and its trimming. The stored "sk-old" without
  // spaces therefore shows that the database trims the key too.
  auto update = SupaLoom::client()->from("organizations");
  update
      .update({{"vin_history_config",
                {{"provider", "carfax"},
                 {"enabled", true},
                 {"report_url_template", "https://r.test/?vin={vin}"},
                 {"api_key", " sk-old "}}}})
      .eq("id", org_);
  wait(update.execute());
  // Reads the settings as plain text, so the key would be found under any member name, not just
  // api_key.
  const auto stored = [&] {
    return value("select vin_history_config::text from public.organizations where id = $1::uuid",
                 {org_});
  };
  EXPECT_EQ(stored().find("sk-old"), std::string::npos) << stored();
  EXPECT_EQ(value("select api_key from public.vin_history_secrets where organization_id = "
                  "$1::uuid",
                  {org_}),
            "sk-old");
  EXPECT_TRUE(wait(service().getConfig(true)).hasApiKey);

  // An empty key, as a form that no longer shows the stored one sends it, keeps that key.
  sql("update public.organizations set vin_history_config = vin_history_config || "
      "'{\"api_key\": \"\"}' where id = $1::uuid",
      {org_});
  // "none true" means that the api_key member is gone from the settings while has_api_key still
  // reports the stored key.
  EXPECT_EQ(value("select coalesce(vin_history_config ->> 'api_key', 'none') || ' ' || "
                  "(vin_history_config ->> 'has_api_key') from public.organizations where id = "
                  "$1::uuid",
                  {org_}),
            "none true");
  EXPECT_EQ(value("select api_key from public.vin_history_secrets where organization_id = "
                  "$1::uuid",
                  {org_}),
            "sk-old");
}

TEST_F(VinHistoryBackendTest, EachOrganizationHasItsOwnCachedSettings) {
  wait(service().saveConfig(configured("")));
  EXPECT_TRUE(wait(service().getConfig()).isConfigured());
  // Neither of these two reads forces a refresh, so they can be served from what saveConfig
  // cached.
  EXPECT_FALSE(wait(service().getConfig()).hasApiKey);
  // The other organization gets a different provider, so settings served from the wrong cache
  // entry would show at once.
  sql("update public.organizations set vin_history_config = '{\"provider\": \"autocheck\", "
      "\"enabled\": true, \"report_url_template\": \"https://a.test/{vin}\"}' where id = $1::uuid",
      {otherOrg_});
  sql("insert into public.organization_members (organization_id, user_id, role) values "
      "($1::uuid, $2::uuid, 'member')",
      {otherOrg_, ownerId_});
  // The cache holds one entry tagged with its organization. Changing the context makes that tag
  // differ, so the next getConfig reads again without being forced.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = otherOrg_, .role = "member"});
  EXPECT_EQ(wait(service().getConfig()).provider, VinHistoryProvider::autocheck);
  // The cached entry now belongs to the other organization, so going back has to fetch the first
  // one's settings once more.
  actAs("owner");
  EXPECT_EQ(wait(service().getConfig()).provider, VinHistoryProvider::carfax);

  // Without an organization, reading gives the default settings, while saving must fail.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(service().getConfig()).provider, VinHistoryProvider::none);
  // Caught by hand because the message itself is checked, not just that something is thrown.
  try {
    wait(service().saveConfig(configured("k")));
    ADD_FAILURE() << "saved without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Organization not found. Sign out and back in.");
  }
}

}  // namespace
}  // namespace app
