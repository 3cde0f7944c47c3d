// Consumer financing against the local backend: which providers are set up, saving credentials
// that members can neither write nor read, and checkout sessions from the stand-in functions.
#include <gtest/gtest.h>

#include "app/services/payments/financing_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "engine/channels/message_hub.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/errors.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using supabase::testing::wait;
using P = FinancingProvider;

class FinancingBackendTest : public testing::OwnerBackendTest {
 protected:
  FinancingBackendTest()
      : OwnerBackendTest({.tag = "financing-owner", .organization = "Loan Co", .client = "Ann"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ui::setAppEndpoint(&hub_.app());
    prefs::Preferences::setInstanceForTesting(prefs_);
  }
  void TearDown() override {
    prefs::Preferences::setInstanceForTesting(nullptr);
    ui::setAppEndpoint(nullptr);
    OwnerBackendTest::TearDown();
  }

  FinancingService& svc() { return FinancingService::instance(); }
  std::vector<P> enabled() { return wait(svc().enabledProviders()); }
  void setConfig(const std::string& json) {
    sql("insert into app_private.financing_configs (organization_id, config) values ($1::uuid, "
        "$2::jsonb) on conflict (organization_id) do update set config = excluded.config",
        {org_, json});
  }
  std::string config() {
    return value(
        "select config::text from app_private.financing_configs where organization_id "
        "= $1::uuid",
        {org_});
  }
  std::int64_t newInvoice(const std::string& amount) {
    return std::stoll(
        value("insert into public.invoices (organization_id, client_id, amount, status, "
              "invoice_number) values ($1::uuid, $2::bigint, $3::double precision, 'sent', "
              "'INV-' || gen_random_uuid()) returning id::text",
              {org_, std::to_string(client_), amount}));
  }

  ui::MessageHub hub_;
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
};

TEST_F(FinancingBackendTest, OnlyEntriesEnabledWithAKeyCount) {
  struct Case {
    const char* config;
    std::vector<P> enabled;
  } cases[] = {
      {"null", {}},
      {"[1, 2]", {}},
      {R"("wisetack")", {}},
      {R"({"wisetack": {"enabled": true, "api_key": ""}})", {}},
      {R"({"wisetack": {"enabled": false, "api_key": "k"}})", {}},
      {R"({"wisetack": {"enabled": "true", "api_key": "k"}})", {}},
      {R"({"wisetack": {"enabled": true}})", {}},
      {R"({"wisetack": {"enabled": true, "api_key": 7}})", {}},
      {R"({"wisetack": "k"})", {}},
      {R"({"klarna": {"enabled": true, "api_key": "k2"}, "wisetack": {"enabled": true, "api_key": "k1"}})",
       {P::wisetack, P::klarna}},
  };
  EXPECT_TRUE(enabled().empty()) << "no row at all";
  for (const auto& c : cases) {
    setConfig(c.config);
    EXPECT_EQ(enabled(), c.enabled) << c.config;
  }
  EXPECT_TRUE(wait(svc().isProviderConfigured(P::klarna)));
  EXPECT_FALSE(wait(svc().isProviderConfigured(P::affirm)));
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(enabled().empty());
}

TEST_F(FinancingBackendTest, SavesKeepOtherProvidersAlsoWhenMadeAtOnce) {
  wait(svc().saveProviderKey(P::wisetack, "wk", "m1"));
  auto klarna = svc().saveProviderKey(P::klarna, "kk", "m2");
  auto affirm = svc().saveProviderKey(P::affirm, "ak", "");
  wait(klarna);
  wait(affirm);
  EXPECT_EQ(enabled(), (std::vector<P>{P::wisetack, P::affirm, P::klarna}));
  EXPECT_EQ(value("select config->'wisetack'::text from app_private.financing_configs where "
                  "organization_id = $1::uuid",
                  {org_}),
            R"({"api_key": "wk", "enabled": true, "merchant_id": "m1"})");

  // Saving again replaces that provider's entry only.
  wait(svc().saveProviderKey(P::wisetack, "wk2", ""));
  EXPECT_EQ(value("select (config->'wisetack')::text from app_private.financing_configs where "
                  "organization_id = $1::uuid",
                  {org_}),
            R"({"api_key": "wk2", "enabled": true, "merchant_id": ""})");
  // An empty key disables it.
  wait(svc().saveProviderKey(P::affirm, "", ""));
  EXPECT_EQ(enabled(), (std::vector<P>{P::wisetack, P::klarna}));

  // A stored value that is not an object is started afresh.
  setConfig("[1]");
  wait(svc().saveProviderKey(P::klarna, "kk", ""));
  EXPECT_EQ(enabled(), (std::vector<P>{P::klarna}));
}

TEST_F(FinancingBackendTest, MembersNeitherSaveNorReadKeys) {
  wait(svc().saveProviderKey(P::affirm, "secret-key", "m"));
  signInMember("financing-member", "member");
  EXPECT_THROW(wait(svc().saveProviderKey(P::affirm, "mine", "")), supabase::PostgrestException);
  EXPECT_EQ(enabled(), (std::vector<P>{P::affirm})) << "members still see which are set up";
  // No table or answer of the member's holds the key.
  EXPECT_THROW(wait(SupaLoom::client()->from("financing_configs").select("*").execute()),
               supabase::PostgrestException);
  const auto orgRow =
      wait(SupaLoom::client()->from("organizations").select("*").eq("id", org_).execute());
  EXPECT_EQ(orgRow.dump().find("secret-key"), std::string::npos);
  EXPECT_EQ(config().find("mine"), std::string::npos);
}

TEST_F(FinancingBackendTest, SessionIsMadeByTheProvidersFunctionAndRemembered) {
  wait(svc().saveProviderKey(P::affirm, "secret-key", "m"));
  const auto invoice = newInvoice("400");
  signInMember("financing-payer", "member");
  const auto url = wait(svc().createSession(invoice, P::affirm, Money::fromInt(400)));
  ASSERT_TRUE(url);
  const auto body =
      base::Json::parse(value("select body::text from public.function_outbox where function_name = "
                              "'affirm-session' and body->>'organization_id' = $1",
                              {org_}));
  EXPECT_EQ(body["checkout_url"], *url);
  EXPECT_EQ(body["amount"], 400);
  EXPECT_EQ(body.dump().find("secret-key"), std::string::npos);
  EXPECT_EQ(prefs_->getString("financing_session_" + std::to_string(invoice)),
            "affirm:" + body["session_id"].get<std::string>());

  // Refused: a provider not set up, more than the balance, nothing.
  EXPECT_EQ(wait(svc().createSession(invoice, P::klarna, Money::fromInt(100))), std::nullopt);
  EXPECT_EQ(wait(svc().createSession(invoice, P::affirm, Money::fromInt(401))), std::nullopt);
  EXPECT_EQ(wait(svc().createSession(invoice, P::affirm, Money::fromInt(0))), std::nullopt);
  EXPECT_EQ(value("select count(*)::text from public.function_outbox where function_name like "
                  "'%-session' and body->>'organization_id' = $1",
                  {org_}),
            "1");

  EXPECT_TRUE(wait(svc().launchCheckout(*url)));
  launcher_.refuse = true;
  EXPECT_FALSE(wait(svc().launchCheckout(*url)));
  EXPECT_THROW(wait(svc().launchCheckout("not an address")), std::invalid_argument);
  wait(svc().openSignUpPage(P::klarna));
  EXPECT_EQ(launcher_.opened.back(), financingProviderInfo(P::klarna).signUpUrl);
}

}  // namespace
}  // namespace app
