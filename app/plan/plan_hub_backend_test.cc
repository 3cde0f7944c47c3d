// The plan hub headless against the local backend: the tab the route names, the Confirm tab of an
// approver (approve, retry, reject or keep, buttons held while a send runs) and of a technician,
// the empty queue, and the queue snack bar's "Review" opening it.
#include "platform/http/testing/rounds_counter.h"
#include "app/plan/plan_hub_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/services/invoices/invoice_service.h"
#include "app/services/plan/plan_document_send_service.h"
#include "app/services/plan/plan_queue_snack_bar.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;
using testing::FaultProxy;
using testing::ProxyRequest;

Finder keyed(const std::string& key) {
  return find::byKey(ValueKey(key));
}

// Forecast is 0, Quotes 1, Capacity 2 and Confirm 3. A missing, empty or unknown name falls back
// to Forecast.
TEST(PlanHubTabTest, TheRouteNamesTheTabInAnyCase) {
  const std::pair<std::optional<std::string>, int> cases[] = {
      {"confirm", 3},  {"CONFIRM", 3}, {"Quotes", 1}, {"capacity", 2},
      {"forecast", 0}, {"other", 0},   {"", 0},       {std::nullopt, 0},
  };
  for (const auto& [tab, want] : cases)
    EXPECT_EQ(planHubTabIndex(tab), want) << tab.value_or("(none)");
}

// Items are put into the queue table directly, the hub is opened at a route that names its tab,
// and results are checked twice, on the cards and in the row's status. Requests pass through a
// proxy that can hold them, which lets a test look at the screen in the middle of a send.
class PlanHubTest : public testing::ProxiedOwnerBackendTest {
 protected:
  PlanHubTest()
      : ProxiedOwnerBackendTest({.tag = "plan-hub", .organization = "Hub Co", .client = "Ann"}) {}

  void SetUp() override {
    ProxiedOwnerBackendTest::SetUp();
    // A skip or a fatal failure in the base only leaves the base's SetUp, so it has to be asked
    // for here before the statements below use the database.
    if (IsSkipped() || HasFatalFailure()) return;
    // The settings service is one instance for the whole process. Forgetting what it holds keeps
    // one test's bypass setting from reaching the next.
    PlanSettingsService::instance()._forget();
    // The address that the queued items name as their recipient.
    sql("update public.clients set email = 'ann@example.com' where id = $1::bigint",
        {std::to_string(client_)});
  }
  void TearDown() override {
    PlanSettingsService::instance()._forget();
    ProxiedOwnerBackendTest::TearDown();
  }

  // One line of 1 × 150, in agreement with the "$150.00" in the summary that item() writes. wait()
  // blocks until the service has answered, so the id is ready to use.
  std::int64_t newInvoice() {
    return wait(InvoiceService::instance().createInvoice(client_,
                                                         {{.description = "Service call",
                                                           .quantity = Money::fromInt(1),
                                                           .unitPrice = Money::fromDouble(150)}},
                                                         0))
        .id();
  }
  // A queued invoice e-mail, as the database holds it.
  std::int64_t item(const std::string& title, const std::string& status,
                    const std::string& error = "") {
    // Each item gets an invoice of its own, so approving one leaves the others' invoices alone.
    const auto invoice = newInvoice();
    // Recipients are a list even when there is one. The card's "To" line is built from the address
    // and subject in it.
    const base::Json payload{{"invoice_id", invoice},
                             {"recipients", base::Json::array({{{"email", "ann@example.com"},
                                                                {"subject", "Invoice " + title},
                                                                {"body", "Hello"}}})}};
    // The two escaped bytes are the middle dot in UTF-8. An empty error is stored as null, as for
    // an item that has not failed.
    return std::stoll(value(
        "insert into public.plan_confirmations (organization_id, kind, status, title, summary, "
        "payload, error_text) values ($1::uuid, 'invoice', $2, $3, 'Ann \xC2\xB7 $150.00', "
        "$4::jsonb, nullif($5, '')) returning id::text",
        {org_, status, title, payload.dump(), error}));
  }
  // Two recipients, to show that the card names the first one only, and the flag that brings up
  // the NDA notice. No status is given: the row takes the table's default, which the approver's
  // test reads back as "pending".
  std::int64_t controlledRfq() {
    return std::stoll(value(
        "insert into public.plan_confirmations (organization_id, kind, title, payload) values "
        "($1::uuid, 'rfq', 'RFQ RFQ-2026-0001', '{\"has_controlled\": true, \"recipients\": "
        "[{\"email\": \"sales@acme.test\", \"subject\": \"RFQ RFQ-2026-0001\"}, {\"email\": "
        "\"b@bolt.test\", \"subject\": \"other\"}]}'::jsonb) returning id::text",
        {org_}));
  }
  // Reads the row itself, so a card that vanished from the screen without a stored change is
  // caught.
  std::string statusOf(std::int64_t id) {
    return value("select status from public.plan_confirmations where id = $1::bigint",
                 {std::to_string(id)});
  }

  // Starts a new app at the location, with the theme fixed by the argument and not taken from the
  // system. It can be called repeatedly in one test, as pictures() does.
  void open(const std::string& location, Brightness b = Brightness::light) {
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Home", "/",
                    [this](BuildContext&, const RouterState&) -> Widget {
                      return Scaffold(
                          {.body = Builder({.builder = [this](BuildContext& c) {
                             // The press comes after this builder has returned, so the pointer is
                             // what the handler keeps. It is good only while the button is still
                             // in the tree.
                             BuildContext* ctx = &c;
                             return TextButton(
                                 {.key = ValueKey("send"),
                                  .onPressed = [this, ctx] { base::unawaited(send(*ctx)); },
                                  .child = Text("Email Invoice")});
                           }})});
                    }},
                   {"BaltrunePlan", "/baltrune-plan",
                    [](BuildContext&, const RouterState& s) -> Widget {
                      // A route without the parameter passes nothing, which opens the Forecast
                      // tab.
                      const auto tab = s.queryParameters.find("tab");
                      return make<PlanHubScreen>(tab == s.queryParameters.end()
                                                     ? std::nullopt
                                                     : std::optional<std::string>(tab->second));
                    }},
                   {"Finance", "/finance",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return Scaffold({.body = Text("Finance page")});
                    }}},
        .initialLocation = location});
    t_.setWindowSize({900, 820});
    t_.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
         .navigatorBuilder = [this](BuildContext&) { return RouterView({.router = router_}); }}));
    settle();
  }
  // Only the Confirm tab has this indicator, so on "/" or another tab the wait ends at once. After
  // a change of route, pump a frame first so that the indicator has a chance to appear.
  void settle() {
    t_.pumpUntil([&] { return !t_.exists(keyed("plan-confirm-loading")); }, "the queue");
    t_.pumpAndSettle();
  }
  // As the invoice screen's "Email Invoice" does.
  base::Future<void> send(BuildContext& context) {
    // The context is used again after the wait for the queue, so the page with the button has to
    // stay up until the snack bar is shown.
    BuildContext* ctx = &context;
    const auto result = co_await PlanDocumentSendService::instance().queueInvoiceSend(sentInvoice_);
    showPlanQueueSnackBar(*ctx, result);
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  bool enabled(const std::string& key) { return t_.props<ButtonProps>(keyed(key)).enabled; }
  std::string textOf(const std::string& key) { return t_.props<RawTextProps>(keyed(key)).text; }
  // An empty suffix gives the key of the card itself, "-approve" and "-reject" those of its
  // buttons.
  static std::string k(std::int64_t id, const char* suffix) {
    return "plan-item-" + std::to_string(id) + suffix;
  }
  void pictures(const std::string& name) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    // An unset or empty variable falls back to the test framework's temporary folder.
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      // Reopens the hub for each brightness and so replaces the app under test, leaving the dark
      // one on screen. Call it after the other checks.
      open("/baltrune-plan?tab=confirm", b);
      const std::string path = folder + "/plan-hub-confirm-" + name + "-" +
                               (b == Brightness::dark ? "dark" : "light") + ".png";
      // Writes what is laid out at this moment; open() has already waited for the queue.
      EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(path)) << path;
    }
  }

  WidgetTester t_;
  std::shared_ptr<Router> router_;
  // The invoice the "Email Invoice" button queues. A test sets it before pressing.
  std::int64_t sentInvoice_ = 0;
};

// The rounds of reads between opening the hub and its forecast: the settings, the parts, the
// demand, the purchases, quotes and sales and the product lines go out together, each parent's
// lines beside it. A read added in series shows here.
TEST_F(PlanHubTest, ItsForecastTakesOneRoundOfReads) {
  // The estimate and the product get a line each, so there are parents with children to read.
  // Fetching lines only after their parents' ids are known would need a second round and fail the
  // test.
  const std::string part = value(
      "insert into public.parts (organization_id, part_number, description, is_active) "
      "values ($1::uuid, 'P-1', 'Bracket', true) returning id::text",
      {org_});
  const std::string estimate = value(
      "insert into public.estimates (organization_id, client_id, amount, estimate_number, status) "
      "values ($1::uuid, $2::bigint, 10, 'EST-R1', 'sent') returning id::text",
      {org_, std::to_string(client_)});
  sql("insert into public.estimate_items (organization_id, estimate_id, part_id, description, "
      "quantity, unit_price) values ($1::uuid, $2::bigint, $3::bigint, 'Bracket', 2, 5)",
      {org_, estimate, part});
  const std::string bom = value(
      "insert into public.assembly_boms (organization_id, name, assembly_number, is_active) "
      "values ($1::uuid, 'Body', 'A-1', true) returning id::text",
      {org_});
  sql("insert into public.assembly_bom_lines (organization_id, bom_id, part_id, quantity) "
      "values ($1::uuid, $2::bigint, $3::bigint, 1)",
      {org_, bom, part});
  // Counting starts once the rows are in place and before the hub is built, so the hub's reads are
  // what it sees.
  http::testing::ClientRounds rounds;
  int atFirstContent = 0;
  t_.setWindowSize({900, 820});
  // The hub is the app's home here, without the router and without open(), whose settling would
  // let later reads run before the count is taken.
  t_.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                     .home = make<PlanHubScreen>(std::nullopt)}));
  t_.pumpUntil(
      [&] {
        // Taken at each poll before the indicator is checked, so the value that remains belongs to
        // the poll that found the forecast shown. Reads that start afterwards are not counted.
        atFirstContent = rounds.rounds();
        return !t_.exists(keyed("plan-forecast-loading"));
      },
      "the forecast");
  EXPECT_EQ(atFirstContent, 1) << rounds.requests() << " requests";
}

// Three items leave the queue in three ways: one approved, one retried and one rejected. The order
// matters, as the empty queue at the end needs all of them gone.
TEST_F(PlanHubTest, AnApproverSendsRetriesAndRejects) {
  const auto pending = item("Send invoice INV-1", "pending");
  const auto failed = item("Send invoice INV-2", "failed", "Mailbox full");
  const auto rfq = controlledRfq();
  open("/baltrune-plan?tab=confirm");

  // The explanation's widget is there with empty text; the technician's test shows both notices it
  // can hold.
  EXPECT_EQ(textOf("plan-confirm-explanation"), "") << "bypass off, and the user approves";
  EXPECT_TRUE(shows("Send invoice INV-1"));
  EXPECT_TRUE(shows("Needs review"));
  // The subject is "Invoice " followed by the item's title, which itself begins with "Send
  // invoice", hence the doubled wording.
  EXPECT_TRUE(shows("To ann@example.com \xC2\xB7 Invoice Send invoice INV-1"));
  EXPECT_TRUE(shows("Send failed"));
  EXPECT_TRUE(shows("Mailbox full"));
  // On a failed item the approve button carries this label but keeps its "-approve" key.
  EXPECT_TRUE(shows("Retry send"));
  EXPECT_TRUE(shows("RFQ"));
  EXPECT_TRUE(shows("To sales@acme.test \xC2\xB7 RFQ RFQ-2026-0001")) << "only the first recipient";
  EXPECT_TRUE(shows("Controlled content: NDA must be accepted before drawings go out."));

  // While the send runs, the card's buttons wait.
  proxy_->policy = [](const ProxyRequest& r) {
    return r.target.starts_with("/functions/v1/plan-send-email") ? FaultProxy::Step::kHold
                                                                 : FaultProxy::Step::kForward;
  };
  t_.tap(keyed(k(pending, "-approve")));
  // The held request proves that the send is under way, so the buttons are read during it and not
  // before it started.
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the send to leave");
  t_.pump();
  EXPECT_FALSE(enabled(k(pending, "-approve")));
  EXPECT_FALSE(enabled(k(pending, "-reject")));
  EXPECT_TRUE(enabled(k(failed, "-approve"))) << "other cards stay usable";
  // Cleared before the held request is let go, so that the retry further down is not held in its
  // turn.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  t_.pumpUntil([&] { return shows("Approved and sent."); }, "the snack bar");
  // The message and the shorter list are two steps: the card goes only when the queue has been
  // read again.
  t_.pumpUntil([&] { return !t_.exists(keyed(k(pending, ""))); }, "the reload");
  EXPECT_EQ(statusOf(pending), "sent");

  // The retry of a failed item sends it and takes it off the list.
  t_.tap(keyed(k(failed, "-approve")));
  t_.pumpUntil([&] { return !t_.exists(keyed(k(failed, ""))); }, "the retry");
  EXPECT_EQ(statusOf(failed), "sent");

  // Keep leaves the item; Reject removes it.
  t_.tap(keyed(k(rfq, "-reject")));
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("Reject this send?"));
  // Cancelling the question has to leave both the card and the stored status as they were.
  t_.tap(keyed("plan-reject-cancel"));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(keyed(k(rfq, ""))));
  EXPECT_EQ(statusOf(rfq), "pending");
  t_.tap(keyed(k(rfq, "-reject")));
  t_.pumpAndSettle();
  t_.tap(keyed("plan-reject-confirm"));
  // The RFQ was the last item, so its rejection brings up the empty queue.
  t_.pumpUntil([&] { return t_.exists(keyed("plan-confirm-empty")); }, "the rejection");
  EXPECT_EQ(statusOf(rfq), "rejected");
  EXPECT_TRUE(
      shows("Nothing waiting. Queue an RFQ, NDA, PO, invoice, or customer quote to "
            "review here."));
  t_.tap(keyed("plan-confirm-open-forecast"));
  // This key belongs to the forecast's content, so the tab has both changed and loaded.
  t_.pumpUntil([&] { return t_.exists(keyed("plan-forecast-buy-only")); }, "the Forecast tab");
}

TEST_F(PlanHubTest, ATechnicianSeesTheQueueWithoutButtons) {
  // Written before the hub opens, because the explanation is made from the settings read then.
  sql("insert into public.plan_settings (organization_id, bypass_confirm_when_trusted) values "
      "($1::uuid, true)",
      {org_});
  const auto pending = item("Send invoice INV-3", "pending");
  // The item is queued while the owner is still signed in; from here on the hub runs as the
  // technician.
  signInMember("tech", "technician");
  open("/baltrune-plan?tab=Confirm");
  // Two notices joined by a blank line: the first comes from the bypass setting, the second from
  // the user lacking the right to approve.
  EXPECT_EQ(textOf("plan-confirm-explanation"),
            "Trusted picks send without this queue. Only exceptions wait here (late supplier "
            "quotes, hire/slip, incomplete invoices or customer quotes, controlled without "
            "NDA).\n\nAn owner or someone with Approve Plan outbound can send these.");
  // The buttons are still on the card, only disabled; a missing one would leave no properties to
  // read.
  EXPECT_FALSE(enabled(k(pending, "-approve")));
  EXPECT_FALSE(enabled(k(pending, "-reject")));
  pictures("technician");
}

TEST_F(PlanHubTest, ReviewOnTheQueueSnackBarOpensConfirm) {
  // Queued first, so that the order of the list can be told from the two ids.
  const auto older = item("Send invoice INV-OLD", "pending");
  sentInvoice_ = newInvoice();
  open("/");
  t_.tap(keyed("send"));
  t_.pumpUntil([&] { return shows("Review"); }, "the snack bar");
  // Checks the start of the message only and leaves the rest of it open.
  EXPECT_EQ(t_.snackBarText().rfind("Queued for confirm. ", 0), 0u) << t_.snackBarText();
  t_.tap(find::text("Review"));
  // The frame builds the new route before settle() looks for the loading indicator, which would
  // otherwise be absent and end the wait too early.
  t_.pump();
  settle();
  // Index 3 is Confirm, so the snack bar's button named the tab in the route and did not just open
  // the hub.
  EXPECT_EQ(t_.props<TabBarPrimitiveProps>(find::byKind("TabBar")).index, 3);
  const auto queued = wait(PlanConfirmationService::instance().list());
  // Stops the test here when the count is off, since front() on an empty list is undefined.
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_NE(queued.front().id, older) << "the new item heads the list";
  EXPECT_TRUE(t_.exists(keyed(k(queued.front().id, ""))));
  EXPECT_TRUE(t_.exists(keyed(k(older, ""))));
}

// The three kinds of card an approver meets: waiting, failed with its error, and controlled. It
// checks that the pictures are written, not what they show.
TEST_F(PlanHubTest, PicturesOfTheConfirmTab) {
  item("Send invoice INV-10", "pending");
  item("Send invoice INV-11", "failed", "Email function is not deployed yet.");
  controlledRfq();
  pictures("approver");
}

}  // namespace
}  // namespace app
