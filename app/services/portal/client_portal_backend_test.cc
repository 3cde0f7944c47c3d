// Portal links against the local backend: the newest token of a client is reused while it lives,
// a new one is issued once it has expired, and only a signed-in member of an organization issues
// them. Then a customer's pass through the portal with a link staff issued (load, quote, choices,
// signatures, payments, checkout), signed out and signed in to another organization alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config/app_config.h"
#include "app/services/portal/client_portal_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/secure_random.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using supabase::testing::wait;

// Tests of issuing links for one client of an organization. tokenRow places rows of a chosen age
// and expiry beside those the service makes, and failureOf turns a refusal into its text for
// comparison.
class ClientPortalLinkTest : public testing::OwnerBackendTest {
 protected:
  ClientPortalLinkTest()
      : OwnerBackendTest({.tag = "portal-owner", .organization = "Portal Co", .client = "Robin"}) {}

  ClientPortalService& service() { return ClientPortalService::instance(); }

  // A token row of our client made directly; `expires` and `created` are SQL expressions.
  std::string tokenRow(const std::string& expires, const std::string& created) {
    // Made by the service's own generator, so the row looks like an issued one. The two times are
    // joined into the statement because a bound parameter would be taken as a plain value, not
    // evaluated as an expression.
    const std::string token = ClientPortalService::newPortalToken(base::secureRandomBytes);
    sql("insert into public.client_portal_tokens (organization_id, client_id, access_token, "
        "expires_at, created_at) values ($1::uuid, $2::bigint, $3, " +
            expires + ", " + created + ")",
        {org_, std::to_string(client_), token});
    return token;
  }
  // Gives the refusal's message, or an empty text on success. PortalStateError is the one type
  // caught, so a different failure escapes and fails the test instead of passing for a refusal.
  std::string failureOf(base::Future<std::string> call) {
    try {
      wait(call);
    } catch (const PortalStateError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(ClientPortalLinkTest, ANewLinkLastsNinetyDaysAndIsReusedWhileItLives) {
  const std::string token = wait(service().createOrRefreshPortalLink(client_));
  EXPECT_EQ(token.size(), 38u);
  // 90 days × 86,400 = 7,776,000 seconds. The margin of 60 covers the time between issuing the
  // link and this query.
  EXPECT_EQ(value("select (abs(extract(epoch from expires_at - now()) - 7776000) < 60)::text "
                  "from public.client_portal_tokens where access_token = $1",
                  {token}),
            "true");
  EXPECT_EQ(value("select client_id::text || ' ' || organization_id::text "
                  "from public.client_portal_tokens where access_token = $1",
                  {token}),
            std::to_string(client_) + " " + org_);
  EXPECT_EQ(wait(service().createOrRefreshPortalLink(client_)), token);
  EXPECT_EQ(service().portalUrlForToken(token, 512),
            AppConfig::shareableAppOrigin() + "/portal/" + token + "?estimate=512");
}

TEST_F(ClientPortalLinkTest, OnlyTheNewestTokenIsLookedAt) {
  // A null expiry means the token does not run out. Its creation time lies a minute ahead, so it
  // ranks as the client's newest.
  const std::string forever = tokenRow("null", "now() + interval '1 minute'");
  EXPECT_EQ(wait(service().createOrRefreshPortalLink(client_)), forever);
  EXPECT_EQ(wait(service().createOrRefreshPortalLink(client_)), forever);

  // This row is valid, but the next one is a minute newer and already expired. A search for the
  // newest valid token would return this one; looking at the newest row alone finds the expired
  // one and issues a fresh token.
  const std::string stillValid =
      tokenRow("now() + interval '30 days'", "now() + interval '2 minutes'");
  const std::string expired =
      tokenRow("now() - interval '1 second'", "now() + interval '3 minutes'");
  const std::string fresh = wait(service().createOrRefreshPortalLink(client_));
  EXPECT_NE(fresh, stillValid);
  EXPECT_NE(fresh, expired);
  EXPECT_NE(fresh, forever);
  // Expired rows stay; nothing is shortened.
  EXPECT_EQ(value("select count(*)::text from public.client_portal_tokens where client_id = $1",
                  {std::to_string(client_)}),
            "4");
}

TEST_F(ClientPortalLinkTest, IssuingNeedsASignedInUserAndAnOrganization) {
  AuthService::instance().setCurrentUser(std::nullopt);
  actAs("technician");
  EXPECT_EQ(failureOf(service().createOrRefreshPortalLink(client_)),
            "Must be signed in to generate portal links.");
  // With both user and organization missing, the message is still the one about signing in, which
  // fixes the order of the checks: user first, then organization.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(failureOf(service().createOrRefreshPortalLink(client_)),
            "Must be signed in to generate portal links.");
  become(ownerId_, "owner");
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(failureOf(service().createOrRefreshPortalLink(client_)), "No organization context.");
  EXPECT_EQ(value("select count(*)::text from public.client_portal_tokens where client_id = $1",
                  {std::to_string(client_)}),
            "0");
}

// Sets up a customer's records while staff are signed in; customerPass then plays the customer's
// visit using the token. Each test first changes who is signed in, and the same steps must give
// the same results.
class ClientPortalCustomerTest : public ClientPortalLinkTest {
 protected:
  void SetUp() override {
    ClientPortalLinkTest::SetUp();
    // A skip or fatal failure in the base set-up ends that function alone, so this one must stop
    // itself.
    if (IsSkipped() || HasFatalFailure()) return;
    // The endpoint outlives the test object while the hub does not, so TearDown resets it before
    // the hub is destroyed.
    ui::setAppEndpoint(&hub_.app());
    // Issued here because it needs a signed-in member with an organization, and the tests change
    // that before the customer's part begins.
    token_ = wait(service().createOrRefreshPortalLink(client_));
    const std::string client = std::to_string(client_);
    invoice_ =
        id("insert into public.invoices (organization_id, client_id, invoice_number, "
           "amount, status) values ($1::uuid, $2::bigint, 'INV-1', 120, 'sent') "
           "returning id::text",
           {org_, client});
    // A draft must stay hidden: customerPass expects to see one invoice, INV-1.
    sql("insert into public.invoices (organization_id, client_id, invoice_number, amount, "
        "status) values ($1::uuid, $2::bigint, 'INV-2', 80, 'draft')",
        {org_, client});
    estimate_ =
        id("insert into public.estimates (organization_id, client_id, estimate_number, "
           "amount, status, valid_until) values ($1::uuid, $2::bigint, 'Q-1', 370, "
           "'sent', current_date + 10) returning id::text",
           {org_, client});
    // An empty tier is stored as null, an item outside the tiers such as the filter. The returned
    // id lets the pass choose that item later.
    const auto item = [&](const std::string& description, const std::string& price,
                          const std::string& tier, bool optional, int sort) {
      return id(
          "insert into public.estimate_items (organization_id, estimate_id, description, "
          "quantity, unit_price, tier_key, is_optional, sort_order) values ($1::uuid, "
          "$2::bigint, $3, 1, $4::double precision, nullif($5, ''), $6::boolean, "
          "$7::integer) returning id::text",
          {org_, std::to_string(estimate_), description, price, tier, optional ? "true" : "false",
           std::to_string(sort)});
    };
    item("Base unit", "100", "good", false, 0);
    required_ = item("Premium unit", "250", "best", false, 200);
    optional_ = item("Filter", "20", "", true, 300);
    // Completed but not yet signed, which puts the job among those awaiting sign-off.
    job_ =
        id("insert into public.jobs (organization_id, job_id, title, client_id, status) "
           "values ($1::uuid, gen_random_uuid()::text, 'Fit-out', $2::bigint, 'Completed') "
           "returning id::text",
           {org_, client});
    agreement_ =
        id("insert into public.service_agreements (organization_id, client_id, title, "
           "status) values ($1::uuid, $2::bigint, 'Care plan', 'sent') returning id::text",
           {org_, client});
    // A client of the same organization, so refusing this quote must rest on whose token it is,
    // not on the organization.
    const std::int64_t otherClient = newClient(org_, "Sam");
    foreignEstimate_ =
        id("insert into public.estimates (organization_id, client_id, estimate_number, amount, "
           "status) values ($1::uuid, $2::bigint, 'Q-2', 50, 'sent') returning id::text",
           {org_, std::to_string(otherClient)});
  }

  void TearDown() override {
    ui::setAppEndpoint(nullptr);
    ClientPortalLinkTest::TearDown();
  }

  // The statement must return a number as text, hence returning id::text in the inserts;
  // std::stoll throws on anything else.
  std::int64_t id(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(value(statement, params));
  }

  // What a customer does with the link, the same whoever is signed in on the device.
  void customerPass() {
    // The steps build on each other: options are chosen before the quote is accepted, the refused
    // decline needs that acceptance, and a payment is added after the first balance is read. A
    // failed ASSERT leaves just this function, so callers do nothing after it.
    const auto bundle = wait(service().loadPortal(token_));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->session.organizationName, "Portal Co");
    EXPECT_EQ(bundle->session.client.getField<std::string>("first_name"), "Robin");
    ASSERT_EQ(bundle->invoices.size(), 1u);
    EXPECT_EQ(bundle->invoices[0].id(), invoice_);
    EXPECT_EQ(bundle->balances.at(invoice_), Money::fromInt(120));
    ASSERT_EQ(bundle->estimates.size(), 1u);
    EXPECT_EQ(bundle->estimates[0].id(), estimate_);
    ASSERT_EQ(bundle->jobsAwaitingSignOff().size(), 1u);
    EXPECT_EQ(bundle->jobsAwaitingSignOff()[0].id(), job_);
    ASSERT_EQ(bundle->pendingAgreements.size(), 1u);
    EXPECT_EQ(bundle->pendingAgreements[0].at("id"), agreement_);

    const auto quote = wait(service().getQuote(token_, estimate_));
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->tiers(), (std::vector<std::string>{"good", "best"}));
    ASSERT_EQ(quote->optionalItems().size(), 1u);
    EXPECT_EQ(quote->optionalItems()[0].id, optional_);

    // The best tier replaces good instead of adding to it: 250, not 350. The empty list leaves out
    // the filter's 20.
    const auto best =
        wait(service().setQuoteSelection(token_, estimate_, std::vector<std::int64_t>{}, "best"));
    ASSERT_FALSE(best.error) << *best.error;
    EXPECT_EQ(best.totals->tier, "best");
    EXPECT_EQ(best.totals->subtotal, Money::fromInt(250));
    // No tier is passed, so the earlier choice stays: 250 + 20 = 270. Falling back to good would
    // give 120.
    const auto withFilter =
        wait(service().setQuoteSelection(token_, estimate_, std::vector<std::int64_t>{optional_}));
    ASSERT_FALSE(withFilter.error) << *withFilter.error;
    EXPECT_EQ(withFilter.totals->subtotal, Money::fromInt(270));
    // The premium unit belongs to this quote but is not optional, so it is refused as an add-on.
    EXPECT_EQ(
        wait(service().setQuoteSelection(token_, estimate_, std::vector<std::int64_t>{required_}))
            .error,
        "Only the add-ons of this quote can be chosen.");

    const std::string drawn = "data:image/png;base64,iVBORw0KGgo=";
    // The spaces around the name are dropped before storing, while the signature is kept character
    // for character, as the row read next shows.
    EXPECT_EQ(wait(service().acceptEstimateFromPortal(token_, estimate_, " Robin Reed ", drawn)),
              std::nullopt);
    EXPECT_EQ(value("select status || ' ' || signature_name || ' ' || signature_data "
                    "from public.estimates where id = $1::bigint",
                    {std::to_string(estimate_)}),
              "accepted Robin Reed " + drawn);
    EXPECT_EQ(wait(service().declineEstimateFromPortal(token_, estimate_)),
              "This quote can no longer be declined.");

    EXPECT_EQ(wait(service().completeJobFromPortal(token_, job_, "Robin Reed")), std::nullopt);
    EXPECT_EQ(wait(service().completeJobFromPortal(token_, job_, "Robin Reed")),
              "This work is already signed off.");
    EXPECT_EQ(wait(service().acceptServiceAgreementFromPortal(token_, agreement_, "Robin Reed")),
              std::nullopt);
    // Loaded again to see what the signatures changed: the job has moved to the signed-off list
    // and the agreement is no longer pending.
    const auto signedOff = wait(service().loadPortal(token_));
    ASSERT_TRUE(signedOff);
    ASSERT_EQ(signedOff->signedOffJobs().size(), 1u);
    EXPECT_TRUE(signedOff->jobsAwaitingSignOff().empty());
    EXPECT_TRUE(signedOff->pendingAgreements.empty());

    // Paying 20 of 120 leaves 100 open, so the 50.25 requested further down stays within the
    // balance.
    sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
        "values ($1::uuid, $2::bigint, 20, 'card', '2026-03-05T10:00:00Z')",
        {org_, std::to_string(invoice_)});
    const auto payments = wait(service().getPaymentsForPortal(token_));
    ASSERT_TRUE(payments);
    ASSERT_EQ(payments->payments.size(), 1u);
    EXPECT_EQ(payments->payments[0].invoiceId, invoice_);
    EXPECT_EQ(payments->payments[0].invoiceNumber, "INV-1");
    EXPECT_EQ(payments->payments[0].amount, Money::fromInt(20));
    EXPECT_EQ(payments->payments[0].paymentDate, base::DateTime::utc(2026, 3, 5, 10));
    EXPECT_EQ(payments->totalPaid, Money::fromInt(20));

    // Cleared so that the count below covers just these two calls: the first, one cent under the
    // minimum, must open nothing, and the second opens one page.
    launcher_.opened.clear();
    EXPECT_EQ(wait(service().payInvoiceFromPortal(token_, invoice_, *Money::parse("0.99"))),
              "The amount must be at least $1.00.");
    EXPECT_EQ(wait(service().payInvoiceFromPortal(token_, invoice_, *Money::parse("50.25"))),
              std::nullopt);
    ASSERT_EQ(launcher_.opened.size(), 1u);
    // Finds the checkout request by the address that was opened, which ties the page the customer
    // sees to the amount and the return address.
    EXPECT_EQ(value("select (body ->> 'amount') || ' ' || (body ->> 'success_url') "
                    "from public.function_outbox where function_name = 'stripe-portal-checkout' "
                    "and body ->> 'url' = $1",
                    {launcher_.opened[0]}),
              "50.25 " + AppConfig::portalCheckoutSuccessUrl(token_));

    // Another client's records and an unknown token are refused like missing ones.
    EXPECT_FALSE(wait(service().getQuote(token_, foreignEstimate_)));
    EXPECT_EQ(wait(service().declineEstimateFromPortal(token_, foreignEstimate_)),
              "This quote was not found.");
    // Well formed but not stored, so it is refused for being unknown, not for its shape. The
    // estimate and invoice ids used with it are real and cannot cause the refusal.
    const std::string unknown = ClientPortalService::newPortalToken(base::secureRandomBytes);
    EXPECT_FALSE(wait(service().loadPortal(unknown)));
    EXPECT_FALSE(wait(service().getQuote(unknown, estimate_)));
    EXPECT_FALSE(wait(service().getPaymentsForPortal(unknown)));
    EXPECT_EQ(wait(service().payInvoiceFromPortal(unknown, invoice_)),
              "This portal link is invalid or has expired.");
    // The decline refused above must also have left the other client's quote unchanged.
    EXPECT_EQ(value("select status from public.estimates where id = $1::bigint",
                    {std::to_string(foreignEstimate_)}),
              "sent");
  }

  // Declared before the launcher, whose initializer takes the hub: members are built in this order
  // and destroyed in reverse.
  ui::MessageHub hub_;
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  std::string token_;
  std::int64_t invoice_ = 0, estimate_ = 0, required_ = 0, optional_ = 0, job_ = 0;
  std::int64_t agreement_ = 0;
  std::int64_t foreignEstimate_ = 0;
};

TEST_F(ClientPortalCustomerTest, ALinkStaffIssuedServesTheCustomerSignedOut) {
  AuthService::instance().setOrganizationContext(std::nullopt);
  AuthService::instance().setCurrentUser(std::nullopt);
  // Clearing AuthService changes the app's own state; the client is set up again with the
  // anonymous key, and the assertion makes sure that no staff session is left to carry the calls.
  SupaLoom::reinitialize(env_->anonKey, env_->url);
  ASSERT_FALSE(SupaLoom::client()->auth().currentUser());
  customerPass();
}

TEST_F(ClientPortalCustomerTest, SigningInToAnotherOrganizationChangesNothing) {
  // Signing up leaves the stranger as the client's current user, as the next line confirms, so the
  // pass runs under a real session of a different organization and the token has to decide what is
  // shown.
  supabase::testing::organizationOwnedBy(*env_, signUp("portal-stranger"), "Stranger Co");
  ASSERT_NE(SupaLoom::client()->auth().currentUser()->id, ownerId_);
  customerPass();
}

}  // namespace
}  // namespace app
