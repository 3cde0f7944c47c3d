// Tax profiles against the local backend: listing order, the organization's older single rate
// turned into a profile, the default mirrored into the organization row, saves that fail as a
// whole, and two organizations on one device kept apart online and offline.
#include "app/services/tax/tax_service.h"

#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/debug_log.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

Money m(const char* text) {
  return *Money::parse(text);
}

std::vector<std::string> names(const std::vector<TaxProfile>& profiles) {
  std::vector<std::string> out;
  for (const auto& p : profiles) out.push_back(p.name);
  return out;
}

class TaxServiceBackendTest : public testing::OwnerBackendTest {
 protected:
  TaxServiceBackendTest()
      : OwnerBackendTest({.tag = "tax-owner", .organization = "Tax A", .currentUser = false}) {}
  void SetUp() override {
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
    OwnerBackendTest::SetUp();
  }
  void TearDown() override {
    OwnerBackendTest::TearDown();
    service().clearCache();
    base::setDebugConsoleSink({});
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  static void useOrganization(const std::string& orgId) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = orgId, .role = "owner"});
  }
  static TaxService& service() { return TaxService::instance(); }

  TaxProfile save(TaxProfile profile) { return wait(service().saveProfile(std::move(profile))); }
  std::vector<TaxProfile> list(bool force = false) {
    return wait(service().listProfiles({.forceRefresh = force}));
  }

  base::Json orgRow() {
    return sql("select default_tax_rate::text as rate, tax_label from public.organizations "
               "where id = $1::uuid",
               {org_})
        .at(0);
  }
  void setLegacyRate(const char* rate, const char* label) {
    sql("update public.organizations set default_tax_rate = $2::numeric, tax_label = $3 "
        "where id = $1::uuid",
        {org_, rate, label});
  }
  // name:rate:sort_order of a profile's stored rate rows.
  std::vector<std::string> storedRates(std::int64_t profileId) {
    std::vector<std::string> out;
    for (const auto& r :
         sql("select name || ':' || rate::text || ':' || sort_order as line "
             "from public.tax_profile_rates where tax_profile_id = $1::bigint order by sort_order",
             {std::to_string(profileId)}))
      out.push_back(r.at("line").get<std::string>());
    return out;
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  std::vector<std::string> console_;
};

TEST_F(TaxServiceBackendTest, ListingOrderDefaultAndStoredRates) {
  EXPECT_EQ(list(), std::vector<TaxProfile>{});  // no legacy rate: nothing is made
  const auto alpha = save({.name = "  Alpha ",
                           .stateRegion = "  ",
                           .city = " Mesa ",
                           .rates = {{.name = " ", .rate = Money()},
                                     {.name = " City ", .rate = m("0.02")},
                                     {.name = "", .rate = m("1.5")}}});
  save({.name = "Zeta",
        .locationBasis = TaxLocationBasis::shop,
        .rates = {{.name = "State", .rate = m("0.056")}}});
  EXPECT_EQ(alpha.name, "Alpha");
  EXPECT_EQ(alpha.stateRegion, std::nullopt);
  EXPECT_EQ(alpha.city, "Mesa");
  // The blank line keeps its position; a rate above 1 is stored as 1.
  EXPECT_EQ(storedRates(*alpha.id), (std::vector<std::string>{"City:0.02:1", "Tax:1:2"}));

  EXPECT_EQ(names(list()), (std::vector<std::string>{"Zeta", "Alpha"}));
  const auto fallback = wait(service().getDefaultProfile());
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->name, "Zeta");
  EXPECT_EQ(fallback->locationBasis, TaxLocationBasis::shop);
  EXPECT_EQ(fallback->rates.at(0).rate, m("0.056"));

  // An unforced listing answers from memory; a forced one sees a change made elsewhere.
  sql("update public.tax_profiles set name = 'Beta' where id = $1::bigint",
      {std::to_string(*alpha.id)});
  EXPECT_EQ(names(list()), (std::vector<std::string>{"Zeta", "Alpha"}));
  EXPECT_EQ(names(list(true)), (std::vector<std::string>{"Zeta", "Beta"}));
}

TEST_F(TaxServiceBackendTest, LegacyRateBecomesTheDefaultProfileAndComesBackAfterDelete) {
  setLegacyRate("0.086", "Sales Tax");
  const auto profiles = list();
  ASSERT_EQ(profiles.size(), 1u);
  const auto& made = profiles[0];
  EXPECT_EQ(made.name, "Default");
  EXPECT_TRUE(made.isDefault);
  EXPECT_TRUE(made.taxParts);
  EXPECT_TRUE(made.taxServices);
  EXPECT_EQ(made.locationBasis, TaxLocationBasis::customer);
  EXPECT_EQ(made.rates, (std::vector<TaxRateLine>{
                            {.id = made.rates.at(0).id, .name = "Sales Tax", .rate = m("0.086")}}));

  // Deleting the last profile makes it again from the mirrored rate.
  wait(service().deleteProfile(*made.id));
  const auto again = list();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0].id, made.id);
  EXPECT_EQ(again[0].name, "Default");
  EXPECT_EQ(again[0].rates.at(0).rate, m("0.086"));
  EXPECT_EQ(sql("select count(*)::text as n from public.tax_profile_rates where "
                "tax_profile_id = $1::bigint",
                {std::to_string(*made.id)})
                .at(0)
                .at("n"),
            "0");  // its rates went with it

  // A blank label names the rate "Tax"; no rate makes nothing.
  sql("delete from public.tax_profiles where organization_id = $1::uuid", {org_});
  setLegacyRate("0.05", "  ");
  EXPECT_EQ(list(true).at(0).rates.at(0).name, "Tax");
  sql("delete from public.tax_profiles where organization_id = $1::uuid", {org_});
  setLegacyRate("0", "Tax");
  EXPECT_EQ(list(true), std::vector<TaxProfile>{});
}

TEST_F(TaxServiceBackendTest, DefaultIsMirroredIntoTheOrganization) {
  const auto county = save(
      {.name = "County", .isDefault = true, .rates = {{.name = "County", .rate = m("0.007")}}});
  EXPECT_TRUE(county.isDefault);
  EXPECT_EQ(orgRow(), (base::Json{{"rate", "0.007"}, {"tax_label", "County"}}));

  // Two rates: only the rate is mirrored, as their sum; the former default is cleared.
  const auto city = save(
      {.name = "City",
       .isDefault = true,
       .rates = {{.name = "State", .rate = m("0.056")}, {.name = "City", .rate = m("0.023")}}});
  EXPECT_EQ(orgRow(), (base::Json{{"rate", "0.079"}, {"tax_label", "County"}}));
  auto defaults = [&] {
    std::vector<std::string> out;
    for (const auto& p : list(true))
      if (p.isDefault) out.push_back(p.name);
    return out;
  };
  EXPECT_EQ(defaults(), std::vector<std::string>{"City"});

  wait(service().setDefaultProfile(*county.id));
  EXPECT_EQ(defaults(), std::vector<std::string>{"County"});
  EXPECT_EQ(orgRow().at("rate"), "0.007");

  // A profile that is not the organization's fails the change and keeps the default.
  EXPECT_THROW(wait(service().setDefaultProfile(*city.id + 100000)), std::exception);
  EXPECT_EQ(defaults(), std::vector<std::string>{"County"});
  EXPECT_EQ(wait(service().getDefaultProfile())->name, "County");
}

TEST_F(TaxServiceBackendTest, FailedSaveLeavesTheOldProfileAndRates) {
  const auto saved = save(
      {.name = "Phoenix",
       .rates = {{.name = "State", .rate = m("0.056")}, {.name = "City", .rate = m("0.023")}}});
  // The rate insert fails inside the procedure, after the profile row and the old rates changed.
  const std::string poison = "poison " + org_;
  sql("create or replace function public.tax_test_refuse_rate() returns trigger language plpgsql "
      "as $$ begin if new.name like 'poison %' then raise exception 'refused'; end if; "
      "return new; end $$");
  sql("create or replace trigger tax_test_refuse_rate before insert on public.tax_profile_rates "
      "for each row execute function public.tax_test_refuse_rate()");
  TaxProfile changed = saved;
  changed.name = "Renamed";
  changed.isDefault = true;
  changed.rates = {{.name = "County", .rate = m("0.01")}, {.name = poison, .rate = m("0.02")}};
  try {
    save(changed);
    ADD_FAILURE() << "the refused rate was saved";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
  }
  EXPECT_EQ(storedRates(*saved.id), (std::vector<std::string>{"State:0.056:0", "City:0.023:1"}));
  EXPECT_EQ(names(list(true)), std::vector<std::string>{"Phoenix"});
  EXPECT_FALSE(list().at(0).isDefault);
  EXPECT_TRUE(orgRow().at("rate").is_null());

  // An update of a profile the organization does not have fails instead of inserting.
  changed.id = *saved.id + 100000;
  changed.rates = {{.name = "County", .rate = m("0.01")}};
  EXPECT_THROW(save(changed), std::exception);
  EXPECT_EQ(names(list(true)), std::vector<std::string>{"Phoenix"});

  // Without an organization nothing is written.
  AuthService::instance().setOrganizationContext(std::nullopt);
  try {
    save({.name = "Nobody's"});
    ADD_FAILURE() << "saved without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), TaxService::kNoOrganization);
  }
}

TEST_F(TaxServiceBackendTest, TwoOrganizationsOnOneDeviceStayApart) {
  save({.name = "Only A", .rates = {{.name = "A", .rate = m("0.05")}}});
  EXPECT_EQ(names(list()), std::vector<std::string>{"Only A"});
  wait(SupaLoom::client()->auth().signOut());

  // The second organization's owner signs in on the same device.
  const std::string otherEmail = supabase::testing::uniqueEmail("tax-owner-b");
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(otherEmail, kPassword)).session);
  const std::string otherOrg = supabase::testing::organizationOwnedBy(*env_, otherEmail, "Tax B");
  useOrganization(otherOrg);
  EXPECT_EQ(list(), std::vector<TaxProfile>{});  // not A's list from memory
  save({.name = "Only B", .rates = {{.name = "B", .rate = m("0.07")}}});
  EXPECT_EQ(names(list()), std::vector<std::string>{"Only B"});

  // B's owner with A named as the organization (a stale context) changes nothing of A.
  useOrganization(org_);
  EXPECT_THROW(save({.name = "Into A"}), std::exception);
  const auto aProfiles =
      sql("select id::text as id, name from public.tax_profiles "
          "where organization_id = $1::uuid",
          {org_});
  ASSERT_EQ(aProfiles.size(), 1u);
  EXPECT_EQ(aProfiles.at(0).at("name"), "Only A");
  EXPECT_THROW(
      wait(service().setDefaultProfile(std::stoll(aProfiles.at(0).at("id").get<std::string>()))),
      std::exception);
  useOrganization(otherOrg);
  EXPECT_EQ(names(list(true)), std::vector<std::string>{"Only B"});

  // Offline each organization gets its own local copy, and none without an organization.
  SupaLoom::reinitialize(env_->anonKey, "http://127.0.0.1:9");
  console_.clear();
  EXPECT_EQ(names(list(true)), std::vector<std::string>{"Only B"});
  useOrganization(org_);
  EXPECT_EQ(names(list()), std::vector<std::string>{"Only A"});
  EXPECT_EQ(names(list(true)), std::vector<std::string>{"Only A"});
  ASSERT_FALSE(console_.empty());
  EXPECT_EQ(console_.front().rfind("TaxService.listProfiles: ", 0), 0u) << console_.front();
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(list(), std::vector<TaxProfile>{});
  // Writes fail offline and nothing is kept for later.
  useOrganization(org_);
  EXPECT_THROW(save({.name = "Offline"}), std::exception);
  EXPECT_EQ(names(list()), std::vector<std::string>{"Only A"});
}

TEST_F(TaxServiceBackendTest, TaxLabelPerOrganization) {
  setLegacyRate("0", "VAT");
  EXPECT_EQ(wait(service().getTaxLabel()), "VAT");
  sql("update public.organizations set tax_label = null where id = $1::uuid", {org_});
  EXPECT_EQ(wait(service().getTaxLabel()), "VAT");  // held in memory
  service().clearCache();
  wait(prefs_->setString(TaxService::kLegacyLabelKey, "GST"));
  EXPECT_EQ(wait(service().getTaxLabel()), "GST");
  // Another organization does not get the first one's label from memory.
  AuthService::instance().setOrganizationContext(std::nullopt);
  wait(prefs_->remove(TaxService::kLegacyLabelKey));
  EXPECT_EQ(wait(service().getTaxLabel()), "Tax");
}

}  // namespace
}  // namespace app
