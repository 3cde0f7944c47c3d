// The invoice list headless on the app's router, with its reads in the test's hands: titles from
// the route, the three tabs and which jobs they list, the overdue tint, billing a job, reloads on
// return, the export's outcome, and the status chips' labels and colours.
#include "app/invoices/invoice_list_widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/wexloom/nav/router_test_support.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/animation.h"
#include "engine/core/builders.h"
#include "engine/core/clipboard.h"
#include "engine/core/notifier.h"
#include "engine/core/theme.h"
#include "engine/router/router.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Checks the list by swapping its services for Fakes, whose lambdas answer from fields a test can
// change and note the calls they get. ListHarness installs them, opens routes on a real router and
// restores the app's own services when it ends. The tests of the embedded list pump the widget
// directly and do that restoring by hand. The installed lambdas point back into their Fakes, so
// that object must stay in place while they are in use. The last two tests need none of this: they
// run tables through the free functions.
InvoicesRow invoice(std::int64_t id, const std::string& status, double amount = 250) {
  return InvoicesRow(base::Json{{"id", id},
                                {"client_id", 7},
                                {"invoice_number", "INV-" + std::to_string(id)},
                                {"status", status},
                                {"due_date", "2026-04-02T12:00:00"},
                                {"amount", amount}});
}

// The client is text because a job may carry either the backend id ("7") or the local one
// ("c-local"). The flag goes in as 1 or 0, as SQLite keeps truth values in integers.
GetJobsRow job(const std::string& id, const std::string& client, bool invoiced,
               const std::string& title) {
  return GetJobsRow(sqlite::Row({{"job_Id", id},
                                 {"client_id", client},
                                 {"title", title},
                                 {"display_name", "Lee Farms"},
                                 {"is_invoiced", invoiced ? 1 : 0},
                                 {"scheduled_date", 1767261600000LL},
                                 {"estimated_hours", 2.5}}));
}

// The jobs are picked so that client 7, locally "c-local", meets each outcome: JOB001 matches by
// backend id, JOB002 by local id, JOB003 by neither, JOB004 is already invoiced, and the last has
// a blank id. Change one and the expected lists of the tab tests change with it.
struct Fakes {
  // The same two invoices answer for all clients and for one, so what shows on screen doesn't tell
  // which read was made; allReads and clientReads do.
  std::vector<InvoicesRow> invoices{invoice(2, "overdue"), invoice(1, "paid", 90)};
  std::vector<GetJobsRow> jobs{
      job("JOB001", "7", false, "Backend id job"),
      job("JOB002", "c-local", false, "Local id job"),
      job("JOB003", "other", false, "Someone else"),
      job("JOB004", "7", true, "Billed job"),
      job(" ", "7", false, "No id yet"),
  };
  // Given for whichever client is asked about; reset it to play a client the device doesn't know.
  std::optional<std::string> localId = "c-local";
  std::optional<std::string> exportAnswer;
  bool mayExport = true;
  // The portal's refusal to make a link, when it refuses.
  std::optional<std::string> portalRefusal;
  std::vector<std::int64_t> portalLinkReads;
  // When set, a client's invoices wait for the test.
  std::shared_ptr<base::Completer<std::vector<InvoicesRow>>> pendingClientInvoices;
  // The counts run from the creation of the Fakes. A reload therefore adds to them, and the tests
  // compare totals, not differences.
  int allReads = 0, jobReads = 0, exports = 0;
  std::vector<std::int64_t> clientReads, localIdReads;
  std::vector<std::string> backendIdReads;

  // Each lambda holds this and reads the fields when called, so a field changed after installing
  // shows in the next answer. It also means the Fakes must not be moved or destroyed while its
  // services are installed.
  InvoiceListServices services() {
    InvoiceListServices s;
    s.allInvoices = [this] {
      ++allReads;
      return base::Future<std::vector<InvoicesRow>>::ready(invoices);
    };
    s.clientInvoices = [this](std::int64_t id) {
      clientReads.push_back(id);
      // The id is recorded before this check, so a test can see that the read was made while its
      // answer is still out. While the completer is set, client reads share its one future.
      if (pendingClientInvoices) return pendingClientInvoices->future();
      return base::Future<std::vector<InvoicesRow>>::ready(invoices);
    };
    s.localJobs = [this] {
      ++jobReads;
      return base::Future<std::vector<GetJobsRow>>::ready(jobs);
    };
    s.localClientId = [this](std::int64_t id) {
      localIdReads.push_back(id);
      return base::Future<std::optional<std::string>>::ready(localId);
    };
    // Knows one client: "c-local" gives 7, and any other id gives none, as for a client without a
    // backend id.
    s.backendClientId = [this](std::string local) {
      backendIdReads.push_back(local);
      return base::Future<std::optional<std::int64_t>>::ready(
          local == "c-local" ? std::optional<std::int64_t>(7) : std::nullopt);
    };
    s.mayExport = [this] { return mayExport; };
    s.exportCsv = [this] {
      ++exports;
      return base::Future<std::optional<std::string>>::ready(exportAnswer);
    };
    s.portalLink = [this](std::int64_t id) {
      portalLinkReads.push_back(id);
      // The refusal comes as a failed future, not as a throw from the call itself, so the widget
      // meets it where it waits for the link.
      if (portalRefusal)
        return base::Future<std::string>::failed(
            std::make_exception_ptr(std::logic_error(*portalRefusal)));
      return base::Future<std::string>::ready("https://app.example/portal/tok-" +
                                              std::to_string(id));
    };
    return s;
  }
};

// The base class is built before fakes, so the router already stands on another route when the
// services are installed; the list first reads in open(), from the fakes.
struct ListHarness : testing::RouterHarness {
  Fakes fakes;
  ListHarness() : RouterHarness("/support-hub") {
    settle();
    InvoiceListServices::setForTesting(fakes.services());
  }
  // A destructor's body runs before the members go, so the override is cleared while the fakes it
  // points into still exist.
  ~ListHarness() { InvoiceListServices::setForTesting(std::nullopt); }
  bool hasKey(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  // A pushed page is last in the list: after a tap this is the screen just opened, after back()
  // the list again.
  const RouterState& top() const { return router->pages().back().state; }
  // Settling after the pop lets the reload on return run before a test looks at the counts.
  void back() {
    router->pop();
    settle();
  }
};

// The path decides what is read and the name only what is titled. "abc" is no number, so that
// route reads all invoices, yet with a clientName it still gets the client's title; 7 without a
// name gives the bare "Invoices".
TEST(InvoiceListWidgetTest, TheTitleAndTheReadFollowTheRoute) {
  struct Case {
    const char* location;
    const char* title;
    std::vector<std::int64_t> clientReads;
  } cases[] = {
      {"/invoices", "All Invoices", {}},
      {"/invoices/abc", "All Invoices", {}},
      {"/invoices/abc?clientName=Lee%20Farms", "Invoices — Lee Farms", {}},
      {"/invoices/7", "Invoices", {7}},
      {"/invoices/7?clientName=Lee%20Farms", "Invoices — Lee Farms", {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    // A fresh harness for each route starts the counts at zero, so one route's reads can't hide
    // another's.
    ListHarness h;
    h.open(c.location);
    EXPECT_TRUE(h.shows(c.title));
    EXPECT_EQ(h.fakes.clientReads, c.clientReads);
    // Exactly one of the two reads may happen: /invoices/7 gives clientReads {7} and allReads 0,
    // /invoices gives no client reads and allReads 1.
    EXPECT_EQ(h.fakes.allReads, c.clientReads.empty() ? 1 : 0);
    // The local id serves to match jobs to a client, so it is looked up for the same client and
    // not at all on the list of everyone.
    EXPECT_EQ(h.fakes.localIdReads, c.clientReads);
    EXPECT_TRUE(h.shows("INV-2"));
    EXPECT_TRUE(h.shows("Due: Apr 2, 2026"));
    EXPECT_TRUE(h.shows("$250.00"));
    EXPECT_TRUE(h.shows("Overdue"));
    EXPECT_TRUE(h.shows("Paid"));
    EXPECT_TRUE(h.t.takeErrors().empty());
  }
}

// A job must pass two filters, its client and its flag. On /invoices/7 the first tab lists JOB001
// and JOB002, leaving out JOB003 for its client and JOB004 for its flag; on /invoices the client
// filter falls away and JOB003 joins them.
TEST(InvoiceListWidgetTest, TheJobTabsListTheClientsJobsByTheirFlagWithCaptions) {
  struct Case {
    const char* location;
    const char* tab;
    const char* caption;
    std::vector<std::string> listed, notListed;
  } cases[] = {
      {"/invoices/7",
       "notInvoiced",
       "Jobs that still need an invoice",
       {"JOB001", "JOB002"},
       {"JOB003", "JOB004"}},
      {"/invoices/7",
       "invoiced",
       "Jobs marked as invoiced",
       {"JOB004"},
       {"JOB001", "JOB002", "JOB003"}},
      {"/invoices",
       "notInvoiced",
       "Jobs that still need an invoice",
       {"JOB001", "JOB002", "JOB003"},
       {"JOB004"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.location) + " " + c.tab);
    ListHarness h;
    h.open(c.location);
    // The list opens on the invoices tab, so a job tab's caption must wait for the tap.
    EXPECT_FALSE(h.shows(c.caption));
    h.tapKey(std::string("invoices-tab-") + c.tab);
    EXPECT_TRUE(h.shows(c.caption));
    for (const auto& id : c.listed) EXPECT_TRUE(h.hasKey("invoice-job-" + id)) << id;
    for (const auto& id : c.notListed) EXPECT_FALSE(h.hasKey("invoice-job-" + id)) << id;
    // Switching tabs reads nothing again.
    EXPECT_EQ(h.fakes.jobReads, 1);
  }
  // Without the local id only the backend id matches; an empty tab says so.
  ListHarness h;
  // Must come before open(), where the local id is looked up. JOB002 then has only "c-local" to go
  // by and drops out, while JOB001 still matches by "7".
  h.fakes.localId.reset();
  InvoiceListServices::setForTesting(h.fakes.services());
  h.open("/invoices/7");
  h.tapKey("invoices-tab-notInvoiced");
  EXPECT_TRUE(h.hasKey("invoice-job-JOB001"));
  EXPECT_FALSE(h.hasKey("invoice-job-JOB002"));
  // The harness is used again: opening /invoices makes a new list, which reads the emptied data.
  h.fakes.jobs.clear();
  h.fakes.invoices.clear();
  InvoiceListServices::setForTesting(h.fakes.services());
  h.open("/invoices");
  EXPECT_TRUE(h.shows("No invoices yet."));
  h.tapKey("invoices-tab-notInvoiced");
  EXPECT_TRUE(h.shows("No unbilled jobs."));
  EXPECT_TRUE(h.shows("Create Invoice"));
  h.tapKey("invoices-tab-invoiced");
  EXPECT_TRUE(h.shows("No invoiced jobs yet."));
  // The button belongs to the tab of unbilled jobs, even an empty one, and not to the tab of
  // invoiced jobs.
  EXPECT_FALSE(h.shows("Create Invoice"));
}

TEST(InvoiceListWidgetTest, AnOverdueCardIsTintedAndItsAmountRed) {
  ListHarness h;
  h.open("/invoices");
  const auto& theme = WexloomTheme::forBrightness(Brightness::light);
  // The colour sits on the Card below the keyed row, so the search goes from the key down to it.
  const auto card = [&](const char* key) {
    return h.t.props<CardPrimitiveProps>(descendant(byKey(ValueKey(key)), byKind("Card"))).color;
  };
  // The tint is six hundredths of the way from the card colour to the error colour. The comparison
  // is exact, so a different share in the widget must be changed here too.
  const Color tint = lerp(ThemeData::light().cardColor, theme.error(), 0.06);
  EXPECT_EQ(card("invoice-row-2"), tint);
  EXPECT_EQ(card("invoice-row-1"), ThemeData::light().cardColor);
  const auto amount = [&](const char* key, const char* text) {
    return h.t.props<RawTextProps>(descendant(byKey(ValueKey(key)), find::text(text))).style.color;
  };
  EXPECT_EQ(amount("invoice-row-2", "$250.00"), theme.error());
  // The paid amount is held only to not being red, which leaves its ordinary colour free to
  // change.
  EXPECT_NE(amount("invoice-row-1", "$90.00"), theme.error());
}

TEST(InvoiceListWidgetTest, BillingAJobOpensTheEditorForItAndReturningReloads) {
  {
    // The block ends the first harness before the second starts. The override is one setting for
    // the whole program, so two living harnesses would both be answered by the fakes installed
    // last.
    ListHarness h;
    h.open("/invoices");
    h.tapKey("invoices-tab-notInvoiced");
    h.tapKey("invoice-job-bill-JOB002");
    EXPECT_EQ(h.top().path, "/create-invoice");
    EXPECT_EQ(h.top().extra, (base::Json{{"localJobId", "JOB002"}, {"clientId", 7}}));
    // The list of everyone has no client of its own, so the job's "c-local" must be turned into 7
    // before the editor opens.
    EXPECT_EQ(h.fakes.backendIdReads, std::vector<std::string>{"c-local"});
    h.back();
    // One read on opening and one on return make 2, for the invoices and the jobs alike.
    EXPECT_EQ(h.fakes.allReads, 2);
    EXPECT_EQ(h.fakes.jobReads, 2);
    h.t.takeErrors();
  }

  // A client's list bills with its own client; a job without an id cannot be billed here.
  ListHarness c;
  c.open("/invoices/7");
  c.tapKey("invoices-tab-notInvoiced");
  c.tapKey("invoice-job-bill-JOB001");
  EXPECT_EQ(c.top().extra, (base::Json{{"localJobId", "JOB001"}, {"clientId", 7}}));
  // The list already knows its client is 7, so billing from it needs no lookup.
  EXPECT_TRUE(c.fakes.backendIdReads.empty());
  c.back();
  // The local client id is asked once per client, not at every reload.
  EXPECT_EQ(c.fakes.localIdReads, std::vector<std::int64_t>{7});
  // The job with the blank id has nothing after the hyphen in its key. Tapping its bill button
  // must leave the route as it was.
  c.tapKey("invoice-job-bill-");
  EXPECT_EQ(c.top().path, "/invoices/7");
  c.t.takeErrors();
}

TEST(InvoiceListWidgetTest, CreatingOpeningAndTheExport) {
  ListHarness h;
  h.open("/invoices/7");
  h.tapKey("invoices-add");
  EXPECT_EQ(h.top().path, "/create-invoice");
  EXPECT_EQ(h.top().extra, (base::Json{{"clientId", 7}}));
  h.back();
  h.tapKey("invoice-row-1");
  EXPECT_EQ(h.top().path, "/invoice-detail");
  h.back();
  h.tapKey("invoices-tab-invoiced");
  h.tapKey("invoice-job-JOB004");
  EXPECT_EQ(h.top().name, "clientOskendelWithMaterials");
  EXPECT_EQ(h.top().queryParameters.at("jobID"), "JOB004");
  EXPECT_EQ(h.top().queryParameters.at("clientID"), "7");
  EXPECT_EQ(h.top().queryParameters.at("jobTitle"), "Billed job");
  h.back();
  h.t.takeErrors();  // of the real screens opened
  // One read on opening plus one after each of the three returns, from the editor, the invoice and
  // the job.
  EXPECT_EQ(h.fakes.clientReads.size(), 4u);

  h.tapKey("invoices-export");
  EXPECT_EQ(h.fakes.exports, 1);
  EXPECT_EQ(h.t.snackBarText(), "");
  h.fakes.exportAnswer = "Invoice 12 has no amount.";
  InvoiceListServices::setForTesting(h.fakes.services());
  h.open("/invoices");
  h.tapKey("invoices-export");
  EXPECT_EQ(h.t.snackBarText(), "Invoice 12 has no amount.");
  h.t.takeErrors();
}

TEST(InvoiceListWidgetTest, OnlyAUserWhoMayExportInvoicesGetsTheExport) {
  ListHarness h;
  // Set before the list opens, so its first build already sees the refusal. Adding an invoice
  // doesn't depend on this right.
  h.fakes.mayExport = false;
  InvoiceListServices::setForTesting(h.fakes.services());
  h.open("/invoices");
  EXPECT_FALSE(h.hasKey("invoices-export"));
  EXPECT_TRUE(h.hasKey("invoices-add"));
  EXPECT_EQ(h.fakes.exports, 0);
}

// Both runs lack the export, which belongs to the app bar. Without a client the create button
// stays but is disabled, while the portal link isn't there at all.
TEST(InvoiceListWidgetTest, TheEmbeddedCreateButtonNeedsAClient) {
  Fakes fakes;
  InvoiceListServices::setForTesting(fakes.services());
  for (const auto client : {std::optional<std::int64_t>(), std::optional<std::int64_t>(7)}) {
    WidgetTester t;
    t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                      .home = make<InvoiceListWidget>(InvoiceListProps{
                          .clientId = client, .embedded = true, .listBottomPadding = 72})}));
    t.pump();
    EXPECT_FALSE(t.exists(byKey(ValueKey("invoices-export"))));
    EXPECT_EQ(t.props<ButtonProps>(byKey(ValueKey("invoices-create"))).enabled, client.has_value());
    EXPECT_EQ(t.exists(text("Share Client Portal Link")), client.has_value());
  }
  // There is no harness to clear the override, and fakes ends with this test. EXPECT carries on
  // after a failed check, so this line is still reached.
  InvoiceListServices::setForTesting(std::nullopt);
}

// On the client page the customer's portal link is had from their invoices, whatever was sent.
TEST(InvoiceListWidgetTest, TheClientsInvoicesShareTheirPortalLink) {
  struct Case {
    const char* what;
    std::optional<std::string> refusal;
    std::string message;
    std::optional<std::string> copied;
  } cases[] = {
      {"a link", std::nullopt, "Copied https://app.example/portal/tok-7",
       "https://app.example/portal/tok-7"},
      {"the portal refuses", "No organization context.", "Bad state: No organization context.",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second case expects nothing copied, so the link from the first must not be left on the
    // clipboard.
    Clipboard::install(nullptr);
    Fakes fakes;
    fakes.portalRefusal = c.refusal;
    InvoiceListServices::setForTesting(fakes.services());
    WidgetTester t;
    // A Scaffold surrounds the embedded list here because both outcomes are told in a snack bar.
    t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                      .home = Scaffold({.body = make<InvoiceListWidget>(InvoiceListProps{
                                            .clientId = 7, .embedded = true})})}));
    t.pump();
    t.tap(byKey(ValueKey("invoices-portal-link")));
    t.pump();
    EXPECT_EQ(fakes.portalLinkReads, std::vector<std::int64_t>{7});
    EXPECT_EQ(t.snackBarText(), c.message);
    EXPECT_EQ(Clipboard::getText().get(), c.copied);
    // The button must be usable again after a refusal as well as after a copied link, so that the
    // user can try again.
    EXPECT_TRUE(t.props<ButtonProps>(byKey(ValueKey("invoices-portal-link"))).enabled);
    InvoiceListServices::setForTesting(std::nullopt);
  }
}

// The client page's client id turns from none to the client's once it is resolved.
TEST(InvoiceListWidgetTest, AnotherClientShowsNoneOfTheFormerClientsInvoices) {
  Fakes fakes;
  InvoiceListServices::setForTesting(fakes.services());
  // Plays the client page: setting its value rebuilds the list in place with another client id.
  // The new widget has the same type and no key, so the update of a living list is tested, not a
  // fresh one.
  auto client = std::make_shared<ValueNotifier<std::optional<std::int64_t>>>(std::nullopt);
  WidgetTester t;
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                    .home = ValueListenableBuilder<std::optional<std::int64_t>>(
                        {.valueListenable = client,
                         .builder = [](BuildContext&, const std::optional<std::int64_t>& id,
                                       const Widget&) {
                           return make<InvoiceListWidget>(
                               InvoiceListProps{.clientId = id, .embedded = true});
                         }})}));
  t.pump();
  EXPECT_TRUE(t.exists(byKey(ValueKey("invoice-row-2"))));
  // Set before the client changes, so that client 8's read hangs and the moment in between can be
  // looked at. With a ready answer, the same fake invoices would come straight back and hide
  // whether the old rows had gone.
  fakes.pendingClientInvoices = std::make_shared<base::Completer<std::vector<InvoicesRow>>>();
  client->setValue(8);
  t.pump();
  // Still the one read from the start: the change asks for client 8 and doesn't read all invoices
  // again.
  EXPECT_EQ(fakes.allReads, 1);
  EXPECT_EQ(fakes.clientReads, std::vector<std::int64_t>{8});
  EXPECT_FALSE(t.exists(byKey(ValueKey("invoice-row-2"))));
  EXPECT_TRUE(t.exists(byKey(ValueKey("invoices-loading"))));
  // An empty answer must end the loading state and show the empty text instead.
  fakes.pendingClientInvoices->complete({});
  t.pump();
  EXPECT_TRUE(t.exists(byKey(ValueKey("invoices-empty"))));
  InvoiceListServices::setForTesting(std::nullopt);
}

TEST(InvoiceStatusChip, LabelsAndColours) {
  const auto& theme = WexloomTheme::forBrightness(Brightness::light);
  const Color green(0xff2e7d32), orange(0xffef6c00);
  // Case and outer spaces don't count, so " PAID " is "Paid", and several stored words share a
  // label, as "sent" and "Open" do. An unknown status keeps its text with a capital first letter,
  // "on_hold" becoming "On_hold", in the muted colour.
  const struct {
    std::optional<std::string> status;
    const char* label;
    Color color;
  } cases[] = {
      {"Completed", "Paid", green},
      {" PAID ", "Paid", green},
      {"complete", "Paid", green},
      {"sent", "Invoiced", theme.primary()},
      {"Open", "Invoiced", theme.primary()},
      {"partial", "Partial", orange},
      {"overdue", "Overdue", theme.error()},
      {std::nullopt, "Draft", theme.secondaryText()},
      {"", "Draft", theme.secondaryText()},
      {"void", "Void", theme.secondaryText()},
      {"canceled", "Cancelled", theme.secondaryText()},
      {"cancelled", "Cancelled", theme.secondaryText()},
      {"on_hold", "On_hold", theme.secondaryText()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.value_or("none"));
    EXPECT_EQ(invoiceStatusLabel(c.status), c.label);
    EXPECT_EQ(invoiceStatusColor(theme, c.status), c.color);
  }
}

TEST(InvoiceListJobs, WhichJobsBelongToTheClient) {
  // Ids are compared whole, after trimming: " 7 " belongs to client 7 but "70" does not. "c-local"
  // belongs only when the local id is known, and without a client even "other" is let in.
  const struct {
    const char* jobClient;
    std::optional<std::int64_t> client;
    std::optional<std::string> local;
    bool matches;
  } cases[] = {
      {"other", std::nullopt, std::nullopt, true},
      {"", std::nullopt, std::nullopt, true},
      {" 7 ", 7, std::nullopt, true},
      {"c-local", 7, "c-local", true},
      {"c-local", 7, std::nullopt, false},
      {"other", 7, "c-local", false},
      {"", 7, "", false},
      {"70", 7, std::nullopt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(invoiceListJobMatchesClient(c.jobClient, c.client, c.local), c.matches)
        << c.jobClient;
}

}  // namespace
}  // namespace app
