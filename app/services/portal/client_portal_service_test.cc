// The customer side of the portal on the wire, with the backend played by a local server: the
// bodies each call sends, in their key order, and what each kind of answer gives the page.
#include "app/services/portal/client_portal_service.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/config/app_config.h"
#include "base/debug_log.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/testing/backend_env.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using http::testing::LocalServer;
using supabase::testing::wait;

// 38 digits like a real token: 32, then six that start with zeros, as a small number padded to
// full width would.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef00a1b2";

// Runs the real service and client against a local HTTP server that gives one preset answer to
// every request and records what arrived. GoogleTest builds a new fixture for each test, so the
// recorded lists start empty.
class ClientPortalWireTest : public ::testing::Test {
 protected:
  // The service is one object shared by all tests, but it asks SupaLoom for the client on each
  // call, so pointing SupaLoom at this fixture's server is enough.
  void SetUp() override {
    SupaLoom::reinitialize("anon-key", server_.url());
    ui::setAppEndpoint(&hub_.app());
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
  }
  // The sink captures `this` and the endpoint points into hub_, so both must be unset before the
  // fixture is destroyed.
  void TearDown() override {
    base::setDebugConsoleSink(nullptr);
    ui::setAppEndpoint(nullptr);
    SupaLoom::dispose();
  }

  ClientPortalService& service() { return ClientPortalService::instance(); }
  // Stays in force for all later requests until it is called again, so one call can serve several
  // service calls.
  void answer(int status, std::string body) {
    status_ = status;
    answer_ = std::move(body);
  }
  // Whether one debug line was written and it starts with `prefix`; clears the lines.
  bool loggedOnce(const std::string& prefix) {
    // rfind from position 0 matches at the very start or not at all. The lines are cleared on
    // failure too, so one bad case does not spoil the next.
    const bool ok = console_.size() == 1 && console_[0].rfind(prefix, 0) == 0;
    console_.clear();
    return ok;
  }

  // The default answer is a plain success, which lets the signing body test skip answer().
  int status_ = 200;
  std::string answer_ = R"({"ok": true})";
  std::vector<std::string> paths_, bodies_, console_;
  // Recorded before the reply goes out, so the entries are there once wait() returns; paths_ and
  // bodies_ match index by index. Declared after the members its handler uses, so it is destroyed
  // before them.
  LocalServer server_{[this](SoupServerMessage* msg, const std::string& path) {
    paths_.push_back(path);
    bodies_.push_back(LocalServer::body(msg));
    LocalServer::respondJson(msg, status_, answer_);
  }};
  // Must precede launcher_, which is built on it and has to be destroyed first.
  ui::MessageHub hub_;
  plugins::testing::FakeUrlLauncher launcher_{hub_};
};

// Compares whole body texts instead of parsed JSON, so a change in key order fails as well as a
// wrong value.
TEST_F(ClientPortalWireTest, SigningBodiesCarryTheTokenFirstAndTheImageOnlyWhenGiven) {
  const std::string image = "data:image/png;base64,iVBORw0KGgo=";
  EXPECT_EQ(wait(service().acceptEstimateFromPortal(kToken, 12, "Ann Lee", image)), std::nullopt);
  // An empty signer name is still sent as "", whereas a missing image leaves its key out.
  EXPECT_EQ(wait(service().acceptEstimateFromPortal(kToken, 12, "")), std::nullopt);
  EXPECT_EQ(wait(service().declineEstimateFromPortal(kToken, 12)), std::nullopt);
  EXPECT_EQ(wait(service().completeJobFromPortal(kToken, 30, "Ann Lee")), std::nullopt);
  EXPECT_EQ(wait(service().completeJobFromPortal(kToken, 30, "Ann Lee", image)), std::nullopt);
  EXPECT_EQ(wait(service().acceptServiceAgreementFromPortal(kToken, 5, "Ann Lee", image)),
            std::nullopt);
  const std::string token = std::string(R"({"access_token":")") + kToken + "\",";
  // Six calls against six bodies: the comparison also shows that each call sent one request,
  // without retries.
  EXPECT_EQ(bodies_,
            (std::vector<std::string>{
                token +
                    R"("action":"accept_estimate","estimate_id":12,)"
                    R"("signature_name":"Ann Lee","signature_data":")" +
                    image + "\"}",
                token + R"("action":"accept_estimate","estimate_id":12,"signature_name":""})",
                token + R"("action":"decline_estimate","estimate_id":12})",
                token + R"("action":"complete_job","job_id":30,"signature_name":"Ann Lee"})",
                token +
                    R"("action":"complete_job","job_id":30,"signature_name":"Ann Lee",)"
                    R"("signature_data":")" +
                    image + "\"}",
                token +
                    R"("action":"accept_service_agreement","agreement_id":5,)"
                    R"("signature_name":"Ann Lee","signature_data":")" +
                    image + "\"}",
            }));
  for (const auto& path : paths_) EXPECT_EQ(path, "/functions/v1/portal-sign");
}

// Covers the three outcomes of a signature: none for success, the backend's own sentence, or one
// of two fallbacks.
TEST_F(ClientPortalWireTest, SigningAnswersGiveNoneTheBackendsSentenceOrAFallback) {
  struct Case {
    int status;
    const char* body;
    std::optional<std::string> result;
    bool logged;
  };
  // Only the JSON value true counts as ok: "true" and 1 are refusals. An error of 7 is not a text
  // and gives the fallback. With status 400 the call raises, so "Job is not complete." never
  // reaches the user, and a line is logged instead.
  const std::vector<Case> cases = {
      {200, R"({"ok": true})", std::nullopt, false},
      {200, R"({"ok": "true"})", "Could not complete signature.", false},
      {200, R"({"ok": 1, "error": "This quote has expired."})", "This quote has expired.", false},
      {200, R"({"ok": false, "error": "This portal link is invalid or has expired."})",
       "This portal link is invalid or has expired.", false},
      {200, R"({"ok": false, "error": 7})", "Could not complete signature.", false},
      {200, R"("done")", "Could not complete signature.", false},
      {400, R"({"ok": false, "error": "Job is not complete."})", "Signature unavailable.", true},
      {500, "oops", "Signature unavailable.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer(c.status, c.body);
    EXPECT_EQ(wait(service().completeJobFromPortal(kToken, 30, "Ann")), c.result);
    // Refusals must stay silent in the log, and loggedOnce empties it, so each case starts from no
    // lines.
    if (c.logged) {
      EXPECT_TRUE(loggedOnce("ClientPortalService._invokePortalSign: "));
    } else {
      EXPECT_TRUE(console_.empty());
    }
  }
}

TEST_F(ClientPortalWireTest, CheckoutSendsTheAmountOnlyWhenGivenAndOpensThePage) {
  answer(200, R"({"url": "https://checkout.example/c/cs_1"})");
  // The amount travels as a JSON number, so "25.50" is expected as 25.5 in the body below.
  EXPECT_EQ(wait(service().payInvoiceFromPortal(kToken, 3, *Money::parse("25.50"))), std::nullopt);
  EXPECT_EQ(wait(service().payInvoiceFromPortal(kToken, 3)), std::nullopt);
  // The tail shared by both bodies. The amount, when given, sits between it and `head`, which is
  // why `head` ends with a comma.
  const std::string returns = std::string(R"("success_url":")") +
                              AppConfig::portalCheckoutSuccessUrl(kToken) + R"(","cancel_url":")" +
                              AppConfig::portalCheckoutCancelUrl(kToken) + "\"}";
  const std::string head = std::string(R"({"access_token":")") + kToken + R"(","invoice_id":3,)";
  EXPECT_EQ(bodies_,
            (std::vector<std::string>{head + R"("amount":25.5,)" + returns, head + returns}));
  EXPECT_EQ(paths_.at(0), "/functions/v1/stripe-portal-checkout");
  EXPECT_EQ(launcher_.opened, (std::vector<std::string>{"https://checkout.example/c/cs_1",
                                                        "https://checkout.example/c/cs_1"}));
  // Pins the path and query by which the customer comes back to the same portal page after paying.
  EXPECT_NE(AppConfig::portalCheckoutSuccessUrl(kToken).find(std::string("/portal/") + kToken +
                                                             "?paid=1"),
            std::string::npos);

  // Must hold before the refusal below, since loggedOnce accepts exactly one line in total.
  EXPECT_TRUE(console_.empty());
  // A checkout page the desktop cannot open is no payment under way.
  launcher_.refuse = true;
  // The preset answer still holds a good address, so the refusing launcher is the sole cause of
  // this failure.
  EXPECT_EQ(wait(service().payInvoiceFromPortal(kToken, 3)), "Online payment unavailable.");
  EXPECT_TRUE(loggedOnce("ClientPortalService.payInvoiceFromPortal: "));
}

// Every answer here lacks an address that may be opened, and the user must get a sentence instead
// of silence.
TEST_F(ClientPortalWireTest, CheckoutAnswersWithoutAPageGiveTheBackendsSentenceOrAFallback) {
  struct Case {
    int status;
    const char* body;
    std::string result;
    bool logged;
  };
  const std::vector<Case> cases = {
      {200, R"({"url": ""})", "Could not start payment.", false},
      {200, R"({"url": "", "error": "Online payments are not set up."})",
       "Online payments are not set up.", false},
      {200, R"({"url": 5})", "Could not start payment.", false},
      // Only web pages are opened: other kinds of link run something else.
      {200, R"x({"url": "javascript:alert(1)"})x", "Could not start payment.", false},
      {200, R"({"url": "file:///etc/passwd"})", "Could not start payment.", false},
      {200, R"({"url": "ftp://checkout.example/c/1"})", "Could not start payment.", false},
      {200, R"({"url": "https:///c/1"})", "Could not start payment.", false},
      {200, R"({"error": "Invoice is already paid."})", "Invoice is already paid.", false},
      {400, R"({"error": "Amount too large."})", "Online payment unavailable.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer(c.status, c.body);
    EXPECT_EQ(wait(service().payInvoiceFromPortal(kToken, 3)), c.result);
    EXPECT_EQ(console_.empty(), !c.logged);
    // Cleared by hand because this loop does not use loggedOnce.
    console_.clear();
  }
  // Checked once after the loop: the launcher keeps its list, so a page opened in any case would
  // show here.
  EXPECT_TRUE(launcher_.opened.empty());
}

TEST_F(ClientPortalWireTest, QuoteSelectionSendsWhatIsGivenAndReadsTheTotals) {
  answer(200, R"({"ok": true, "totals": {"total": 108.25, "tier": "better"}})");
  const auto chosen = wait(service().setQuoteSelection(kToken, 12, std::vector<std::int64_t>{4, 9},
                                                       std::string("better")));
  EXPECT_FALSE(chosen.error);
  ASSERT_TRUE(chosen.totals);
  EXPECT_EQ(chosen.totals->total, *Money::parse("108.25"));
  EXPECT_EQ(chosen.totals->tier, "better");
  // The results of these two calls are ignored; they are made for the bodies they send, one
  // without a list and one with an empty list.
  wait(service().setQuoteSelection(kToken, 12));
  wait(service().setQuoteSelection(kToken, 12, std::vector<std::int64_t>{}));
  const std::string token = std::string(R"({"p_access_token":")") + kToken + "\",";
  // These keys come in the same order whether sorted or kept as inserted, so the texts hold for
  // either kind of JSON object.
  EXPECT_EQ(bodies_,
            (std::vector<std::string>{
                token + R"("p_estimate_id":12,"p_selected_items":[4,9],"p_tier":"better"})",
                token + R"("p_estimate_id":12})",
                token + R"("p_estimate_id":12,"p_selected_items":[]})"}));
  EXPECT_EQ(paths_.at(0), "/rest/v1/rpc/set_portal_quote_selection");

  struct Case {
    int status;
    const char* body;
    std::optional<std::string> error;
    bool logged;
  };
  // An ok answer without totals is a success with default totals. An answer wrapped in an array is
  // refused before its fields are read. A total sent as the text "10" raises while being read, so
  // it gives the same sentence as a refusal but leaves a log line.
  const std::vector<Case> cases = {
      {200, R"({"ok": true})", std::nullopt, false},
      {200, R"([{"ok": true}])", "Could not update quote.", false},
      {200, R"({"ok": "true", "totals": {}})", "Could not update quote.", false},
      {200, R"({"ok": false, "error": "This quote can no longer be changed."})",
       "This quote can no longer be changed.", false},
      {200, R"({"ok": true, "totals": {"total": "10"}})", "Could not update quote.", true},
      {400, R"({"message": "bad"})", "Could not update quote.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer(c.status, c.body);
    // Sends a tier without a list, the one combination not tried above.
    const auto result = wait(service().setQuoteSelection(kToken, 12, std::nullopt, "good"));
    EXPECT_EQ(result.error, c.error);
    // Error and totals exclude each other: one of them is set in every case.
    EXPECT_EQ(result.totals.has_value(), !c.error);
    if (c.logged) {
      EXPECT_TRUE(loggedOnce("ClientPortalService.setQuoteSelection: "));
    } else {
      EXPECT_TRUE(console_.empty());
    }
  }
}

// First a good answer for each of the three loads, then bad answers put to all three in turn.
TEST_F(ClientPortalWireTest, LoadsGiveNoneForEveryFailureAndSayWhy) {
  answer(200, R"({"ok": true, "invoices": [{"id": 7, "balance": 5}]})");
  const auto bundle = wait(service().loadPortal(kToken));
  ASSERT_TRUE(bundle);
  // Balances are looked up by invoice id: invoice 7 owes 5.
  EXPECT_EQ(bundle->balances.at(7), Money::fromInt(5));
  EXPECT_EQ(paths_.back(), "/rest/v1/rpc/resolve_client_portal");
  EXPECT_EQ(bodies_.back(), std::string(R"({"p_access_token":")") + kToken + "\"}");

  // The stray 3 among the payments is dropped without failing the load, so one row is left.
  answer(200, R"({"ok": true, "payments": [{"invoice_id": 7, "amount": 5}, 3], "total_paid": 5})");
  const auto payments = wait(service().getPaymentsForPortal(kToken));
  ASSERT_TRUE(payments);
  ASSERT_EQ(payments->payments.size(), 1u);
  EXPECT_EQ(payments->payments[0].invoiceId, 7);
  EXPECT_EQ(payments->totalPaid, Money::fromInt(5));
  EXPECT_EQ(paths_.back(), "/functions/v1/portal-data");
  EXPECT_EQ(bodies_.back(),
            std::string(R"({"access_token":")") + kToken + R"(","action":"list_payments"})");
  // An object where the list should be reads as no payments, and the missing total as zero; the
  // load itself still succeeds.
  answer(200, R"({"ok": true, "payments": {"amount": 5}})");
  const auto none = wait(service().getPaymentsForPortal(kToken));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->payments.empty());
  EXPECT_EQ(none->totalPaid, Money());

  answer(200, R"({"ok": true, "estimate": {"id": 12}, "items": [{"id": 1}]})");
  const auto quote = wait(service().getQuote(kToken, 12));
  ASSERT_TRUE(quote);
  EXPECT_EQ(quote->estimate.id(), 12);
  EXPECT_EQ(bodies_.back(),
            std::string(R"({"p_access_token":")") + kToken + R"(","p_estimate_id":12})");
  // Stops the test here if anything was logged, since a leftover line would upset the counts in
  // the cases below.
  ASSERT_TRUE(console_.empty());

  struct Case {
    int status;
    const char* body;
    bool logged;
  };
  // One body serves all three loads, so the fourth case carries a malformed row for each of them:
  // an invoice without an id, an amount as text and a quantity as text. Each load must raise
  // inside, log and give none. The first three are refusals and log nothing.
  const std::vector<Case> cases = {
      {200, R"({"ok": "true"})", false},
      {200, R"({"ok": false, "error": "This portal link is invalid or has expired."})", false},
      {200, R"([])", false},
      {200, R"({"ok": true, "invoices": [{"balance": 5}], "payments": [{"amount": "5"}],
               "items": [{"quantity": "1"}]})",
       true},
      {400, R"({"error": "This portal link is invalid or has expired."})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer(c.status, c.body);
    EXPECT_FALSE(wait(service().loadPortal(kToken)));
    // Checked after each load rather than once per case, so a line logged under another method's
    // name is caught.
    EXPECT_TRUE(c.logged ? loggedOnce("ClientPortalService.loadPortal: ") : console_.empty());
    EXPECT_FALSE(wait(service().getPaymentsForPortal(kToken)));
    EXPECT_TRUE(c.logged ? loggedOnce("ClientPortalService.getPaymentsForPortal: ")
                         : console_.empty());
    EXPECT_FALSE(wait(service().getQuote(kToken, 12)));
    EXPECT_TRUE(c.logged ? loggedOnce("ClientPortalService.getQuote: ") : console_.empty());
  }
}

// Needs no fixture: building a link sends no request.
TEST(ClientPortalLinks, AreTheShareableOriginAndThePortalPath) {
  auto& service = ClientPortalService::instance();
  EXPECT_EQ(service.portalPathForToken(kToken), std::string("/portal/") + kToken);
  EXPECT_EQ(service.portalUrlForToken(kToken),
            AppConfig::shareableAppOrigin() + "/portal/" + kToken);
  // The id is appended as a query after the token, so 512 gives "?estimate=512" and the path
  // itself stays the same.
  EXPECT_EQ(service.portalUrlForToken(kToken, 512),
            AppConfig::shareableAppOrigin() + "/portal/" + kToken + "?estimate=512");
}

}  // namespace
}  // namespace app
