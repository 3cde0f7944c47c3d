// The client portal page against the local backend, opened by a customer who is signed in nowhere:
// its tabs as the organization sets them, a refused link, money and part payments, the returns
// of a checkout, quotes in their sheet, work and its answers, the intake form and visit requests.
#include <gtest/gtest.h>

#include <cairo.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/config/app_config.h"
#include "app/portal/client_portal_state.h"
#include "app/portal/client_portal_widget.h"
#include "app/services/portal/client_portal_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/utils/network_image_loader.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/secure_random.h"
#include "engine/render_html/test_page.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/binding.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/tabs.h"
#include "platform/http/testing/local_server.h"
#include "platform/http/testing/rounds_counter.h"
#include "platform/intl/intl.h"
#include "plugins/support/plugin_test_support.h"
#include "plugins/url_launcher/testing/fake_desktop.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

namespace app {
namespace {

using namespace ui;

// Rows locked by a transaction of their own until released: a write of the page waits on them,
// so what the page shows while its answer is out can be looked at.
class HeldRows {
 public:
  // The constructor opens a connection of its own, begins a transaction and runs the given lock
  // statement in it. PQexec blocks until the server has answered, so when the constructor returns
  // the lock is already held and the page can be told to act at once. The transaction stays open
  // on purpose: ending it would free the rows.
  HeldRows(const std::string& databaseUrl, const std::string& lockStatement)
      : connection_(PQconnectdb(databaseUrl.c_str())) {
    run("begin");
    run(lockStatement);
  }
  ~HeldRows() { release(); }
  // Commit is what frees the locks and lets a waiting statement of the backend go on. The pointer
  // is set to null afterwards, so a test may release early and the destructor's second call does
  // nothing.
  void release() {
    if (!connection_) return;
    run("commit");
    PQfinish(connection_);
    connection_ = nullptr;
  }

 private:
  // Two statuses count as success because the statements differ in kind: "begin", "commit" and
  // "lock table" answer PGRES_COMMAND_OK, a "select ... for update" answers PGRES_TUPLES_OK. The
  // check is an EXPECT and not an ASSERT, so the result is still cleared after a failure.
  void run(const std::string& statement) {
    PGresult* result = PQexec(connection_, statement.c_str());
    const auto status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        << statement << ": " << PQerrorMessage(connection_);
    PQclear(result);
  }
  PGconn* connection_;
};
using find::byKey;
using find::text;
using supabase::testing::wait;

Finder key(const std::string& k) { return byKey(ValueKey(k)); }

// Fixture for the page with a real backend behind it. Set-up makes a portal link for one client
// and then signs everyone out; the helpers below write rows by SQL, mount the page with show(),
// and wait for it with loaded(). Rows written after show() are seen by the page once it loads
// again, through reload() or an action that reloads it.
class ClientPortalPageTest : public testing::OwnerBackendTest {
 protected:
  ClientPortalPageTest()
      : OwnerBackendTest({.tag = "portal-page", .organization = "Harbor Works", .client = "Robin"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base set-up returns from that function alone, so this one has
    // to look for it and stop. Going on would use a backend and a client id that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    setAppEndpoint(&hub_.app());
    sql("update public.clients set last_name = 'Reed', phone = '555-0101' where id = $1::bigint",
        {std::to_string(client_)});
    // The link is made while the organization and user of the base set-up are still in
    // AuthService; they are cleared just below. The order matters, as the page must then get by
    // with the token alone.
    token_ = wait(ClientPortalService::instance().createOrRefreshPortalLink(client_));
    // The customer is no one on this device.
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
    // The client is set up anew with the anonymous key after the user has been cleared, so the
    // page starts from a fresh client and not from the one that was used to create the link.
    SupaLoom::reinitialize(env_->anonKey, env_->url);
  }
  // The image loader and the app endpoint are set process-wide, and the endpoint points into hub_,
  // a member of this fixture. Both are taken out before the fixture goes, so nothing keeps a
  // pointer to a destroyed hub.
  void TearDown() override {
    ImageLoader::install(nullptr);
    setAppEndpoint(nullptr);
    OwnerBackendTest::TearDown();
  }

  // Runs an insert that returns its id as text. If the statement gives back nothing numeric,
  // std::stoll throws and the test stops there instead of going on with an id of 0.
  std::int64_t id(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(value(statement, params));
  }
  std::string client() const { return std::to_string(client_); }
  // The amount is passed as text and cast to numeric by the database, so "1.01" arrives as exactly
  // 1.01. That counts in the tests of the one-dollar limit, where a rounded double could fall on
  // the other side.
  std::int64_t invoice(const std::string& number, const std::string& amount,
                       const std::string& status = "sent") {
    return id("insert into public.invoices (organization_id, client_id, invoice_number, amount, "
              "status) values ($1::uuid, $2::bigint, $3, $4::numeric, $5) returning id::text",
              {org_, client(), number, amount, status});
  }
  // Writes a payment row and leaves the invoice's own row alone, so a test sets a balance by
  // choosing the two amounts: 10 invoiced and 9.99 paid leaves 0.01.
  void paid(std::int64_t invoiceId, const std::string& amount) {
    sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
        "values ($1::uuid, $2::bigint, $3::numeric, 'card', now())",
        {org_, std::to_string(invoiceId), amount});
  }
  std::int64_t job(const std::string& title, const std::string& status) {
    return id("insert into public.jobs (organization_id, job_id, title, client_id, status) "
              "values ($1::uuid, gen_random_uuid()::text, $2, $3::bigint, $4) returning id::text",
              {org_, title, client(), status});
  }
  // An empty caption is stored as NULL through nullif, so leaving out the argument gives a photo
  // without a caption and not one with an empty text.
  void photo(std::int64_t jobId, const std::string& url, const std::string& caption = "") {
    sql("insert into public.job_images (organization_id, job_id, file_url, caption) "
        "values ($1::uuid, $2::bigint, $3, nullif($4, ''))",
        {org_, std::to_string(jobId), url, caption});
  }
  // The assignments go into the statement as written, so text values must bring their own SQL
  // quotes, and several columns can be set in one call separated by commas.
  void organization(const std::string& assignments) {
    sql("update public.organizations set " + assignments + " where id = $1::uuid", {org_});
  }

  // Mounts the page and returns once it has loaded. A missing token means the fixture's own link,
  // which differs from passing an empty string: that is used as it stands and opens the page
  // without a token.
  void show(WidgetTester& t, std::map<std::string, std::string> query = {},
            std::optional<std::string> token = std::nullopt) {
    // Quotes expire by the backend's dates: the page's clock reads the real time.
    t.clock().setUtcMicros(g_get_real_time());
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .localizationsDelegates = AppLocalizations::delegates(),
                      .home = make<ClientPortalWidget>(token.value_or(token_), std::move(query))}));
    loaded(t);
  }
  // Messages seen while waiting: the fake clock runs on while the page waits for the backend, so
  // under load a message can leave the screen before the answer comes.
  std::vector<std::string> snacks_;
  // Notes the message now on screen, if there is one. It is called on many frames in a row, so a
  // text equal to the last one noted is dropped; a message that stays up for fifty frames gives
  // one entry, and a test can compare snacks_ with an exact list.
  void noteSnack(WidgetTester& t) {
    const std::string shown = t.snackBarText();
    if (!shown.empty() && (snacks_.empty() || snacks_.back() != shown)) snacks_.push_back(shown);
  }
  bool sawSnack(const std::function<bool(const std::string&)>& match) const {
    return std::any_of(snacks_.begin(), snacks_.end(), match);
  }
  // Waits until the progress indicator is gone, noting messages on the way, then lets the
  // animations end. It returns early when no indicator is in the tree, so an action that starts a
  // load has to pump a frame before calling it.
  void loaded(WidgetTester& t) {
    t.pumpUntil([&] {
      noteSnack(t);
      return !t.exists(key("portal-loading"));
    }, "the portal page loaded");
    t.pumpAndSettle();
  }
  // What a pull on a tab page runs (F5 on the desktop), and waits for it.
  void reload(WidgetTester& t) {
    (void)t.state<ClientPortalState>(find::byType<ClientPortalWidget>())._load();
    // A frame is pumped first so that loaded() looks at the tree as it is after the load was
    // started and not at the one from before, which has no indicator and would end the wait at
    // once.
    t.pump();
    loaded(t);
  }
  // The tab labels left to right.
  std::vector<std::string> tabs(WidgetTester& t) {
    // Looks for known labels inside the tab strip only, since words such as "Invoices" can also
    // stand in the page's body. Labels that carry a count are listed in full because the search is
    // for the whole text; a label missing from this list would go unreported.
    std::vector<std::pair<double, std::string>> found;
    for (const char* label : {"Invoices", "Payments", "Quotes", "Work", "Your Info",
                              "Request visit", "Roadside", "Roadside (1)", "Roadside (2)"}) {
      auto f = find::descendant(key("named-tabs-strip"), text(label));
      if (!t.exists(f)) continue;
      // The left edge gives the order on screen, and sorting the pairs by it makes the result
      // independent of the order in the list above. A label without a layout counts as 0 and so
      // sorts to the front.
      auto r = laidOutRect(t.findOne(f));
      found.emplace_back(r ? r->left : 0, label);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> labels;
    for (auto& [x, label] : found) labels.push_back(label);
    return labels;
  }
  bool scrollingStrip(WidgetTester& t) {
    return t.props<TabBarPrimitiveProps>(find::byKind("TabBar")).isScrollable;
  }
  // The label has to match the whole text of the tab, count included: a strip that reads "Roadside
  // (1)" is not found by "Roadside".
  void openTab(WidgetTester& t, const std::string& label) {
    t.tap(find::descendant(key("named-tabs-strip"), text(label)));
    t.pumpAndSettle();
  }
  // Joins one field of this client's queued checkouts in the order they were made, for example
  // "50.0,20.0" after two payments. With none queued the result is an empty string, which the
  // waits below use as "not sent yet". The column name is pasted into the SQL, so it must be a
  // plain literal from the test.
  std::string outbox(const std::string& column) {
    return value("select coalesce(string_agg(body ->> '" + column +
                     "', ',' order by id), '') from public.function_outbox "
                     "where function_name = 'stripe-portal-checkout' "
                     "and body ->> 'client_id' = $1",
                 {client()});
  }
  // Fills in the signature dialog that quotes, agreements and finished work share. The name is
  // entered before the confirmation is ticked and the signature sent. It does not wait for the
  // backend's answer, so callers follow it with waitForText().
  void sign(WidgetTester& t, const std::string& name) {
    t.pumpUntil([&] { return t.exists(key("estimate-signature-dialog")); }, "the signature dialog");
    t.enterText(key("signature-name"), name);
    t.tap(key("signature-confirm"));
    t.tap(key("signature-submit"));
    t.pumpAndSettle();
  }
  // Accepts the text either as a widget in the tree or as the current message, since callers wait
  // for both kinds. The text also names the wait, so a timeout says what was missing.
  void waitForText(WidgetTester& t, const std::string& shown) {
    t.pumpUntil([&] { return t.exists(text(shown)) || t.snackBarText() == shown; }, shown);
  }

  // The hub is declared before the launcher because the launcher is built on it; members are
  // destroyed in reverse order, so the hub also outlives it.
  MessageHub hub_;
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  std::string token_;
};

// The requests between opening a link and the page's first answer: one, checking the token once,
// so a read added beside it or in series shows here.
TEST_F(ClientPortalPageTest, ItsFirstAnswerTakesOneRequest) {
  invoice("INV-R1", "120");
  WidgetTester t;
  // The counter is created before the page is mounted so the very first request is in it. The page
  // is pumped by hand here: show() would go on settling after the first answer, and requests made
  // in that time would be counted too.
  http::testing::ClientRounds rounds;
  t.clock().setUtcMicros(g_get_real_time());
  t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                    .localizationsDelegates = AppLocalizations::delegates(),
                    .home = make<ClientPortalWidget>(token_)}));
  t.pumpUntil([&] { return !t.exists(key("portal-loading")); }, "the first answer");
  EXPECT_TRUE(t.exists(text("INV-R1")));
  EXPECT_EQ(rounds.requests(), 1u);
  EXPECT_EQ(rounds.rounds(), 1);
}

TEST_F(ClientPortalPageTest, ARefusedLinkShowsTheBrokenLinkWithNoTabsOrFooter) {
  // Three ways to be refused: a token of the right form that was never stored, no token, and one
  // of 500 characters. The customer is to see the same text for all three, so the page does not
  // tell them apart.
  const std::string unknown = ClientPortalService::newPortalToken(base::secureRandomBytes);
  for (const std::string& token : {unknown, std::string(), std::string(500, 'a')}) {
    SCOPED_TRACE(token.size());
    WidgetTester t;
    {
      // The tokens held back until the progress indicator has been seen.
      HeldRows held(env_->databaseUrl,
                    "lock table public.client_portal_tokens in access exclusive mode");
      // An access exclusive lock also holds back plain reads in PostgreSQL, so the check of the
      // token cannot finish while the block lasts. That makes the indicator certain to be there
      // for the two tokens that are sent.
      t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                        .localizationsDelegates = AppLocalizations::delegates(),
                        .home = make<ClientPortalWidget>(token)}));
      // Only a token is sent for; without one the page knows at once.
      EXPECT_EQ(t.exists(key("portal-loading")), !token.empty());
    }
    // This has to stand after the block. Inside it the page would be waiting for an answer that
    // the lock holds back until the block ends.
    loaded(t);
    EXPECT_TRUE(t.exists(key("portal-error")));
    EXPECT_TRUE(t.exists(text("This portal link is invalid or has expired.")));
    EXPECT_TRUE(t.exists(text("Client Portal")));
    EXPECT_FALSE(t.exists(key("named-tabs-strip")));
    EXPECT_FALSE(t.exists(key("portal-footer")));
  }
}

// The portal as a customer's browser gets it: the page's HTML and the script's messages.
TEST_F(ClientPortalPageTest, APortalLinkOpensTheInvoicesInABrowserAtPhoneAndDesktopWidths) {
  invoice("INV-B", "1.00");
  organization("payment_link_url = 'https://pay.example/harbor'");
  // Builds the page with both themes and hands it to a test page of the given viewport. A pointer
  // is returned because each pass of the loop needs a page of its own, as does the refused link at
  // the end.
  auto portal = [](const std::string& token, html::Viewport v) {
    return std::make_unique<html::TestPage>(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .localizationsDelegates = AppLocalizations::delegates(),
             .home = make<ClientPortalWidget>(token)}),
        v);
  };
  // Captures are optional: with the variable unset the test checks the same things and writes no
  // HTML.
  const char* capture = std::getenv("BALTRUNE_HTML_CAPTURE");
  for (const html::Viewport& v : {html::Viewport{.width = 390, .height = 844},
                                  html::Viewport{.width = 1280, .height = 800, .dark = true}}) {
    SCOPED_TRACE(v.width);
    // The launcher belongs to the fixture and keeps its list between the two widths. Without
    // clearing it, the wait for an opened link in the second pass would be over before the click
    // had done anything.
    launcher_.opened.clear();
    auto page = portal(token_, v);
    ASSERT_TRUE(page->waitForText("Welcome, Robin Reed")) << page->session.bodyHtml();
    const std::string html = page->session.bodyHtml();
    for (const char* shown : {"INV-B", "Pay $1.00", "Invoices"})
      EXPECT_NE(html.find(shown), std::string::npos) << shown;
    if (capture) html::writeCapture(capture, "portal-" + std::to_string(int(v.width)), page->session);
    page->click(ValueKey("portal-pay-online"));
    ASSERT_TRUE(page->waitFor([&] { return !launcher_.opened.empty(); }));
    EXPECT_EQ(launcher_.opened, std::vector<std::string>{"https://pay.example/harbor"});
  }
  auto refused = portal(ClientPortalService::newPortalToken(base::secureRandomBytes), {});
  EXPECT_TRUE(refused->waitForText("This portal link is invalid or has expired."));
  EXPECT_EQ(refused->session.bodyHtml().find("portal-footer"), std::string::npos);
}

TEST_F(ClientPortalPageTest, TabsFollowWhatTheOrganizationOffers) {
  // Three finished jobs under two spellings of the status, one "Completed" and two "complete", and
  // one still in progress. The badge below must read 3, so both spellings count as finished and
  // the job underway does not.
  for (int i = 0; i < 3; ++i) job("Fit-out " + std::to_string(i), i == 0 ? "Completed" : "complete");
  job("Underway", "in_progress");
  WidgetTester t({.size = {1000, 800}});
  show(t);
  EXPECT_EQ(tabs(t), (std::vector<std::string>{"Invoices", "Payments", "Quotes", "Work"}));
  EXPECT_FALSE(scrollingStrip(t));
  EXPECT_TRUE(t.exists(text("Harbor Works")));
  EXPECT_TRUE(t.exists(text("Powered by Baltrune")));
  EXPECT_EQ(t.props<RawTextProps>(find::descendant(key("portal-work-badge"), find::byKind("Text")))
                .text,
            "3");

  organization(
      "portal_intake_enabled = true, portal_intake_fields = "
      "'[{\"key\":\"first_name\",\"label\":\"First Name\",\"type\":\"text\",\"enabled\":true}]', "
      "portal_booking_enabled = true, portal_roadside_enabled = true, portal_white_label = true");
  reload(t);
  EXPECT_EQ(tabs(t), (std::vector<std::string>{"Invoices", "Payments", "Quotes", "Work",
                                               "Your Info", "Request visit", "Roadside"}));
  // The window is still 1000 wide: four tabs fit without scrolling there, seven make the strip
  // scroll.
  EXPECT_TRUE(scrollingStrip(t));
  EXPECT_FALSE(t.exists(key("portal-footer")));

  // The tab in view stays in view when the list changes around it.
  openTab(t, "Request visit");
  organization("portal_intake_enabled = false");
  reload(t);
  EXPECT_EQ(tabs(t), (std::vector<std::string>{"Invoices", "Payments", "Quotes", "Work",
                                               "Request visit", "Roadside"}));
  // "Request visit" was at index 5 with "Your Info" before it and is at 4 without it. An index
  // simply kept at 5 would have moved the customer to "Roadside".
  EXPECT_EQ(t.props<TabBarPrimitiveProps>(find::byKind("TabBar")).index, 4);
}

TEST_F(ClientPortalPageTest, ARoadsideRequestJoinsTheCardsAboveAFormThatKeepsItsText) {
  organization("portal_roadside_enabled = true");
  WidgetTester t({.size = {420, 1600}});
  show(t);
  openTab(t, "Roadside");
  EXPECT_FALSE(t.exists(text("Your roadside requests")));
  // The finder goes through the keyed field down to its editable text. It is used again after the
  // request has been sent, to read what the field holds by then.
  const auto place = find::descendant(key("roadside-form-place"), find::byKind("EditableText"));
  t.enterText(place, "Exit 4, by the blue sign");
  t.pump();
  // The button is brought into view before the tap, since the form may reach below the visible
  // part of the tab.
  t.ensureVisible(key("roadside-form-submit"));
  t.tap(key("roadside-form-submit"));
  t.pumpUntil([&] { return t.exists(key("portal-roadside-call-0")); }, "the new request's card");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("Your roadside requests")));
  EXPECT_TRUE(t.exists(text("Roadside (1)")));
  EXPECT_TRUE(t.exists(text("We have your request and are assigning a truck.")));
  // The request has been sent and the tab now has a card above the form, yet what was typed is
  // still there: the form is kept when the list above it appears.
  EXPECT_EQ(t.props<EditableTextProps>(place).text, "Exit 4, by the blue sign");
}

TEST_F(ClientPortalPageTest, BalancesDecideThePayButtons) {
  // Three balances around the limit of one dollar. 10 less 9.99 leaves 0.01, which gets a receipt
  // and no pay button; 1.00 can be paid but only whole; 1.01 can also be paid in part, as there is
  // then an amount from $1.00 up that is less than the balance.
  const auto almost = invoice("INV-A", "10");
  paid(almost, "9.99");
  const auto one = invoice("INV-B", "1.00");
  const auto more = invoice("INV-C", "1.01", "overdue");
  WidgetTester t({.size = {1000, 1400}});
  show(t);
  EXPECT_TRUE(t.exists(text("Welcome, Robin Reed")));
  // Limits a search to the card of one invoice. The same labels occur on several cards, so a
  // search of the whole page could not say which invoice has a button.
  auto in = [&](std::int64_t invoiceId, const Finder& f) {
    return t.exists(find::descendant(key("portal-invoice-" + std::to_string(invoiceId)), f));
  };
  EXPECT_FALSE(in(almost, key("portal-pay-" + std::to_string(almost))));
  EXPECT_TRUE(in(almost, text("Receipt")));
  EXPECT_TRUE(in(one, text("Pay $1.00")));
  EXPECT_FALSE(in(one, text("Pay a different amount")));
  EXPECT_TRUE(in(more, text("Pay $1.01")));
  EXPECT_TRUE(in(more, text("Pay a different amount")));
  EXPECT_TRUE(in(more, text("Due $1.01")));
  // This button belongs to the organization's own payment link, which this test does not set; the
  // buttons on the invoices do not depend on it.
  EXPECT_FALSE(t.exists(key("portal-pay-online")));
}

TEST_F(ClientPortalPageTest, APartPaymentIsCheckedThenPaidAsEntered) {
  const auto owed = invoice("INV-50", "50.00");
  WidgetTester t({.size = {1000, 900}});
  show(t);
  const std::string part = "portal-pay-part-" + std::to_string(owed);
  struct Case {
    const char* typed;
    const char* error;  // none: accepted
  };
  // Amounts are judged in whole cents against a balance of 50.00. 50.006 rounds to 50.01 and is
  // too much, while 50.004 rounds to 50.00 and is accepted. A word, and 1e999, which is beyond the
  // range of a double, get the same answer as an amount that is too small.
  for (const Case& c : {Case{"0.99", "Enter at least $1.00"}, Case{"a word", "Enter at least $1.00"},
                        Case{"1e999", "Enter at least $1.00"},
                        Case{"50.006", "That is more than the balance"}, Case{"50.004", nullptr}}) {
    SCOPED_TRACE(c.typed);
    // The dialog is opened again for each case. A refused amount leaves it open with its error, so
    // it is cancelled below; an accepted one closes it.
    t.tap(key(part));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(text("Balance owing: $50.00")));
    t.enterText(key("portal-part-amount"), c.typed);
    t.tap(key("portal-part-continue"));
    t.pumpAndSettle();
    if (c.error) {
      EXPECT_TRUE(t.exists(text(c.error)));
      t.tap(key("portal-part-cancel"));
      t.pumpAndSettle();
    } else {
      EXPECT_FALSE(t.exists(key("portal-part-amount")));
    }
  }
  // The first checkout must be on its way before the second starts. Either sign will do: a row in
  // the outbox, or a message if something went wrong, so that a failure ends the wait and shows in
  // the checks below.
  t.pumpUntil([&] { return !outbox("amount").empty() || !t.snackBarText().empty(); },
              "the 50.004 checkout");
  t.pumpAndSettle();
  t.tap(key(part));
  t.pumpAndSettle();
  // Blanks around the amount are accepted: this goes out as 20. The wait looks for "20" in the
  // joined amounts, which the first checkout's "50.0" cannot satisfy.
  t.enterText(key("portal-part-amount"), " 20 ");
  t.tap(key("portal-part-continue"));
  t.pumpUntil([&] { return outbox("amount").find("20") != std::string::npos; }, "the checkout");
  t.pumpAndSettle();
  // The backend charges whole cents of what was entered.
  EXPECT_EQ(outbox("amount"), "50.0,20.0");
  ASSERT_FALSE(launcher_.opened.empty());
  // The joined text holds both checkouts, so the part after its last comma is the newest. With a
  // single entry rfind gives npos, and npos + 1 wraps to 0, which yields the whole text.
  EXPECT_EQ(launcher_.opened.back(), outbox("url").substr(outbox("url").rfind(',') + 1));
  EXPECT_EQ(outbox("success_url").substr(outbox("success_url").rfind(',') + 1),
            AppConfig::portalCheckoutSuccessUrl(token_));
}

// The checkout page goes to the desktop's browser: here a handler that writes down what it got.
// The desktop's folders are set before anything asks GLib for them: it keeps the first answer
// for the life of the process (ctest runs each test in one of its own).
class PortalCheckoutDesktopTest : public ClientPortalPageTest {
 protected:
  void SetUp() override {
    // The local backend's own checkout page is on plain http.
    desktop_.emplace(std::vector<std::string>{"http", "https"}, true);
    // No screen reader here: with the system's folders GTK would load its bridge, which keeps
    // what it allocates when no accessibility bus answers.
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    ClientPortalPageTest::SetUp();
  }
  // Optional, so that the desktop is built in SetUp, where it can be placed before the base
  // set-up, and not along with the fixture.
  std::optional<plugins::testing::FakeDesktop> desktop_;
};

TEST_F(PortalCheckoutDesktopTest, ACheckoutOpensItsPageInTheDesktopsBrowser) {
  auto& desktop = *desktop_;
  plugins::testing::PluginHarness harness("url_launcher", url_launcher_plugin_register_with_registrar);
  // Replaces the endpoint of the fixture's hub with that of the harness, so the page's calls reach
  // the real launcher plugin and not the fake one.
  setAppEndpoint(ui_engine_view_get_app_endpoint(harness.view()));
  const auto owed = invoice("INV-7", "125");
  WidgetTester t({.size = {1000, 900}});
  show(t);
  t.tap(key("portal-pay-" + std::to_string(owed)));
  EXPECT_TRUE(t.exists(text("Opening checkout\u2026")));
  // The button shows "Opening checkout…" while the request is out. Its usual label coming back
  // means the page is done, and only then is it worth looking at what the desktop was given.
  t.pumpUntil([&] { return t.exists(text("Pay $125.00")); }, "the buttons back");
  const std::string opened = desktop.opened();
  EXPECT_FALSE(opened.empty());
  EXPECT_EQ(opened, outbox("url"));
  EXPECT_EQ(outbox("amount"), "125.0");
  EXPECT_EQ(t.snackBarText(), "");
  // The harness is local to this test and is destroyed before TearDown runs, so its endpoint has
  // to be taken out here.
  setAppEndpoint(nullptr);
}

TEST_F(ClientPortalPageTest, ACheckoutTheDesktopCannotOpenSaysPaymentIsUnavailable) {
  const auto owed = invoice("INV-8", "80");
  // The fake still writes down the address when it refuses. The check on a filled list below
  // therefore shows that the backend did hand out a checkout page and that the failure came from
  // opening it.
  launcher_.refuse = true;
  WidgetTester t({.size = {1000, 900}});
  show(t);
  t.tap(key("portal-pay-" + std::to_string(owed)));
  t.pumpUntil([&] {
    noteSnack(t);
    return t.exists(text("Pay $80.00"));
  }, "the buttons back");
  // One more look after the wait, in case the message came up in the same frame as the button's
  // label. Repeats are dropped, so the exact list below still holds.
  noteSnack(t);
  EXPECT_FALSE(launcher_.opened.empty());
  EXPECT_EQ(snacks_, std::vector<std::string>{"Online payment unavailable."});
}

TEST_F(ClientPortalPageTest, OnlyAWebPaymentLinkIsOpened) {
  invoice("INV-1", "40");
  // The button is tapped in both passes; what differs is whether the address goes to the launcher.
  // An organization can store any text as its link, so the scheme is what decides: the javascript
  // address is dropped, the https one is opened.
  for (const char* link : {"javascript:alert(document.cookie)", "https://pay.example/harbor"}) {
    SCOPED_TRACE(link);
    organization(std::string("payment_link_url = '") + link + "'");
    launcher_.opened.clear();
    WidgetTester t({.size = {1000, 900}});
    show(t);
    t.tap(key("portal-pay-online"));
    t.pumpAndSettle();
    if (std::string(link).starts_with("https"))
      EXPECT_EQ(launcher_.opened, std::vector<std::string>{link});
    else
      EXPECT_TRUE(launcher_.opened.empty());
  }
}

TEST_F(ClientPortalPageTest, TheCheckoutsReturnAddressesSayWhatHappened) {
  // When both parameters are present the payment wins, and "paid" with the value 0 shows nothing:
  // the value is looked at and not merely the presence of the name. An empty text in the table
  // stands for no message.
  struct Case {
    std::map<std::string, std::string> query;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {{{"paid", "1"}}, "Payment submitted. This page will update when Stripe confirms it."},
      {{{"cancelled", "1"}}, "Checkout canceled. No payment was taken."},
      {{{"paid", "1"}, {"cancelled", "1"}},
       "Payment submitted. This page will update when Stripe confirms it."},
      {{{"paid", "0"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    WidgetTester t;
    // The list belongs to the fixture and outlives the tester of each pass, so the message of the
    // case before would otherwise be counted with this one.
    snacks_.clear();
    show(t, c.query);
    noteSnack(t);
    EXPECT_EQ(snacks_, std::string(c.shown).empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.shown});
  }
}

class PortalQuotesTest : public ClientPortalPageTest {
 protected:
  // The end date is an SQL expression such as "current_date + 10", worked out by the database, so
  // a test does not depend on the day it runs. The last argument carries the deposit's type and
  // amount together, for example "'amount', 250"; without it the two columns are left out of the
  // insert and keep their defaults.
  std::int64_t estimate(const std::string& number, const std::string& validUntil,
                        const std::string& extra = "") {
    return id("insert into public.estimates (organization_id, client_id, estimate_number, amount, "
              "status, valid_until" + std::string(extra.empty() ? "" : ", deposit_type, deposit_amount") +
                  ") values ($1::uuid, $2::bigint, $3, 370, 'sent', " + validUntil +
                  (extra.empty() ? "" : ", " + extra) + ") returning id::text",
              {org_, client(), number});
  }
  // An add-on starts unselected and any other item selected, as is_selected is the opposite of
  // is_optional. Empty tier and group become NULL. The sort order is the number of items already
  // in the table, so items keep the order in which a test adds them.
  std::int64_t item(std::int64_t estimateId, const std::string& description,
                    const std::string& price, const std::string& tier, bool optional,
                    const std::string& group = "") {
    return id("insert into public.estimate_items (organization_id, estimate_id, description, "
              "quantity, unit_price, tier_key, is_optional, is_selected, option_group, sort_order) "
              "values ($1::uuid, $2::bigint, $3, 1, $4::double precision, nullif($5, ''), "
              "$6::boolean, not $6::boolean, nullif($7, ''), "
              "(select count(*) from public.estimate_items)) returning id::text",
              {org_, std::to_string(estimateId), description, price, tier,
               optional ? "true" : "false", group});
  }
  // Goes to the tab first because the quote's card is there. It works again after a reload; a
  // sheet that is still open must be dismissed before the next quote is opened.
  void openQuote(WidgetTester& t, std::int64_t estimateId) {
    openTab(t, "Quotes");
    t.tap(key("portal-quote-" + std::to_string(estimateId)));
    t.pumpUntil([&] { return t.exists(key("portal-quote-sheet")); }, "the quote sheet");
    t.pumpAndSettle();
  }
  // Gives what the backend has stored, as the tier and the chosen add-ons: "best Blue trim", or "-
  // " with no tier and no add-on. Items that are not optional are left out, since they are
  // selected from the start and say nothing about a choice.
  std::string selection(std::int64_t estimateId) {
    return value("select coalesce(selected_tier, '-') || ' ' || coalesce((select string_agg("
                 "description, ',' order by description) from public.estimate_items i where "
                 "i.estimate_id = e.id and i.is_optional and i.is_selected), '') "
                 "from public.estimates e where id = $1::bigint",
                 {std::to_string(estimateId)});
  }
};

TEST_F(PortalQuotesTest, APackageSendsItsTierAndAnAddOnOfAGroupTheWholeList) {
  // Two packages at 100 and 250, and two trims at 20 and 30 in one group, of which one at a time
  // can be chosen. The sums are all different, so a wrong selection shows in the total.
  const auto q = estimate("Q-100", "current_date + 10");
  item(q, "Base unit", "100", "good", false);
  item(q, "Premium unit", "250", "best", false);
  const auto red = item(q, "Red trim", "20", "", true, "trim");
  const auto blue = item(q, "Blue trim", "30", "", true, "trim");
  WidgetTester t({.size = {1000, 1400}});
  show(t);
  openQuote(t, q);
  EXPECT_TRUE(t.exists(text("Choose your package")));
  EXPECT_TRUE(t.exists(text("Sign & Accept Quote")));

  HeldRows held(env_->databaseUrl, "select 1 from public.estimates where id = " +
                                       std::to_string(q) + " for update");
  t.tap(key("portal-tier-best"));
  // While the backend prices the choice nothing else reacts.
  t.pump(std::chrono::milliseconds(300));
  EXPECT_TRUE(t.exists(key("portal-quote-busy")));
  EXPECT_FALSE(t.props<ChipPrimitiveProps>(
                    find::descendant(key("portal-tier-good"), find::byKind("Chip")).first())
                   .enabled);
  t.tap(key("portal-option-" + std::to_string(red)));
  // The lock is released after the tap on the trim, so that tap falls in the time when the price
  // is still being worked out. Had it come first, the answer could have arrived and the tap would
  // have counted.
  held.release();
  t.pumpUntil([&] { return !t.exists(key("portal-quote-busy")); }, "the priced tier");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("Premium unit")));
  EXPECT_FALSE(t.exists(text("Base unit")));

  t.tap(key("portal-option-" + std::to_string(red)));
  t.pumpUntil([&] { return !t.exists(key("portal-quote-busy")); }, "the red trim");
  t.tap(key("portal-option-" + std::to_string(blue)));
  t.pumpUntil([&] { return !t.exists(key("portal-quote-busy")); }, "the blue trim");
  t.pumpAndSettle();
  // Both trims are in the group "trim", so choosing blue has switched red off. The total is 250 +
  // 30 = 280; with both on it would have been 300. The amount of 370 on the quote's own row is not
  // what is shown.
  EXPECT_EQ(t.props<ToggleProps>(key("portal-option-" + std::to_string(red))).value,
            false);
  EXPECT_EQ(selection(q), "best Blue trim");
  EXPECT_TRUE(t.exists(text("$280.00")));

  // A push the backend refuses (the link has expired) leaves box and totals as they were.
  sql("update public.client_portal_tokens set expires_at = now() - interval '1 minute' "
      "where access_token = $1",
      {token_});
  // Accepted, this would swap blue for red and bring the total to 250 + 20 = 270. The sheet
  // therefore must show the backend's last accepted state, blue and 280, and not the choice that
  // was tapped.
  t.tap(key("portal-option-" + std::to_string(red)));
  t.pumpUntil([&] { return !t.exists(key("portal-quote-busy")); }, "the refused push");
  t.pumpAndSettle();
  EXPECT_FALSE(t.snackBarText().empty());
  EXPECT_EQ(t.props<ToggleProps>(key("portal-option-" + std::to_string(blue))).value,
            true);
  EXPECT_TRUE(t.exists(text("$280.00")));
}

TEST_F(PortalQuotesTest, ExpiryDepositsAndTheThreeSignaturesReloadThePage) {
  // The dates lie on both sides of the limit: a quote valid until today can still be accepted, one
  // that ended yesterday cannot. The third has a fixed deposit of 250 on a service of 1000, so its
  // button names 250 and not the full price.
  const auto today = estimate("Q-TODAY", "current_date");
  const auto yesterday = estimate("Q-OLD", "current_date - 1");
  const auto deposit = estimate("Q-DEP", "current_date + 5", "'amount', 250");
  item(today, "Service", "100", "", false);
  item(deposit, "Service", "1000", "", false);
  sql("insert into public.service_agreements (organization_id, client_id, title, status) "
      "values ($1::uuid, $2::bigint, 'Care plan', 'sent')",
      {org_, client()});
  WidgetTester t({.size = {1000, 1400}});
  show(t);
  openTab(t, "Quotes");
  EXPECT_TRUE(t.exists(text("Service agreements to sign")));
  EXPECT_TRUE(t.exists(find::textContaining(" \u00b7 awaiting signature")));
  EXPECT_TRUE(t.exists(find::textContaining("Status: Expired")));

  openQuote(t, yesterday);
  // An expired quote loses its accept button and keeps the one for declining.
  EXPECT_FALSE(t.exists(key("portal-quote-accept")));
  EXPECT_TRUE(t.exists(text("Decline Quote")));
  EXPECT_TRUE(t.exists(text("This quote has expired. Contact your contractor for an updated quote.")));
  // The sheet lies over the tabs and cards, so it is dismissed before the next quote is opened;
  // openQuote() has to be able to tap what is beneath.
  t.tapBarrier();
  t.pumpAndSettle();

  openQuote(t, deposit);
  EXPECT_TRUE(t.exists(text("Sign & Accept \u2014 $250.00 due now")));
  EXPECT_TRUE(t.exists(text("Deposit due on acceptance")));
  t.tapBarrier();
  t.pumpAndSettle();

  openQuote(t, today);
  EXPECT_TRUE(t.exists(text("sent")));
  EXPECT_FALSE(t.exists(text("Deposit due on acceptance")));
  t.tap(key("portal-quote-accept"));
  // The blanks around the name are there on purpose: the signature line looked up below reads
  // "Signed by Robin Reed on", so the name is stored without them.
  sign(t, "  Robin Reed ");
  waitForText(t, "Quote accepted. Thank you! Your contractor has been notified.");
  // Signing makes the page load again. The new status is looked for after that, as the card from
  // before would still read as it did.
  loaded(t);
  EXPECT_FALSE(t.exists(key("portal-quote-sheet")));
  EXPECT_TRUE(t.exists(find::textContaining("Status: Accepted")));
  openQuote(t, today);
  EXPECT_TRUE(t.exists(find::textContaining("Signed by Robin Reed on ")));
  t.tapBarrier();
  t.pumpAndSettle();

  openQuote(t, deposit);
  t.tap(key("portal-quote-decline"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("Decline quote?")));
  t.tap(key("portal-decline-confirm"));
  waitForText(t, "Quote declined.");
  loaded(t);
  // The row is read directly, so this shows that the answer was stored and not just that the page
  // said so.
  EXPECT_EQ(value("select status from public.estimates where id = $1::bigint",
                  {std::to_string(deposit)}),
            "declined");

  // The agreement was inserted without reading back its id, so its button is found by the start of
  // its key. Widgets without a key are passed over before the key is described; there is one
  // agreement, so the first match is the right one.
  t.tap(find::byPredicate([](Element& e) {
    return e.widget() && !e.widget()->key().empty() &&
           e.widget()->key().describe().find("portal-agreement-sign-") != std::string::npos;
  }).first());
  sign(t, "Robin Reed");
  waitForText(t, "Agreement signed. Thank you!");
  loaded(t);
  EXPECT_FALSE(t.exists(text("Service agreements to sign")));
}

TEST_F(PortalQuotesTest, AQuoteNamedByTheAddressOpensOnceNotAfterAReload) {
  const auto q = estimate("Q-ADDR", "current_date + 3");
  item(q, "Service", "100", "", false);
  WidgetTester t({.size = {1000, 1200}});
  // The sheet opens from the address alone, without a tap on the tab or the card. After it is
  // dismissed the page still holds the same address, and the reload below shows that it is not
  // acted on a second time.
  show(t, {{"estimate", std::to_string(q)}});
  t.pumpUntil([&] { return t.exists(key("portal-quote-sheet")); }, "the named quote");
  t.tapBarrier();
  t.pumpAndSettle();
  reload(t);
  EXPECT_FALSE(t.exists(key("portal-quote-sheet")));

}

TEST_F(PortalQuotesTest, AnAddressNamingAnotherQuoteOpensNothing) {
  const auto q = estimate("Q-ADDR", "current_date + 3");
  WidgetTester t({.size = {1000, 1200}});
  // An id beyond the one just created stands for a quote that is not among this client's. The page
  // loads as usual and says nothing about it.
  show(t, {{"estimate", std::to_string(q + 1000)}});
  EXPECT_FALSE(t.exists(key("portal-quote-sheet")));
  EXPECT_TRUE(t.exists(text("Invoices")));
}

TEST_F(ClientPortalPageTest, WorkAnswersSignOffAndPhotos) {
  // A visit three days ahead with its preparation question still open: this is what puts the card
  // with the yes and no buttons on the tab.
  sql("insert into public.jobs (organization_id, job_id, title, client_id, status, prep_status, "
      "scheduled_date) values ($1::uuid, gen_random_uuid()::text, 'Spring visit', $2::bigint, "
      "'scheduled', 'awaiting', now() + interval '3 days')",
      {org_, client()});
  const auto finished = job("Deck", "Completed");
  // A thumbnail from a web server that has the photo, one that fails, one on the device's disk.
  http::testing::LocalServer images([](SoupServerMessage* msg, const std::string& path) {
    if (path == "/deck.png") {
      const auto& png = ui::testing::onePixelPng();
      http::testing::LocalServer::respond(msg, 200, "image/png",
                                          std::string(png.begin(), png.end()));
    } else {
      http::testing::LocalServer::respond(msg, 404, "text/plain", "gone");
    }
  });
  const std::string onDisk = ::testing::TempDir() + "/portal-photo.png";
  {
    // The file holds a whole, readable picture. The failed thumbnail expected for it below is
    // therefore due to its file address and not to bad data.
    const auto& png = ui::testing::onePixelPng();
    FILE* f = std::fopen(onDisk.c_str(), "wb");
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  photo(finished, images.url("/deck.png"), "After");
  photo(finished, images.url("/missing.png"));
  photo(finished, "file://" + onDisk);
  // The app's own loader is installed so that its treatment of web and file addresses is what gets
  // tested. TearDown takes it out again.
  ImageLoader::install(makeAppImageLoader());

  WidgetTester t({.size = {1000, 1400}});
  show(t);
  openTab(t, "Work");
  EXPECT_TRUE(t.exists(text("Please make sure the site is ready for us.")));
  {
    // The row is chosen by its open question, since the job's id was not read back. While it is
    // locked the answer cannot be stored, and the other button must be disabled so that a second
    // answer cannot be sent.
    HeldRows held(env_->databaseUrl,
                  "select 1 from public.jobs where prep_status = 'awaiting' and organization_id = '" +
                      org_ + "' for update");
    t.tap(key("portal-prep-yes"));
    t.pump(std::chrono::milliseconds(300));
    EXPECT_FALSE(t.props<ButtonProps>(key("portal-prep-no")).enabled);
  }
  t.pumpUntil([&] { return !t.exists(key("portal-prep-card")); }, "the answered prep question");
  loaded(t);

  // Photos are newest first: the file, the missing one, the deck.
  const std::string strip = "portal-photo-" + std::to_string(finished) + "-";
  // Both failures have to be in before the third thumbnail is looked at; until then, a missing
  // failure mark on it might only mean that nothing had been decided yet.
  t.pumpUntil([&] { return t.exists(key(strip + "1-failed")) && t.exists(key(strip + "0-failed")); },
              "the failed thumbnails");
  EXPECT_FALSE(t.exists(key(strip + "2-failed")));
  // A thumbnail that failed can still be opened; the viewer then says in words that the photo
  // could not be loaded.
  t.tap(key(strip + "1"));
  t.pumpUntil([&] { return t.exists(text("This photo could not be loaded.")); }, "the failed photo");
  t.tap(key("portal-photo-close"));
  t.pumpAndSettle();
  t.tap(key(strip + "2"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("After")));
  auto viewer = laidOutRect(t.findOne(key("portal-photo-viewer")));
  // The position below is worked out from this rectangle, so the test ends here if the viewer has
  // none.
  ASSERT_TRUE(viewer);
  // A wheel turn of -2 at the middle of the viewer enlarges the photo. The check asks for a scale
  // above 1.4 and not for an exact figure.
  t.sendPointer(key("portal-photo-viewer"),
                {.type = PointerEventType::scroll,
                 .position = {viewer->left + viewer->width / 2, viewer->top + viewer->height / 2},
                 .delta = {0, -2}});
  EXPECT_GT(t.props<TransformProps>(find::descendant(key("portal-photo-viewer"),
                                                     find::byKind("Transform")).first())
                .scale,
            1.4);
  t.tap(key("portal-photo-close"));
  t.pumpAndSettle();

  t.tap(key("portal-signoff-" + std::to_string(finished)));
  sign(t, "Robin Reed");
  waitForText(t, "Work signed off. Thank you!");
  loaded(t);
  EXPECT_TRUE(t.exists(text("Signed Off")));
  EXPECT_TRUE(t.exists(find::textContaining("Signed by Robin Reed")));
  // The deck was the one finished job, so with its sign-off nothing is left to count and the badge
  // goes away altogether instead of showing 0.
  EXPECT_FALSE(t.exists(key("portal-work-badge")));
}

TEST_F(ClientPortalPageTest, AddOnAnswersAndTheirStatusLines) {
  const auto visit = job("Spring visit", "scheduled");
  // An empty price is stored as NULL, which is how a request without a price is written here.
  auto request = [&](const std::string& text, const std::string& status, const std::string& price) {
    return id("insert into public.job_addon_requests (organization_id, client_id, job_id, "
              "request_text, status, price) values ($1::uuid, $2::bigint, $3::bigint, $4, $5, "
              "nullif($6, '')::numeric) returning id::text",
              {org_, client(), std::to_string(visit), text, status, price});
  };
  // One request in each state that reads differently: quoted at 75 waits for the customer's yes or
  // no, a new one says the cost is being worked out, and one quoted without a price just shows its
  // status.
  const auto gutters = request("Clean the gutters", "quoted", "75");
  request("Trim the hedge", "new", "");
  request("Paint the fence", "quoted", "");
  WidgetTester t({.size = {1000, 1400}});
  show(t);
  openTab(t, "Work");
  EXPECT_TRUE(t.exists(text("Waiting on you")));
  EXPECT_TRUE(t.exists(text("$75.00 \u00b7 on Spring visit")));
  EXPECT_TRUE(t.exists(text("We are working out what this would cost.")));
  EXPECT_TRUE(t.exists(text("quoted")));
  {
    HeldRows held(env_->databaseUrl, "select 1 from public.job_addon_requests where id = " +
                                         std::to_string(gutters) + " for update");
    // The row is locked, so the yes stays unanswered while the no button is looked at. It must be
    // disabled by then, or both answers could be sent for one request.
    t.tap(key("portal-addon-yes-" + std::to_string(gutters)));
    t.pump(std::chrono::milliseconds(300));
    EXPECT_FALSE(t.props<ButtonProps>(key("portal-addon-no-" + std::to_string(gutters))).enabled);
  }
  loaded(t);
  t.pumpUntil([&] { return t.exists(text("Approved \u2014 $75.00.")); }, "the approved request");
  EXPECT_FALSE(t.exists(text("Waiting on you")));
}

TEST_F(ClientPortalPageTest, IntakeAnswersSurviveAReloadAndTheBackendChecksRequiredFields) {
  organization(
      "portal_intake_enabled = true, portal_intake_headline = 'About you', portal_intake_fields = "
      "'[{\"key\":\"first_name\",\"label\":\"First Name\",\"type\":\"text\",\"enabled\":true,"
      "\"required\":true},{\"key\":\"preferred_contact\",\"label\":\"Preferred contact\","
      "\"type\":\"select\",\"enabled\":true,\"options\":[\"Phone\",\"Email\"]}]'");
  // The name is emptied so that the required field has nothing to fall back on; with the name from
  // the set-up the first save would go through.
  sql("update public.clients set first_name = '' where id = $1::bigint", {client()});
  WidgetTester t({.size = {1000, 1000}});
  show(t);
  openTab(t, "Your Info");
  EXPECT_TRUE(t.exists(text("First Name *")));
  // A list without a stored answer must not look answered: the first option is not filled in for
  // the customer.
  EXPECT_FALSE(t.exists(find::descendant(key("portal-intake-preferred_contact"), text("Phone"))));
  t.tap(key("portal-intake-save"));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the refusal");
  // The wording of the refusal is the backend's, so the test asks only that some message came and
  // that it is not the one for success.
  EXPECT_NE(t.snackBarText(), "Your information was saved.");

  t.enterText(key("portal-intake-first_name"), "  Robin ");
  reload(t);
  openTab(t, "Your Info");
  // The text is compared with its blanks, so the reload has put back exactly what was typed and
  // not a stored or tidied value. It is trimmed when it is saved, as the last check shows.
  EXPECT_EQ(t.props<EditableTextProps>(key("portal-intake-first_name")).text, "  Robin ");
  t.tap(key("portal-intake-save"));
  waitForText(t, "Your information was saved.");
  loaded(t);
  EXPECT_EQ(value("select first_name from public.clients where id = $1::bigint", {client()}),
            "Robin");
}

// An e-mail without a domain ending, a phone "call me", a ZIP "ABCDE" or a number in words used
// to reach the client's record; they are refused under their field now and nothing is sent.
TEST_F(ClientPortalPageTest, IntakeContactAndNumberAnswersAreCheckedBeforeTheyAreSent) {
  // The ZIP field has the plain type "text", like any free answer, and is still checked as a ZIP
  // code. The check thus does not rest on the type alone, as it could for the e-mail, phone and
  // number fields.
  organization(
      "portal_intake_enabled = true, portal_intake_fields = "
      "'[{\"key\":\"email\",\"label\":\"Email\",\"type\":\"email\",\"enabled\":true},"
      "{\"key\":\"phone\",\"label\":\"Phone\",\"type\":\"phone\",\"enabled\":true},"
      "{\"key\":\"zip\",\"label\":\"ZIP\",\"type\":\"text\",\"enabled\":true},"
      "{\"key\":\"units\",\"label\":\"Units\",\"type\":\"number\",\"enabled\":true}]'");
  // Known values to begin with, so the three columns can be compared as one string after each
  // refused save to see that none of them moved.
  sql("update public.clients set email = 'kept@mail.test', phone = '555-0100', zip = '02134' "
      "where id = $1::bigint",
      {client()});
  const auto contact = [&] {
    return value(
        "select email || ' ' || phone || ' ' || zip from public.clients where id = "
        "$1::bigint",
        {client()});
  };
  WidgetTester t({.size = {1000, 1000}});
  show(t);
  openTab(t, "Your Info");
  struct Case {
    const char* field;
    const char* typed;
    const char* error;
  } cases[] = {{"email", "ann@mail", "Please enter a valid email address."},
               {"phone", "call me", "Enter a valid phone number."},
               {"zip", "ABCDE", "Enter a valid ZIP code."},
               {"units", "ten", "Enter a number."}};
  for (const auto& c : cases) {
    t.enterText(key(std::string("portal-intake-") + c.field), c.typed);
    t.tap(key("portal-intake-save"));
    t.pumpAndSettle();
    EXPECT_TRUE(
        t.exists(find::descendant(key(std::string("portal-intake-") + c.field), text(c.error))))
        << c.typed;
    EXPECT_EQ(t.snackBarText(), "") << c.typed;
    EXPECT_EQ(contact(), "kept@mail.test 555-0100 02134") << c.typed;
    // No submission may be stored either: the client's columns staying the same would not show a
    // refused answer that had been recorded on its own.
    EXPECT_EQ(value("select count(*)::text from public.portal_intake_submissions where "
                    "client_id = $1::bigint",
                    {client()}),
              "0")
        << c.typed;
    // The field is emptied before the next case. Its bad value would otherwise still stop the
    // save, and the next field's check would not be the one being tested. Empty answers pass, as
    // none of these fields is required.
    t.enterText(key(std::string("portal-intake-") + c.field), "");
  }
  // The accepted forms are wider than plain digits: a phone number with brackets and a dash, and a
  // Canadian postal code with letters. They are stored as typed. The units field stays empty and
  // does not hold up the save.
  t.enterText(key("portal-intake-email"), "ann@mail.test");
  t.enterText(key("portal-intake-phone"), "(555) 010-0199");
  t.enterText(key("portal-intake-zip"), "K1A 0B6");
  t.tap(key("portal-intake-save"));
  waitForText(t, "Your information was saved.");
  loaded(t);
  EXPECT_EQ(contact(), "ann@mail.test (555) 010-0199 K1A 0B6");
}

class PortalBookingTest : public ClientPortalPageTest {
 protected:
  void SetUp() override {
    ClientPortalPageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Hourly times with no lead time, up to 14 days ahead. The services come in two forms, one
    // with its own duration of 90 minutes, which the page shows as 1.5 hr, and one given as a bare
    // name.
    organization(
        "booking_timezone = 'UTC', portal_booking_enabled = true, booking_slot_minutes = 60, "
        "booking_default_duration_minutes = 60, booking_lead_hours = 0, booking_horizon_days = 14, "
        "portal_booking_headline = 'Book a visit', booking_services = "
        "'[{\"name\":\"Tune-up\",\"duration_minutes\":90},\"Inspection\"]'");
    // The series 0 to 6 makes one rule for each weekday, open for nearly the whole day, so there
    // are free times whatever the day or hour at which the test runs.
    sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
        "ends_at) select $1::uuid, d, '00:00', '23:59' from generate_series(0, 6) d",
        {org_});
  }
  // The first time chip the picker shows.
  Finder firstSlot() {
    return find::byPredicate([](Element& e) {
             return e.widget() && !e.widget()->key().empty() &&
                    e.widget()->key().describe().find("booking-slot-") != std::string::npos;
           }).first();
  }
};

TEST_F(PortalBookingTest, ASlotOrADateAndWhatTheBackendSays) {
  WidgetTester t({.size = {1000, 1600}});
  show(t);
  openTab(t, "Request visit");
  EXPECT_TRUE(t.exists(text("Book a visit")));
  EXPECT_TRUE(t.exists(text("Tune-up \u00b7 1.5 hr")));
  EXPECT_TRUE(t.exists(text("Inspection")));
  EXPECT_TRUE(t.exists(text("None of these work?")));
  // The button's label; none while its spinner shows.
  auto button = [&]() -> std::string {
    auto label = find::descendant(key("portal-booking-submit"), find::byKind("Text"));
    return t.exists(label) ? t.props<RawTextProps>(label.first()).text : "";
  };
  EXPECT_EQ(button(), "Request visit");

  // A slot and a preferred date exclude each other.
  t.tap(firstSlot());
  t.pumpAndSettle();
  EXPECT_TRUE(button().starts_with("Book ")) << button();
  t.tap(text("None of these work?"));
  t.pumpAndSettle();
  t.tap(key("portal-booking-date"));
  t.pumpAndSettle();
  // The date dialog is confirmed as it opens, without choosing a day. The stored row checked at
  // the end shows that the day offered is tomorrow.
  t.tap(text("OK"));
  t.pumpAndSettle();
  EXPECT_EQ(button(), "Request visit");
  EXPECT_FALSE(t.exists(text("Tap to choose a date")));
  t.tap(firstSlot());
  t.pumpAndSettle();
  EXPECT_TRUE(button().starts_with("Book "));
  EXPECT_TRUE(t.exists(text("Tap to choose a date")));

  // Held, not confirmed at once; the page reloads. Without a service the booking is a "Visit".
  t.tap(key("portal-booking-submit"));
  // The message is copied inside the wait because it may have left the screen by the time the page
  // has loaded; the check on its beginning uses the copy.
  std::string held;
  t.pumpUntil([&] {
    held = t.snackBarText();
    return held.find("slot is held. We will confirm shortly.") != std::string::npos;
  }, "the held slot");
  loaded(t);
  EXPECT_TRUE(held.starts_with("Your ")) << held;
  EXPECT_EQ(value("select string_agg(service_requested || ' ' || status, ',') from "
                  "public.portal_appointment_requests where organization_id = $1::uuid",
                  {org_}),
            "Visit pending");

  // Confirmed at once for a chosen service.
  organization("booking_auto_confirm = true");
  // Choosing a service fetches the open times again. The test waits for them to arrive before
  // tapping, since a time tapped earlier could be one from the old list.
  t.tap(key("portal-service-Inspection"));
  t.pumpUntil([&] { return !t.exists(key("portal-slots-loading")); }, "the open times");
  t.pumpAndSettle();
  t.tap(firstSlot());
  t.pumpAndSettle();
  t.tap(key("portal-booking-submit"));
  t.pumpUntil([&] { return t.snackBarText().starts_with("Booked for "); }, "the confirmed slot");
  loaded(t);

  // A time gone by the time it is sent: the backend's refusal, and the open times fetched again.
  t.tap(firstSlot());
  t.pumpAndSettle();
  // The rules go after the time has been chosen, so the page still holds a time that the backend
  // no longer offers.
  sql("delete from public.booking_availability_rules where organization_id = $1::uuid", {org_});
  snacks_.clear();
  t.tap(key("portal-booking-submit"));
  // Three things have to come together: a message other than a booking, as the earlier one may
  // still be on screen; the open times fetched anew; and the button back to "Request visit", which
  // means that the lost time is no longer chosen.
  t.pumpUntil([&] {
    noteSnack(t);
    return sawSnack([](const std::string& s) { return !s.starts_with("Booked for "); }) &&
           !t.exists(key("portal-slots-loading")) && button() == "Request visit";
  }, "the refused booking");
  // With no rules left there are no times to show, and the form turns to asking for a visit on a
  // preferred day.
  EXPECT_EQ(t.count(firstSlot()), 0u);
  EXPECT_TRUE(t.exists(text("Ask for a visit")));

  // A preferred day: sent, then the form is empty again.
  t.tap(key("portal-booking-date"));
  t.pumpAndSettle();
  t.tap(text("OK"));
  t.pumpAndSettle();
  t.enterText(key("portal-booking-time"), " after 2pm ");
  t.enterText(key("portal-booking-notes"), "  The gate sticks ");
  t.tap(key("portal-booking-submit"));
  waitForText(t, "Visit request submitted. We will confirm soon.");
  t.pumpAndSettle();
  EXPECT_EQ(t.props<EditableTextProps>(key("portal-booking-notes")).text, "");
  EXPECT_TRUE(t.exists(text("Tap to choose a date")));
  // The source keeps out the rows of the two bookings by time made earlier in this test. The
  // expected text also shows that the blanks around both notes were removed.
  EXPECT_EQ(value("select preferred_time_notes || '|' || notes || '|' || "
                  "(preferred_date = (current_date + 1)::text)::text from public.portal_appointment_requests "
                  "where organization_id = $1::uuid and source = 'portal_request'",
                  {org_}),
            "after 2pm|The gate sticks|true");
}

// The roadside tab's label counts the open calls; with roadside off the tab keeps the calls alone.
// The backend has no roadside calls yet, so a local server answers for it here.
class PortalRoadsideFakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server is a member and so is already running when SetUp asks for its address. No link is
    // made and no database is used in this fixture.
    SupaLoom::reinitialize("anon-key", server_.url());
    setAppEndpoint(&hub_.app());
  }
  void TearDown() override {
    setAppEndpoint(nullptr);
    SupaLoom::dispose();
  }
  // Read by the handler whenever a request comes in, so a test can switch roadside on or off
  // before it mounts a page.
  bool enabled_ = true;
  http::testing::LocalServer server_{[this](SoupServerMessage* msg, const std::string& path) {
    const std::string body = http::testing::LocalServer::body(msg);
    const std::string portal =
        R"({"ok": true, "session": {"organization_name": "Road Co", "client":
           {"id": 1, "first_name": "Ann"}}, "invoices": [], "estimates": [], "jobs": [],
           "agreements_pending": []})";
    // One call is under way and one is completed. Both are to have a card, but only the first
    // counts as open, which makes the label "Roadside (1)".
    const std::string calls =
        std::string(R"({"ok": true, "enabled": )") + (enabled_ ? "true" : "false") +
        R"(, "calls": [{"id": 1, "service_type": "tow", "status": "en_route"},
                        {"id": 2, "service_type": "jump_start", "status": "completed"}]})";
    // The first answer holds the page and the calls only; any other action is refused.
    std::string answer = R"({"ok": true})";
    // The order of these tests matters. The combined first answer is recognised before the single
    // requests, and the check for any "action" comes last so that it refuses just those that no
    // branch above has answered.
    if (body.find("first_answer") != std::string::npos) {
      answer = R"({"ok": true, "portal": )" + portal + R"(, "list_roadside_calls": )" + calls + "}";
    } else if (path.ends_with("/rpc/resolve_client_portal")) {
      answer = portal;
    } else if (body.find("list_roadside_calls") != std::string::npos) {
      answer = calls;
    } else if (body.find("\"action\"") != std::string::npos) {
      answer = R"({"ok": false})";
    }
    http::testing::LocalServer::respondJson(msg, 200, answer);
  }};
  MessageHub hub_;
};

TEST_F(PortalRoadsideFakeTest, TheLabelCountsOpenCallsAndRoadsideOffKeepsTheCards) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    enabled_ = enabled;
    WidgetTester t({.size = {1000, 900}});
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = make<ClientPortalWidget>("0123456789abcdef0123456789abcdef00a1b2")}));
    t.pumpUntil([&] { return !t.exists(key("portal-loading")); }, "the page");
    t.pumpAndSettle();
    // An ASSERT, because the tap on the next line needs this label. It is the same with roadside
    // switched off: the tab stays for the sake of the calls.
    ASSERT_TRUE(t.exists(text("Roadside (1)")));
    t.tap(text("Roadside (1)"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(text("Your roadside requests")));
    // Cards are numbered from 0, so this is the second one: the completed call is still listed
    // although it is not counted.
    EXPECT_TRUE(t.exists(key("portal-roadside-call-1")));
    EXPECT_EQ(t.exists(key("portal-roadside-form")), enabled);
  }
}

TEST_F(PortalRoadsideFakeTest, PicturesOfTheRoadsideCalls) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty is treated like one that is missing, so the pictures do not
  // end up at the root of the file system.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    WidgetTester t({.size = {1000, 900}, .brightness = b});
    // The app gets both themes and the tester's brightness picks between them, so the two passes
    // differ in nothing else.
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                      .home = make<ClientPortalWidget>("0123456789abcdef0123456789abcdef00a1b2")}));
    t.pumpUntil([&] { return !t.exists(key("portal-loading")); }, "the page");
    t.pumpAndSettle();
    t.tap(text("Roadside (1)"));
    t.pumpAndSettle();
    // The picture is written and not compared with another one; the test fails only if it cannot
    // be drawn and saved.
    EXPECT_TRUE(EngineLayout::of(t.binding())
                    ->tree()
                    .writePng(folder + "/portal-roadside-calls-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// A photo of a sunset over a yard, drawn: something for the thumbnails and the viewer to show.
std::string drawnPhoto() {
  // The picture is drawn in memory and returned as PNG bytes, so the test needs no image file.
  // Later shapes cover earlier ones: the sky fills everything, then comes the sun, then the fence.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 420);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 420);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.98, 0.62, 0.35);
  cairo_pattern_add_color_stop_rgb(sky, 0.6, 0.45, 0.55, 0.85);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.2, 0.45, 0.25);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.99, 0.85, 0.4);
  cairo_arc(cr, 430, 230, 60, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.35, 0.25, 0.18);
  // Boards 28 wide at steps of 40 leave gaps of 12. From x = 0 to 600 that makes 16 of them, each
  // reaching from 300 down to the lower edge at 420. They are gathered into one path and filled
  // together.
  for (int x = 0; x < 640; x += 40) cairo_rectangle(cr, x, 300, 28, 120);
  cairo_fill(cr);
  std::string png;
  // Cairo hands over the PNG in pieces, in as many calls as it likes. The callback gets the string
  // through its closure pointer and appends to it; it has no captures because a C function pointer
  // is wanted.
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_pattern_destroy(sky);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return png;
}

// Pictures of every tab, the quote sheet and the photo dialog, light and dark, into
// BALTRUNE_SHOTS_DIR (else the test's temporary folder).
class PortalPicturesTest : public PortalQuotesTest {};

TEST_F(PortalPicturesTest, EveryTabTheQuoteSheetAndThePhotoDialog) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  // The server's handler refers to this string instead of copying it, so it is declared first and
  // outlives the server.
  const std::string photoPng = drawnPhoto();
  http::testing::LocalServer images([&](SoupServerMessage* msg, const std::string& path) {
    if (path == "/yard.png")
      http::testing::LocalServer::respond(msg, 200, "image/png", photoPng);
    else
      http::testing::LocalServer::respond(msg, 404, "text/plain", "gone");
  });
  ImageLoader::install(makeAppImageLoader());
  // Turns on all seven tabs at once and fills in their headings, so that no picture shows a tab in
  // its bare state. The intake fields cover plain text, a list and a longer text.
  organization(
      "payment_link_url = 'https://pay.example/harbor', portal_intake_enabled = true, "
      "portal_intake_headline = 'Tell us about your property', portal_intake_fields = "
      "'[{\"key\":\"first_name\",\"label\":\"First Name\",\"type\":\"text\",\"enabled\":true,"
      "\"required\":true},{\"key\":\"gate_code\",\"label\":\"Gate code\",\"type\":\"text\","
      "\"enabled\":true},{\"key\":\"pets\",\"label\":\"Pets on site\",\"type\":\"select\","
      "\"enabled\":true,\"options\":[\"None\",\"Dog\",\"Cat\"]},{\"key\":\"notes\",\"label\":"
      "\"Anything else\",\"type\":\"textarea\",\"enabled\":true}]', "
      "booking_timezone = 'UTC', portal_booking_enabled = true, booking_slot_minutes = 60, "
      "booking_default_duration_minutes = 60, booking_lead_hours = 0, booking_horizon_days = 14, "
      "portal_booking_headline = 'Book a visit', portal_booking_welcome = 'Pick a time that suits "
      "you.', booking_services = '[{\"name\":\"Tune-up\",\"duration_minutes\":90},"
      "{\"name\":\"Inspection\",\"duration_minutes\":45}]', portal_roadside_enabled = true");
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at) select $1::uuid, d, '08:00', '17:00' from generate_series(0, 6) d",
      {org_});
  // One invoice in each state the page shows: 480 paid in full, 1250 open, and 315.50 overdue with
  // 100 paid, which leaves 215.50.
  const auto settled = invoice("INV-1041", "480");
  paid(settled, "480");
  invoice("INV-1052", "1250.00");
  const auto late = invoice("INV-1047", "315.50", "overdue");
  paid(late, "100");
  // The quote has three packages, an installation item that belongs to none of them, two
  // thermostats in one group and an add-on outside any group, so the sheet shows each kind of row.
  const auto q = estimate("Q-2210", "current_date + 14", "'amount', 250");
  item(q, "Standard heat pump", "4200", "good", false);
  item(q, "High-efficiency heat pump", "5600", "better", false);
  item(q, "Variable-speed heat pump", "6900", "best", false);
  item(q, "Installation and commissioning", "850", "", false);
  item(q, "Smart thermostat", "240", "", true, "stat");
  item(q, "Basic thermostat", "90", "", true, "stat");
  item(q, "Surge protector", "120", "", true);
  estimate("Q-2188", "current_date - 3");
  sql("insert into public.service_agreements (organization_id, client_id, title, status, "
      "frequency) values ($1::uuid, $2::bigint, 'Yearly care plan', 'sent', 'Yearly')",
      {org_, client()});
  sql("insert into public.jobs (organization_id, job_id, title, client_id, status, prep_status, "
      "scheduled_date) values ($1::uuid, gen_random_uuid()::text, 'Spring tune-up', $2::bigint, "
      "'scheduled', 'awaiting', now() + interval '4 days')",
      {org_, client()});
  const auto underway = job("Heat pump install", "in_progress");
  sql("update public.jobs set description = 'Replacing the old furnace with a heat pump and new "
      "ducting in the basement.', scheduled_date = now() + interval '1 day' where id = $1::bigint",
      {std::to_string(underway)});
  photo(underway, images.url("/yard.png"), "Outdoor unit pad poured");
  // Added after the yard photo and so listed before it: index 0 is the one that fails and index 1
  // the one that loads. The steps below rely on these numbers.
  photo(underway, images.url("/missing.png"));
  const auto done = job("Deck repair", "Completed");
  photo(done, images.url("/yard.png"), "Finished deck");
  sql("insert into public.job_addon_requests (organization_id, client_id, job_id, request_text, "
      "status, price, price_note) values ($1::uuid, $2::bigint, $3::bigint, 'Clean the gutters', "
      "'quoted', 75, 'about an hour')",
      {org_, client(), std::to_string(underway)});

  // The rows above are written once for both passes, so whatever the light pass changes, such as
  // the package it picks, is already stored when the dark pass begins.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    WidgetTester t({.size = {1000, 900}, .brightness = b});
    t.clock().setUtcMicros(g_get_real_time());
    // The page is mounted by hand since show() gives the app a light theme only. The clock is set
    // to the real time as it is there, because quotes and visits are dated by the database.
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                      .localizationsDelegates = AppLocalizations::delegates(),
                      .home = make<ClientPortalWidget>(token_)}));
    loaded(t);
    // Takes a picture of the page as it stands once its animations are over. The file name holds
    // the part shown and the brightness, so the two passes do not overwrite each other.
    auto shoot = [&](const std::string& what) {
      t.pumpUntil([&] { return true; }, what);
      t.pumpAndSettle();
      EXPECT_TRUE(EngineLayout::of(t.binding())
                      ->tree()
                      .writePng(folder + "/portal-" + what + "-" + name + ".png"));
    };
    shoot("invoices");
    for (const auto& [label, file] : std::vector<std::pair<std::string, std::string>>{
             {"Payments", "payments"}, {"Quotes", "quotes"}, {"Work", "work"},
             {"Your Info", "info"}, {"Request visit", "visit"}, {"Roadside", "roadside"}}) {
      openTab(t, label);
      // The failed thumbnail is waited for so that the picture shows its final look and not a
      // passing state of loading.
      if (file == "work")
        t.pumpUntil([&] { return t.exists(key("portal-photo-" + std::to_string(underway) + "-0-failed")); },
                    "the thumbnails");
      shoot(file);
    }
    openQuote(t, q);
    t.tap(key("portal-tier-better"));
    t.pumpUntil([&] { return !t.exists(key("portal-quote-busy")); }, "the better package");
    shoot("quote-sheet");
    // The sheet covers the tab strip and has to go before the Work tab can be tapped.
    t.tapBarrier();
    t.pumpAndSettle();
    openTab(t, "Work");
    t.tap(key("portal-photo-" + std::to_string(underway) + "-1"));
    t.pumpAndSettle();
    auto viewer = laidOutRect(t.findOne(key("portal-photo-viewer")));
    ASSERT_TRUE(viewer);
    // The wheel turns away from the centre, at 65% of the width and 55% of the height, so the
    // picture shows an enlarged part of the photo and not the middle of it.
    t.sendPointer(key("portal-photo-viewer"),
                  {.type = PointerEventType::scroll,
                   .position = {viewer->left + viewer->width * 0.65, viewer->top + viewer->height * 0.55},
                   .delta = {0, -3}});
    shoot("photo-dialog");
  }
}

}  // namespace
}  // namespace app
