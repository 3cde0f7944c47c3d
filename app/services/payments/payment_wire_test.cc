// What the payment and financing services send to the backend's functions and how they read the
// answers, against a local server standing in for those functions.
#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/payments/financing_service.h"
#include "app/services/payments/stripe_connect_service.h"
#include "platform/http/testing/local_server.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using http::testing::LocalServer;
using supabase::testing::wait;

class PaymentWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SupaLoom::reinitialize("anon", server_.url());
    prefs::Preferences::setInstanceForTesting(prefs_);
  }
  void TearDown() override {
    prefs::Preferences::setInstanceForTesting(nullptr);
    AuthService::instance().setOrganizationContext(std::nullopt);
    SupaLoom::dispose();
  }

  std::string answer_ = "{}";
  int status_ = 200;
  std::vector<std::string> paths_, bodies_;
  LocalServer server_{[this](SoupServerMessage* msg, const std::string& path) {
    paths_.push_back(path);
    bodies_.push_back(LocalServer::body(msg));
    LocalServer::respondJson(msg, status_, answer_);
  }};
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
};

TEST_F(PaymentWireTest, BodyInOrderAndTheSessionRemembered) {
  AuthService::instance().setOrganizationContext(OrganizationContext{
      .organizationId = "0b7c1a52-3f0e-4d55-9a11-2b3c4d5e6f70", .role = "member"});
  answer_ = R"({"checkout_url": "https://pay.example/s/1"})";
  const auto url = wait(FinancingService::instance().createSession(42, FinancingProvider::affirm,
                                                                   *Money::parse("125.5")));
  EXPECT_EQ(url, "https://pay.example/s/1");
  ASSERT_EQ(paths_.size(), 1u);
  EXPECT_EQ(paths_[0], "/functions/v1/affirm-session");
  EXPECT_EQ(bodies_[0],
            R"({"invoice_id":42,"amount":125.5,"customer_name":"","customer_email":"",)"
            R"("customer_phone":"","organization_id":"0b7c1a52-3f0e-4d55-9a11-2b3c4d5e6f70"})");
  EXPECT_EQ(prefs_->getString("financing_session_42"), "affirm:");

  // A later checkout overwrites it; a session id that is not text is kept as its JSON.
  answer_ = R"({"checkout_url": "https://pay.example/s/2", "session_id": 77})";
  wait(FinancingService::instance().createSession(42, FinancingProvider::wisetack,
                                                  Money::fromInt(10)));
  EXPECT_EQ(paths_.back(), "/functions/v1/wisetack-session");
  EXPECT_EQ(prefs_->getString("financing_session_42"), "wisetack:77");
}

TEST_F(PaymentWireTest, NoAddressWithoutACheckoutUrl) {
  struct Case {
    int status;
    const char* answer;
  } cases[] = {{200, R"({"error": "Klarna is not set up for this organization."})"},
               {200, R"({"checkout_url": null})"},
               {200, R"([1])"},
               {200, R"({"checkout_url": 5})"},
               {500, R"({"error": "Function failed"})"}};
  for (const auto& c : cases) {
    status_ = c.status;
    answer_ = c.answer;
    EXPECT_EQ(wait(FinancingService::instance().createSession(7, FinancingProvider::klarna,
                                                              Money::fromInt(10))),
              std::nullopt)
        << c.answer;
  }
  // Without an organization the body says null and the function decides.
  EXPECT_NE(bodies_.back().find(R"("organization_id":null)"), std::string::npos);
  EXPECT_EQ(prefs_->getString("financing_session_7"), std::nullopt);
}

TEST_F(PaymentWireTest, AccountAnswersWithoutAUsableAddress) {
  AuthService::instance().setOrganizationContext(OrganizationContext{
      .organizationId = "0b7c1a52-3f0e-4d55-9a11-2b3c4d5e6f70", .role = "admin"});
  auto& svc = StripeConnectService::instance();
  struct Case {
    int status;
    const char* answer;
    std::string onboarding;
    std::optional<std::string> refresh;  // none: the failure prefix
  } cases[] = {
      {200, R"({"url": ""})", StripeConnectService::kOnboardingFailed, std::string()},
      {200, R"({"url": "", "error": "Stripe said no."})", "Stripe said no.", "Stripe said no."},
      {200, R"({"url": 5})", StripeConnectService::kNotConfigured, std::string()},
      {200, R"({"error": 5})", StripeConnectService::kNotConfigured, std::nullopt},
      {200, R"([1])", StripeConnectService::kNotConfigured, std::nullopt},
      {500, R"({"error": "Function failed"})", StripeConnectService::kNotConfigured, std::nullopt},
  };
  for (const auto& c : cases) {
    status_ = c.status;
    answer_ = c.answer;
    EXPECT_EQ(wait(svc.startOnboarding()), c.onboarding) << c.answer;
    const auto refreshed = wait(svc.refreshAccountStatus());
    if (!c.refresh) {
      ASSERT_TRUE(refreshed) << c.answer;
      EXPECT_TRUE(refreshed->starts_with(StripeConnectService::kRefreshFailed)) << *refreshed;
    } else {
      EXPECT_EQ(refreshed.value_or(""), *c.refresh) << c.answer;
    }
    EXPECT_EQ(wait(svc.createCheckoutUrl(3)), std::nullopt) << c.answer;
    EXPECT_EQ(wait(svc.payInvoice(3)), StripeConnectService::kNoCheckout) << c.answer;
  }
  EXPECT_EQ(paths_[0], "/functions/v1/stripe-connect-onboarding");
  EXPECT_EQ(bodies_[0], R"({"organization_id":"0b7c1a52-3f0e-4d55-9a11-2b3c4d5e6f70",)"
                        R"("refresh_url":"baltrune://stripe/connect-refresh",)"
                        R"("return_url":"baltrune://stripe/connect-return"})");
}

}  // namespace
}  // namespace app
