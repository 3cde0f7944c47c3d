// The payment account, pay links and checkouts against the local backend and its stand-in of the
// payment provider.
#include <gtest/gtest.h>

#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/payments/stripe_connect_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/debug_log.h"
#include "engine/channels/message_hub.h"
#include "platform/http/http_client.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using supabase::testing::wait;

// Drives the real service from the app side and checks its effects from the other: sql() and
// value() read and write the database directly, and launcher_ records the addresses that would
// have gone to the browser. The base class supplies the organization (org_), the client (client_)
// and a signed-in owner.
class StripeConnectBackendTest : public testing::OwnerBackendTest {
 protected:
  StripeConnectBackendTest()
      : OwnerBackendTest({.tag = "stripe-owner", .organization = "Card Co", .client = "Ann"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or a fatal failure in the base SetUp only leaves that function, so it has to be asked
    // for here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    ui::setAppEndpoint(&hub_.app());
  }
  void TearDown() override {
    // Cleared before the base teardown and before hub_ is destroyed with the fixture; otherwise
    // the endpoint would point into a dead hub.
    ui::setAppEndpoint(nullptr);
    OwnerBackendTest::TearDown();
  }

  StripeConnectService& svc() { return StripeConnectService::instance(); }
  static std::string base() {
    return SupabaseConfigService::instance().url().value_or(SupabaseConfigService::defaultUrl());
  }

  // Onboards the organization through the stand-in and sets the flags the provider would report.
  void connectAccount(bool charges, bool details) {
    ASSERT_EQ(wait(svc().startOnboarding()), std::nullopt);
    sql("update app_private.stripe_stand_in_accounts set charges_enabled = $2::boolean, "
        "details_submitted = $3::boolean where organization_id = $1::uuid",
        {org_, charges ? "true" : "false", details ? "true" : "false"});
    ASSERT_EQ(wait(svc().refreshAccountStatus()), std::nullopt);
  }
  std::int64_t newInvoice(const std::string& amount, const std::string& token = "",
                          const std::string& status = "sent") {
    // An empty token is stored as null, while one of white space is stored as given, so both kinds
    // of missing token can be set up. The random invoice number keeps invoices of one organization
    // apart.
    return std::stoll(value(
        "insert into public.invoices (organization_id, client_id, amount, status, "
        "invoice_number, stripe_pay_token) values ($1::uuid, $2::bigint, $3::double precision, "
        "$4, 'INV-' || gen_random_uuid(), nullif($5, '')) returning id::text",
        {org_, std::to_string(client_), amount, status, token}));
  }
  void pay(std::int64_t invoice, const std::string& amount) {
    // Written straight to the table, so what is owed has to be worked out from the payments and
    // not from anything the app remembers.
    sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
        "values ($1::uuid, $2::bigint, $3::double precision, 'Cash', now())",
        {org_, std::to_string(invoice), amount});
  }
  std::string storedToken(std::int64_t invoice) {
    // A null column is expected to come back as the empty text; comparing with "" is how the tests
    // show that no token was stored.
    return value("select stripe_pay_token from public.invoices where id = $1::bigint",
                 {std::to_string(invoice)});
  }
  std::string outboxCount(const std::string& function) {
    // Counting by the organization in the body leaves out calls made for other organizations in
    // the same database.
    return value(
        "select count(*)::text from public.function_outbox where function_name = $1 and "
        "body->>'organization_id' = $2",
        {function, org_});
  }
  http::Response openPayLink(const std::string& token) {
    http::Request request;
    request.url = env_->url + "/functions/v1/invoice-pay-link?token=" + token;
    // The redirect itself is under test: following it would hide the 303 and its location header.
    request.followRedirects = false;
    return wait(http_.send(request));
  }

  ui::MessageHub hub_;
  // Declared after hub_, which it is built on: members are constructed in this order and destroyed
  // in reverse.
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  http::HttpClient http_;
};

TEST_F(StripeConnectBackendTest, WithoutAnOrganizationNothingIsReadOrCalled) {
  // With a ready account and an unpaid invoice, the missing organization is the one reason left
  // for the refusals below.
  connectAccount(true, true);
  const auto invoice = newInvoice("50");
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_FALSE(wait(svc().getStatus()).accountId);
  EXPECT_EQ(wait(svc().createCheckoutUrl(invoice)), std::nullopt);
  EXPECT_EQ(wait(svc().payInvoice(invoice)), StripeConnectService::kNoCheckout);
  EXPECT_EQ(wait(svc().ensureInvoicePayUrl(invoice)), std::nullopt);
  // The admin test comes first.
  EXPECT_EQ(wait(svc().refreshAccountStatus()), StripeConnectService::kOnlyAdminsRefresh);
  EXPECT_EQ(wait(svc().startOnboarding()), StripeConnectService::kOnlyAdminsConnect);
  // An admin role without an organization id passes the admin test and so reaches the organization
  // test behind it.
  AuthService::instance().setOrganizationContext(OrganizationContext{.role = "admin"});
  EXPECT_EQ(wait(svc().refreshAccountStatus()), StripeConnectService::kNoOrganization);
  EXPECT_EQ(wait(svc().startOnboarding()), StripeConnectService::kNoOrganization);
  // No checkout in the outbox and no token on the invoice: the calls stopped before they changed
  // anything at the backend.
  EXPECT_EQ(outboxCount("stripe-create-checkout"), "0");
  EXPECT_EQ(storedToken(invoice), "");
}

TEST_F(StripeConnectBackendTest, OnboardingMakesOneAccountAndRefreshReadsItsFlags) {
  EXPECT_FALSE(wait(svc().getStatus()).accountId);
  EXPECT_EQ(wait(svc().refreshAccountStatus()), std::nullopt) << "no account yet is no failure";

  ASSERT_EQ(wait(svc().startOnboarding()), std::nullopt);
  ASSERT_EQ(launcher_.opened.size(), 1u);
  // The app's return address travels percent-encoded inside the onboarding address: %3A is the
  // colon and %2F a slash.
  EXPECT_NE(launcher_.opened[0].find("return_url=baltrune%3A%2F%2Fstripe%2Fconnect-return"),
            std::string::npos)
      << launcher_.opened[0];
  const auto status = wait(svc().getStatus());
  ASSERT_TRUE(status.accountId);
  EXPECT_FALSE(status.isReady());
  // A second onboarding keeps the account.
  ASSERT_EQ(wait(svc().startOnboarding()), std::nullopt);
  EXPECT_EQ(wait(svc().getStatus()).accountId, status.accountId);

  // Neither flag is enough alone. With charges true and details false, the account id is there and
  // chargesEnabled is true, but onboardingComplete stays false, and so does isReady.
  struct Case {
    bool charges, details, ready;
  } cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    sql("update app_private.stripe_stand_in_accounts set charges_enabled = $2::boolean, "
        "details_submitted = $3::boolean where organization_id = $1::uuid",
        {org_, c.charges ? "true" : "false", c.details ? "true" : "false"});
    ASSERT_EQ(wait(svc().refreshAccountStatus()), std::nullopt);
    const auto now = wait(svc().getStatus());
    EXPECT_EQ(now.chargesEnabled, c.charges);
    EXPECT_EQ(now.onboardingComplete, c.details);
    EXPECT_EQ(now.isReady(), c.ready);
  }

  // The provider's own error text reaches the user unchanged.
  sql("update app_private.stripe_stand_in_accounts set status_error = 'Account under review.' "
      "where organization_id = $1::uuid",
      {org_});
  // An error the function reports in its answer comes back bare; the kRefreshFailed prefix is only
  // for calls that throw.
  EXPECT_EQ(wait(svc().refreshAccountStatus()), "Account under review.");
}

TEST_F(StripeConnectBackendTest, MembersCannotManageTheAccountEvenPastTheApp) {
  // With the member's own role the service refuses by itself, before any function is called.
  signInMember("stripe-member", "member");
  EXPECT_EQ(wait(svc().startOnboarding()), StripeConnectService::kOnlyAdminsConnect);
  EXPECT_EQ(wait(svc().refreshAccountStatus()), StripeConnectService::kOnlyAdminsRefresh);
  // The function refuses a member acting as an admin; the failure is only on the console.
  actAs("admin");
  EXPECT_EQ(wait(svc().startOnboarding()), StripeConnectService::kNotConfigured);
  // The text is kRefreshFailed followed by a description of the error, so only its start is
  // compared.
  EXPECT_TRUE(
      wait(svc().refreshAccountStatus())->starts_with(StripeConnectService::kRefreshFailed));
  EXPECT_TRUE(launcher_.opened.empty());
  // No onboarding was recorded for the organization, so the refusal came before the function did
  // its work.
  EXPECT_EQ(outboxCount("stripe-connect-onboarding"), "0");
}

TEST_F(StripeConnectBackendTest, NoPayLinkUntilReadyOrWhenNothingIsOwed) {
  const auto invoice = newInvoice("80");
  EXPECT_EQ(wait(svc().ensureInvoicePayUrl(invoice)), std::nullopt) << "no account";
  // The account now exists and takes charges, which leaves the unfinished onboarding as the reason
  // for the refusal.
  connectAccount(true, false);
  EXPECT_EQ(wait(svc().ensureInvoicePayUrl(invoice)), std::nullopt) << "charges without onboarding";
  EXPECT_EQ(storedToken(invoice), "");

  connectAccount(true, true);
  // Two ways of owing nothing: 30 - 30 gives a zero balance and 30 - 45 a negative one of -15,
  // which the service tests separately.
  const auto paidExactly = newInvoice("30");
  pay(paidExactly, "30");
  const auto overpaid = newInvoice("30");
  pay(overpaid, "45");
  EXPECT_EQ(wait(svc().ensureInvoicePayUrl(paidExactly)), std::nullopt);
  EXPECT_EQ(wait(svc().ensureInvoicePayUrl(overpaid)), std::nullopt);
  EXPECT_EQ(wait(svc().ensureInvoicePayUrl(987654321)), std::nullopt) << "missing invoice";
  EXPECT_EQ(storedToken(paidExactly), "");
}

TEST_F(StripeConnectBackendTest, PayLinkTokenIsMadeOnceAndKept) {
  connectAccount(true, true);
  const auto invoice = newInvoice("120.50");
  const auto first = wait(svc().ensureInvoicePayUrl(invoice));
  ASSERT_TRUE(first);
  const std::string token = storedToken(invoice);
  // A UUID has 36 characters; without its four hyphens 32 remain.
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(*first, StripeConnectService::payUrlForToken(token, base()));
  // The second call finds the stored token and gives the same address, so a link already sent to a
  // client goes on working.
  EXPECT_EQ(wait(svc().ensureInvoicePayUrl(invoice)), first);

  // A stored token with spaces around it is used trimmed and not rewritten.
  const std::string kept = StripeConnectService::newPayToken();
  const auto spaced = newInvoice("10", "  " + kept + "  ");
  EXPECT_EQ(wait(svc().ensureInvoicePayUrl(spaced)),
            StripeConnectService::payUrlForToken(kept, base()));
  // The column still holds the spaces, which shows that trimming happened on reading and caused no
  // update.
  EXPECT_EQ(storedToken(spaced), "  " + kept + "  ");
  // One of white space only is no token: a new one is stored.
  const auto blank = newInvoice("10", " \t ");
  // The column is not null here, so the service's update has to match the exact white space it
  // read instead of testing for null.
  const auto made = wait(svc().ensureInvoicePayUrl(blank));
  ASSERT_TRUE(made);
  EXPECT_EQ(storedToken(blank).size(), 32u);
  EXPECT_TRUE(made->ends_with("token=" + storedToken(blank)));
}

TEST_F(StripeConnectBackendTest, TwoCallsAtOnceHandOutTheStoredToken) {
  connectAccount(true, true);
  // Each round needs a fresh invoice, since the race is only for the first token; repeating it
  // gives different interleavings a chance.
  for (int round = 0; round < 3; ++round) {
    const auto invoice = newInvoice("99");
    // Both calls are made before either is waited for, so both may read the invoice while it has
    // no token.
    auto a = svc().ensureInvoicePayUrl(invoice);
    auto b = svc().ensureInvoicePayUrl(invoice);
    const auto urlA = wait(a);
    const auto urlB = wait(b);
    ASSERT_TRUE(urlA && urlB);
    // Whichever update comes second no longer matches the column, and both calls read back the
    // token that was stored.
    EXPECT_EQ(*urlA, *urlB);
    EXPECT_TRUE(urlA->ends_with("token=" + storedToken(invoice)));
  }
}

TEST_F(StripeConnectBackendTest, CheckoutOpensForTheBalanceOnTheServer) {
  const auto invoice = newInvoice("200");
  pay(invoice, "75.25");
  // The service does not test readiness before a checkout; the refusal comes from the function,
  // which gives no address.
  EXPECT_EQ(wait(svc().payInvoice(invoice)), StripeConnectService::kNoCheckout) << "not ready";
  connectAccount(true, true);

  // Paying needs no admin role, unlike managing the account.
  signInMember("stripe-payer", "member");
  ASSERT_EQ(wait(svc().payInvoice(invoice)), std::nullopt);
  ASSERT_EQ(launcher_.opened.size(), 2u) << "onboarding, then the checkout";
  ASSERT_EQ(outboxCount("stripe-create-checkout"), "1");
  const auto body =
      base::Json::parse(value("select body::text from public.function_outbox where function_name = "
                              "'stripe-create-checkout' and body->>'organization_id' = $1",
                              {org_}));
  EXPECT_EQ(body["url"], launcher_.opened.back());
  // The app sends no amount, so the function worked it out: 200 - 75.25 = 124.75. Quarters are
  // exact in binary, so the doubles can be compared for equality.
  EXPECT_EQ(body["amount"].get<double>(), 124.75);
  EXPECT_EQ(body["success_url"], "baltrune://stripe/invoice-paid");
  EXPECT_EQ(body["cancel_url"], "baltrune://stripe/invoice-cancel");

  // A browser that cannot open it.
  launcher_.refuse = true;
  // The checkout address was made, but the launcher failed; the user gets a different sentence
  // from the one for a missing address.
  EXPECT_EQ(wait(svc().payInvoice(invoice)), StripeConnectService::kPaymentUnavailable);
  // Nothing owed: the function gives no address.
  launcher_.refuse = false;
  // Together with the earlier 75.25 this pays the full 200.
  pay(invoice, "124.75");
  EXPECT_EQ(wait(svc().createCheckoutUrl(invoice)), std::nullopt);
  EXPECT_EQ(wait(svc().payInvoice(invoice)), StripeConnectService::kNoCheckout);
}

TEST_F(StripeConnectBackendTest, CheckoutOfAnotherOrganizationsInvoiceIsRefused) {
  connectAccount(true, true);
  const auto mine = newInvoice("40");
  const std::string other =
      supabase::testing::organizationOwnedBy(*env_, signUp("stripe-other"), "Other Card Co");
  const auto theirs = std::stoll(
      value("insert into public.invoices (organization_id, amount, status, invoice_number) values "
            "($1::uuid, 40, 'sent', 'INV-' || gen_random_uuid()) returning id::text",
            {other}));
  // The sign-up above was for another user, so the owner is signed in again before the calls.
  signInOwner();
  // The owner's own invoice goes through first, so the refusal that follows is due to whose
  // invoice it is and not to the account.
  EXPECT_TRUE(wait(svc().createCheckoutUrl(mine)));
  EXPECT_EQ(wait(svc().createCheckoutUrl(theirs)), std::nullopt);
}

TEST_F(StripeConnectBackendTest, PublicPayLinkAnswersByTokenWithoutSignIn) {
  connectAccount(true, true);
  const auto invoice = newInvoice("60");
  const auto url = wait(svc().ensureInvoicePayUrl(invoice));
  ASSERT_TRUE(url);
  const std::string token = storedToken(invoice);

  // A token of the right form that belongs to no invoice; the empty one below gets the same 404.
  const auto unknown = openPayLink("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_NE(unknown.text().find("This payment link is not valid."), std::string::npos);
  EXPECT_EQ(openPayLink("").status, 404);

  const auto ready = openPayLink(token);
  EXPECT_EQ(ready.status, 303);
  const auto location = ready.header("location");
  ASSERT_TRUE(location);
  // The address the visitor is sent to has to be the one the function recorded for this invoice.
  EXPECT_EQ(value("select body->>'url' from public.function_outbox where function_name = "
                  "'invoice-pay-link' and body->>'invoice_id' = $1",
                  {std::to_string(invoice)}),
            *location);

  sql("update public.organizations set stripe_connect_charges_enabled = false where id = $1::uuid",
      {org_});
  EXPECT_EQ(openPayLink(token).status, 503);
  sql("update public.organizations set stripe_connect_charges_enabled = true where id = $1::uuid",
      {org_});

  // 60 - 60 leaves nothing owed: the link stays valid but answers with a page instead of a
  // redirect.
  pay(invoice, "60");
  const auto paid = openPayLink(token);
  EXPECT_EQ(paid.status, 200);
  EXPECT_NE(paid.text().find("This invoice has been paid."), std::string::npos);

  // A stored token with white space around it is handed out, and opens, trimmed.
  const std::string kept = StripeConnectService::newPayToken();
  // The link carries the trimmed token while the column keeps its space and newline, so the
  // function must find the invoice all the same.
  const auto spaced = newInvoice("15", " " + kept + "\n");
  ASSERT_TRUE(wait(svc().ensureInvoicePayUrl(spaced)));
  EXPECT_EQ(openPayLink(kept).status, 303);

  // A voided invoice takes no payment, through its link or a checkout.
  const std::string voidToken = StripeConnectService::newPayToken();
  // The token is stored with the invoice, so the link is known and the refusal is for the void
  // status: 410 and not 404.
  const auto voided = newInvoice("20", voidToken, "void");
  EXPECT_EQ(openPayLink(voidToken).status, 410);
  EXPECT_EQ(wait(svc().createCheckoutUrl(voided)), std::nullopt);
}

}  // namespace
}  // namespace app
