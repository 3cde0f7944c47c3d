// The invoice detail screen headless on the app's router, over an invoice the test keeps: what the
// body shows (tax rows, terms, discounted and write-off lines, payments), which actions show and
// when they are disabled, a viewer's screen, the load that fails and is retried, the two sheets
// with their checks and messages, online collection and financing, e-mail, PDFs, the sent mark,
// reminders and the open-in-window button.
#include "app/invoices/invoice_detail_widget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/invoices/invoice_detail_services.h"
#include "app/invoices/invoice_payment_sheets.h"
#include "app/l10n/app_localizations.h"
#include "app/services/invoices/invoice_service.h"
#include "app/wexloom/nav/router_test_support.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/workspace/open_in_window_button.h"
#include "base/testing/build_paths.h"
#include "engine/core/clipboard.h"
#include "engine/layout/frame_layout.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;
using namespace std::chrono_literals;

// Runs the detail screen over Books, an in-memory ledger whose services() supplies lambdas in
// place of the real calls. DetailHarness installs them, opens the route and finds rows, buttons
// and fields by key. A test usually prepares the ledger before openInvoice(), because the screen
// reads it while loading, then taps and checks both the text shown and what the lambdas noted.
// Payments and write-offs are written into the same ledger that the next load reads, so they come
// back as a new balance. The table-driven tests give each case a harness of its own, so nothing
// carries over.
constexpr std::int64_t kId = 7;

// Gives a future that has already failed. The exception keeps its own type, and the messages
// depend on that: a logic_error is shown as "Bad state: ...", an invalid_argument as "Invalid
// argument(s): ...", and a runtime_error as its bare text.
template <typename T, typename E>
base::Future<T> failing(E e) {
  return base::Future<T>::failed(std::make_exception_ptr(std::move(e)));
}

// An invoice and what is done to it, kept the way the backend would keep it.
struct Books {
  // The starting point of every case: $100.00 owed, status sent, terms Net 30, client 3. Tests
  // overwrite single columns and rely on the others staying as they are here.
  base::Json invoice = {{"id", kId},        {"client_id", 3},  {"invoice_number", "INV-1007"},
                        {"status", "sent"}, {"amount", 100.0}, {"payment_terms", "net_30"}};
  bool found = true;
  std::vector<InvoiceItemsRow> items;
  std::vector<PaymentsRow> payments;
  // All three values are needed for online collection to be offered; a test takes one away to make
  // the button disappear.
  StripeConnectStatus account{
      .accountId = "acct_1", .chargesEnabled = true, .onboardingComplete = true};
  std::vector<FinancingProvider> providers = {FinancingProvider::wisetack,
                                              FinancingProvider::klarna};
  bool canEdit = true;
  // Null means that reads work. A test can clear it between a failed load and the retry.
  std::exception_ptr readFailure;
  int loads = 0;

  struct Payment {
    std::string method;
    std::optional<std::string> notes;
    base::DateTime received;
    double amount;
  };
  // What the payment sheet passed on, exactly as received. Payments seeded with addPayment appear
  // only in the rows above, so this list counts saves made through the screen.
  std::vector<Payment> recorded;
  std::exception_ptr paymentFailure;
  // When set, a save stays unfinished until the test completes it, which holds the screen in its
  // busy state.
  std::shared_ptr<base::Completer<void>> pendingPayment;
  std::vector<std::pair<std::string, double>> writtenOff;

  // Without a value, sending fails with the missing e-mail error instead of giving a result.
  std::optional<PlanQueueResult> queueAnswer =
      PlanQueueResult{.sent = true, .message = "Invoice INV-1007 sent."};
  std::vector<std::string> queueShown;
  // A text is the message to show; no value means that the action went through without one.
  std::optional<std::string> previewAnswer, downloadAnswer;
  std::vector<std::int64_t> markedSent;
  std::vector<base::DateTime> reminders;

  std::optional<std::string> payAnswer;
  int checkoutsOpened = 0;
  std::optional<std::string> portalFailure;
  std::optional<std::string> payUrl = "https://pay.example/invoice-pay-link?token=abc";
  std::vector<std::string> financingAsked;
  std::optional<std::string> financingUrl;
  std::vector<std::string> launched;

  std::vector<DatePickerOptions> pickerOpened;
  // What the date picker returns; no value stands for a cancelled picker.
  std::optional<base::DateTime> picked;

  Money amount() const { return Money::fromDouble(invoice.value("amount", 0.0)); }
  // Sums only money received. Rows whose method marks an old write-off are left to legacy(), so
  // each payment row counts in exactly one of the two sums. Adding as Money rather than double
  // keeps the cents exact.
  Money paid() const {
    Money sum;
    for (const auto& p : payments)
      if (!InvoiceService::isLegacyWriteOffMethod(p.method()))
        sum += Money::fromDouble(p.amount().value_or(0));
    return sum;
  }
  Money legacy() const {
    Money sum;
    for (const auto& p : payments)
      if (InvoiceService::isLegacyWriteOffMethod(p.method()))
        sum += Money::fromDouble(p.amount().value_or(0));
    return sum;
  }
  // Uses the service's own formula, so the limit for write-offs here follows the same rule. With
  // an amount of 100, 40 paid and an old write-off of 5, it gives 55.
  Money balance() const { return InvoiceService::balanceFrom(amount(), paid(), legacy()); }
  // Ids follow the position in the list, starting at 100, and stay unique because rows are only
  // ever appended. The new row is seen by the screen at its next load.
  void addPayment(double amount, std::string method, std::string date, std::string notes = "") {
    payments.push_back(PaymentsRow(base::Json{{"id", 100 + static_cast<int>(payments.size())},
                                              {"invoice_id", kId},
                                              {"amount", amount},
                                              {"method", method},
                                              {"notes", notes},
                                              {"payment_date", date}}));
  }
  // Ids start at 200, so the third line added is 202, and tests find lines by such keys. A
  // write-off is a line with a negative unit price.
  void addItem(std::string description, double quantity, double unitPrice,
               base::Json extra = base::Json::object()) {
    base::Json row = {{"id", 200 + static_cast<int>(items.size())},
                      {"invoice_id", kId},
                      {"description", description},
                      {"quantity", quantity},
                      {"unit_price", unitPrice}};
    // Applied last, so the extra columns can add to the defaults or replace them.
    row.update(extra);
    items.push_back(InvoiceItemsRow(row));
  }

  // The lambdas hold a pointer to this object, so it must not move or go away while they are
  // installed. Changes made to the fields after this call still take effect, because the lambdas
  // read them when they run. Apart from a held payment, the futures are already finished when
  // returned, so settling the screen is enough and no test has to wait for real time.
  InvoiceDetailServices services() {
    InvoiceDetailServices s;
    s.getInvoice = [this](std::int64_t id) {
      // Counted before any outcome is chosen, so failed and empty loads count as well. Tests use
      // the number to tell whether an action reloaded the screen.
      ++loads;
      if (readFailure) return base::Future<std::optional<InvoicesRow>>::failed(readFailure);
      // Only id 7 exists; a well-formed id such as 8 takes this path too.
      if (!found || id != kId) return base::Future<std::optional<InvoicesRow>>::ready(std::nullopt);
      return base::Future<std::optional<InvoicesRow>>::ready(InvoicesRow(invoice));
    };
    s.getItems = [this](std::int64_t) {
      return base::Future<std::vector<InvoiceItemsRow>>::ready(items);
    };
    s.getPayments = [this](std::int64_t) {
      return base::Future<std::vector<PaymentsRow>>::ready(payments);
    };
    s.paymentAccount = [this] { return base::Future<StripeConnectStatus>::ready(account); };
    s.financingProviders = [this] {
      return base::Future<std::vector<FinancingProvider>>::ready(providers);
    };
    s.canEditInvoices = [this] { return canEdit; };
    s.recordPayment = [this](std::int64_t, std::string method, std::optional<std::string> notes,
                             base::DateTime received, double amount) -> base::Future<void> {
      // Checked before anything is written, so a failed save leaves neither a recorded payment nor
      // a new row.
      if (paymentFailure) return base::Future<void>::failed(paymentFailure);
      recorded.push_back({method, notes, received, amount});
      addPayment(amount, method, received.toIso8601String(), notes.value_or(""));
      // The payment is already in the ledger at this point; only the answer is held back. Once it
      // is completed, a reload finds the new row.
      if (pendingPayment) return pendingPayment->future();
      return base::readyFuture();
    };
    s.writeOff = [this](std::int64_t, std::string reason, double amount) -> base::Future<void> {
      // Asks the service's real rule with the ledger's current balance, so the refusal and its
      // wording are the ones the app uses.
      if (auto refusal = InvoiceService::writeOffRejection(amount, balance().toDouble()))
        return failing<void>(std::invalid_argument(*refusal));
      writtenOff.push_back({reason, amount});
      addItem("Write-off: " + reason, 1, -amount);
      // Both changes are needed: the negative line is what the screen lists, and the lower amount
      // is what reduces the balance. Writing off 12.50 of 100 leaves an amount of 87.50. The
      // parameter hides the method of the same name, hence this->.
      invoice["amount"] = (this->amount() - Money::fromDouble(amount)).toDouble();
      return base::readyFuture();
    };
    s.queueInvoiceSend = [this](std::int64_t) {
      if (!queueAnswer)
        return failing<PlanQueueResult>(
            std::logic_error("Add a client email before sending invoice INV-1007."));
      return base::Future<PlanQueueResult>::ready(*queueAnswer);
    };
    // Only notes the message and opens no snack bar, so tests check queueShown for results and the
    // snack bar for errors.
    s.showQueueResult = [this](BuildContext&, const PlanQueueResult& r) {
      queueShown.push_back(r.message);
    };
    s.previewPdf = [this](std::int64_t) {
      return base::Future<std::optional<std::string>>::ready(previewAnswer);
    };
    s.downloadPdf = [this](std::int64_t) {
      return base::Future<std::optional<std::string>>::ready(downloadAnswer);
    };
    s.markSent = [this](std::int64_t id) {
      markedSent.push_back(id);
      invoice["status"] = "sent";
      return base::readyFuture();
    };
    s.scheduleReminder = [this](std::int64_t, base::DateTime when) {
      reminders.push_back(when);
      return base::readyFuture();
    };
    s.payInvoice = [this](std::int64_t) {
      ++checkoutsOpened;
      return base::Future<std::optional<std::string>>::ready(payAnswer);
    };
    // The client's id ends up in the address, so a test can see that the invoice's own client was
    // passed: client 3 gives a link ending in tok-3.
    s.portalPayUrl = [this](std::int64_t clientId) {
      if (portalFailure) return failing<std::string>(std::logic_error(*portalFailure));
      return base::Future<std::string>::ready("https://app.example/portal/tok-" +
                                              std::to_string(clientId));
    };
    s.ensureInvoicePayUrl = [this](std::int64_t) {
      return base::Future<std::optional<std::string>>::ready(payUrl);
    };
    // Joins provider and amount into one string, such as "klarna:60.00", so a single comparison
    // covers both.
    s.createFinancingSession = [this](std::int64_t, FinancingProvider provider, Money amount) {
      financingAsked.push_back(std::string(financingProviderInfo(provider).key) + ":" +
                               amount.toString(2));
      return base::Future<std::optional<std::string>>::ready(financingUrl);
    };
    s.launchFinancingCheckout = [this](std::string url) {
      launched.push_back(url);
      return base::Future<bool>::ready(true);
    };
    s.pickDate = [this](BuildContext&, DatePickerOptions o) {
      pickerOpened.push_back(o);
      return base::Future<std::optional<base::DateTime>>::ready(picked);
    };
    return s;
  }
};

// The base class is constructed before books exists, so the router starts on the list, and the
// detail route is opened only after the services are installed. The override is shared by the
// whole program, so a second harness alive at the same time would replace the first one's ledger.
struct DetailHarness : testing::RouterHarness {
  Books books;
  DetailHarness() : RouterHarness("/invoices") {
    settle();
    InvoiceDetailServices::setForTesting(books.services());
  }
  // The body runs before books is destroyed, so the override is removed while the ledger its
  // lambdas point to still exists, and the next test starts without it.
  ~DetailHarness() { InvoiceDetailServices::setForTesting(std::nullopt); }

  void openInvoice() { open("/invoice-detail?invoiceId=7", {{"invoiceId", kId}}); }
  bool showsKey(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  // The value beside a label of the body.
  std::optional<std::string> row(const std::string& label) {
    // No value means that the row is absent, which differs from a row with an empty text. The
    // cases for empty terms and empty notes depend on this difference.
    const auto r = byKey(ValueKey("invoice-row-" + label));
    if (!t.exists(r)) return std::nullopt;
    return t.props<RawTextProps>(descendant(r, byKind("Text")).last()).text;
  }
  // The option's text may also stand elsewhere on the screen, for instance as the current choice;
  // the last match is the entry in the opened menu.
  void choose(const std::string& key, const std::string& option) {
    tapKey(key);
    t.tap(text(option).last());
    settle();
  }
  // The key can sit on the button itself or on a widget around it, so the inside is searched first
  // and the keyed widget is used only when it holds no button.
  const ButtonProps& button(const std::string& key) {
    const auto at = byKey(ValueKey(key));
    const auto inside = descendant(at, byKind("Button"));
    return t.exists(inside) ? t.props<ButtonProps>(inside) : t.props<ButtonProps>(at);
  }
  bool isEnabled(const std::string& key) { return button(key).enabled; }
  void openPaymentSheet() { tapKey("invoice-record-payment"); }
  void openWriteOffSheet() { tapKey("invoice-write-off"); }
  // The same router in the app's light or dark theme.
  void themed(Brightness brightness) {
    // Replaces the whole widget tree but keeps the router. The picture tests call it before
    // opening the invoice, so that the detail is built under the chosen theme from the start.
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [this](BuildContext&) {
               return RouterView({.router = router, .navigatorKey = appNavigatorKey()});
             }}));
    settle();
  }
  // Moves the clock in two steps: the long one ends the bar's stay, the short one lets it leave
  // the screen.
  void dismissSnack() {
    t.pump(5s);
    t.pump(1s);
  }
};

// The tax columns decide the layout. With no tax there is a single Amount row. With tax, a
// Subtotal takes its place: 100.00 - 7.62 = 92.38, followed by the tax and the Total. One
// breakdown line is shown under the overall rate, 0.0825 as "Tax (8.25%)", while two lines each
// keep their own name and rate and get a sum, 7 + 2 = 9. An unknown terms code is shown as stored,
// and a missing status reads as draft.
TEST(InvoiceDetailWidgetTest, TheBodyShowsFiguresTaxTermsLinesAndPayments) {
  struct Case {
    const char* what;
    base::Json columns;
    // A label paired with no value must not be on the screen at all.
    std::vector<std::pair<std::string, std::optional<std::string>>> rows;
  } cases[] = {
      {"no tax",
       {{"tax_amount", 0}, {"tax_rate", 0.0825}},
       {{"Amount", "$100.00"},
        {"Subtotal", std::nullopt},
        {"Tax (8.25%)", std::nullopt},
        {"Terms", "Net 30"},
        {"Status", "sent"}}},
      {"one tax line",
       {{"tax_amount", 7.62},
        {"tax_rate", 0.0825},
        {"tax_breakdown", {{{"name", "State"}, {"rate", 0.0825}, {"amount", 7.62}}}}},
       {{"Subtotal", "$92.38"},
        {"Tax (8.25%)", "$7.62"},
        {"Total", "$100.00"},
        {"Amount", std::nullopt},
        {"Tax total", std::nullopt}}},
      {"two tax lines",
       {{"tax_amount", 9.0},
        {"tax_rate", 0.09},
        {"tax_breakdown",
         {{{"name", "State"}, {"rate", 0.07}, {"amount", 7}},
          {{"name", "County"}, {"rate", 0.02}, {"amount", 2}}}}},
       {{"State (7%)", "$7.00"},
        {"County (2%)", "$2.00"},
        {"Tax total", "$9.00"},
        {"Tax (9%)", std::nullopt}}},
      {"an unknown terms code, no status",
       {{"payment_terms", "net_7"}, {"status", nullptr}},
       {{"Terms", "net_7"}, {"Status", "draft"}}},
      {"empty terms", {{"payment_terms", ""}}, {{"Terms", ""}}},
      {"no terms, a due date and notes",
       {{"payment_terms", nullptr},
        {"due_date", "2026-03-05T10:00:00"},
        {"notes", "Gate code 1234"}},
       {{"Terms", std::nullopt}, {"Due Date", "Mar 5, 2026"}, {"Notes", "Gate code 1234"}}},
      {"empty notes", {{"notes", ""}}, {{"Notes", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    // Merges over the default invoice, so each case lists only the columns it changes.
    h.books.invoice.update(c.columns);
    h.openInvoice();
    for (const auto& [label, value] : c.rows) EXPECT_EQ(h.row(label), value) << label;
  }
}

// A row's smaller label stands on the same line as its larger value, not above it.
TEST(InvoiceDetailWidgetTest, EachLabelSitsOnItsValuesBaseline) {
  DetailHarness h;
  h.openInvoice();
  auto* layout = EngineLayout::of(h.t.binding());
  for (const char* label : {"Status", "Paid", "Balance due"}) {
    const auto texts = descendant(byKey(ValueKey(std::string("invoice-row-") + label)), byKind("Text"));
    RenderBox* name = layout->boxOf(h.t.findOne(texts.first()));
    RenderBox* value = layout->boxOf(h.t.findOne(texts.last()));
    // Must stop the test here, because the next check dereferences all four. Either box may be
    // missing, and a box may have no baseline.
    ASSERT_TRUE(name && value && name->baseline() && value->baseline()) << label;
    // A baseline is measured from the top of its own box, so each box's position is added before
    // the two are compared. Half a unit is left for rounding.
    EXPECT_NEAR(name->globalRect().top + *name->baseline(), value->globalRect().top + *value->baseline(), 0.5)
        << label;
  }
}

// The balance comes from the invoice's amount, not from its lines: these add up to 96 + 60 - 10 =
// 146, yet the amount stays 100.
TEST(InvoiceDetailWidgetTest, LinesShowTheirListPriceAndWriteOffsStandOut) {
  DetailHarness h;
  // 20% off 120 is 96, the price charged, so the list price is shown with it. The filter below
  // also has a discount set, but its price equals its list price, so the line shows the price
  // alone.
  h.books.addItem("Compressor", 1, 96,
                  {{"list_price", 120}, {"discount_percent", 20}, {"part_id", 5}});
  h.books.addItem("Filter", 2, 30, {{"list_price", 30}, {"discount_percent", 10}, {"part_id", 6}});
  h.books.addItem("Write-off: Bad Debt", 1, -10);
  h.books.addPayment(40, "Check", "2026-02-01T09:00:00", "Check #881");
  // The method, not the notes, marks this row as an old write-off.
  h.books.addPayment(5, "Write Off", "2026-02-02T09:00:00", "Old write-off");
  h.openInvoice();
  EXPECT_TRUE(h.shows("Line Items"));
  EXPECT_TRUE(h.shows("1.0 ea \u00d7 $96.00 (list $120.00, 20% off)"));
  EXPECT_TRUE(h.shows("2.0 ea \u00d7 $30.00"));
  EXPECT_TRUE(h.shows("$60.00"));
  // The third line added, so its id is 200 + 2.
  const auto writeOff = byKey(ValueKey("invoice-item-202"));
  EXPECT_EQ(h.t.props<RawTextProps>(descendant(writeOff, text("-$10.00"))).style.color,
            Color(0xfff57c00));
  // A legacy write-off has its badge and no method text; money received shows its method.
  EXPECT_TRUE(h.shows("Feb 1, 2026 \u00b7 Check \u00b7 Check #881"));
  EXPECT_TRUE(h.shows("Feb 2, 2026 \u00b7 Old write-off"));
  EXPECT_TRUE(h.shows("WRITE OFF"));
  // Only the check counts as paid. The old write-off still lowers what is owed: 100 - 40 - 5 = 55.
  EXPECT_EQ(h.row("Paid"), "$40.00");
  EXPECT_EQ(h.row("Balance due"), "$55.00");
  EXPECT_FALSE(h.shows("No payments recorded."));
}

// Keys of the action area, in the order shown.
const std::vector<std::string> kEveryAction = {
    "invoice-record-payment",    "invoice-write-off", "invoice-collect", "invoice-copy-pay-link",
    "invoice-financing-caption", "invoice-email",     "invoice-preview", "invoice-download",
    "invoice-mark-sent",         "invoice-reminder"};

// Three things decide which actions show. With status "paid", every action in the list goes,
// though an editor keeps the edit button. With nothing owed but another status, the payment and
// collection actions go, while sending and the PDFs stay. A viewer loses whatever changes the
// invoice or contacts the client but can still collect, copy the link and open the PDFs.
TEST(InvoiceDetailWidgetTest, TheActionsShownFollowWhatIsOwedTheStatusAndTheRole) {
  struct Case {
    const char* what;
    const char* status;
    double paid;
    bool canEdit;
    std::vector<std::string> shown;
    bool emailFilled;
  } cases[] = {
      {"owed", "sent", 0, true, kEveryAction, false},
      {"paid", "paid", 100, true, {}, false},
      {"nothing owed but not marked paid",
       "sent",
       100,
       true,
       {"invoice-email", "invoice-preview", "invoice-download", "invoice-mark-sent"},
       true},
      {"a viewer",
       "sent",
       0,
       false,
       {"invoice-collect", "invoice-copy-pay-link", "invoice-financing-caption", "invoice-preview",
        "invoice-download"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    h.books.invoice["status"] = c.status;
    h.books.canEdit = c.canEdit;
    // A row is added only for a real payment; each case pays either nothing or the full 100.
    if (c.paid > 0) h.books.addPayment(c.paid, "Cash", "2026-02-01T09:00:00");
    h.openInvoice();
    std::vector<std::string> shown;
    // Collected in the order of kEveryAction, so the comparison tells which actions are present,
    // not where they stand.
    for (const auto& key : kEveryAction)
      if (h.showsKey(key)) shown.push_back(key);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(h.showsKey("invoice-edit"), c.canEdit);
    // The balance is bold exactly while something is owed. Having paid nothing is enough to test
    // for that here, because no case pays only a part.
    EXPECT_EQ(h.t.exists(text("Balance due")) && c.paid == 0,
              h.t.props<RawTextProps>(
                     descendant(byKey(ValueKey("invoice-row-Balance due")), byKind("Text")).last())
                      .style.fontWeight == 700);
    if (h.showsKey("invoice-email")) {
      // A button with a side is outlined, one without is filled. E-mail is the filled button once
      // nothing is left to collect.
      EXPECT_EQ(h.button("invoice-email").side.has_value(), !c.emailFilled);
    }
  }
}

// The payment's future is held open, so the screen stays busy after the save is tapped and its
// buttons can be examined in that state.
TEST(InvoiceDetailWidgetTest, WhileALongActionRunsOnlyTheSentMarkAndTheReminderStayEnabled) {
  DetailHarness h;
  h.books.pendingPayment = std::make_shared<base::Completer<void>>();
  h.openInvoice();
  h.openPaymentSheet();
  h.type("payment-amount", "40");
  h.tapKey("payment-save");
  for (const std::string key :
       {"invoice-record-payment", "invoice-write-off", "invoice-collect", "invoice-copy-pay-link",
        "invoice-finance-wisetack", "invoice-finance-klarna", "invoice-email", "invoice-preview",
        "invoice-download"}) {
    EXPECT_FALSE(h.isEnabled(key)) << key;
  }
  EXPECT_TRUE(h.isEnabled("invoice-mark-sent"));
  EXPECT_TRUE(h.isEnabled("invoice-reminder"));
  // Taps on disabled buttons must have no effect; the two checks below would show a checkout or a
  // financing request that slipped through.
  h.tapKey("invoice-collect");
  h.tapKey("invoice-finance-klarna");
  EXPECT_EQ(h.books.checkoutsOpened, 0);
  EXPECT_TRUE(h.books.financingAsked.empty());
  // Ends the held save. Only now do the message and the enabled buttons come back; the method is
  // Cash because the sheet starts with it.
  h.books.pendingPayment->complete();
  h.settle();
  EXPECT_TRUE(h.isEnabled("invoice-collect"));
  EXPECT_EQ(h.t.snackBarText(), "$40.00 Cash payment recorded.");
}

TEST(InvoiceDetailWidgetTest, AMissingInvoiceAndAFailedLoad) {
  // The first two addresses give no usable id, and the third gives a proper one that the ledger
  // does not have. All three end in the same text.
  for (const char* location :
       {"/invoice-detail", "/invoice-detail?invoiceId=abc", "/invoice-detail?invoiceId=8"}) {
    SCOPED_TRACE(location);
    DetailHarness h;
    h.open(location);
    EXPECT_TRUE(h.shows("Invoice not found."));
    EXPECT_TRUE(h.shows("Invoice"));
  }
  DetailHarness h;
  h.books.readFailure = std::make_exception_ptr(std::runtime_error("connection refused"));
  h.openInvoice();
  EXPECT_TRUE(h.t.exists(textContaining("connection refused")));
  // Cleared before the retry, which would otherwise fail the same way. The two loads counted below
  // are the failed one and the retried one.
  h.books.readFailure = nullptr;
  h.tapKey("invoice-retry");
  EXPECT_EQ(h.row("Balance due"), "$100.00");
  EXPECT_EQ(h.books.loads, 2);
}

// ---- recording payments

// The sheet used to close on such an amount, taking what was typed with it.
TEST(InvoiceDetailWidgetTest, AnAmountThatIsNotAboveZeroIsRefusedInItsSheetAndNothingIsSaved) {
  struct Sheet {
    const char* field;
    const char* save;
    const char* why;
  };
  for (const Sheet& sheet : {Sheet{"payment-amount", "payment-save", kInvalidPaymentAmount},
                             Sheet{"write-off-amount", "write-off-confirm", kInvalidWriteOffAmount}}) {
    // Covers zero, negative, not a number and blank input, and 1e400, which is well formed but too
    // large for a double.
    for (const char* typed : {"0", "-5", "abc", "ten", "", "  ", "1e400"}) {
      SCOPED_TRACE(std::string(sheet.field) + " " + typed);
      DetailHarness h;
      h.openInvoice();
      if (std::string(sheet.field) == "payment-amount") {
        h.openPaymentSheet();
      } else {
        h.openWriteOffSheet();
      }
      // Both sheets open with the whole balance filled in, so a test that types nothing enters
      // $100.00.
      EXPECT_EQ(h.field(sheet.field), "100.00");
      h.type(sheet.field, typed);
      h.tapKey(sheet.save);
      // The reason is shown at the field itself, so it is read from the field's decoration and not
      // from the snack bar.
      EXPECT_EQ(h.t.props<EditableTextProps>(
                     descendant(byKey(ValueKey(sheet.field)), byKind("EditableText")))
                    .decoration.errorText,
                sheet.why);
      EXPECT_EQ(h.field(sheet.field), typed);
      EXPECT_TRUE(h.books.recorded.empty());
      EXPECT_TRUE(h.books.writtenOff.empty());
      // Only the opening load has happened: a refused amount neither saves nor reloads.
      EXPECT_EQ(h.books.loads, 1);
    }
  }
}

TEST(InvoiceDetailWidgetTest, ThePaymentNotesCarryTheCheckNumberOrTheReference) {
  struct Case {
    const char* what;
    const char* method;
    const char* checkNumber;  // typed while "Check" was chosen, before switching to `method`
    const char* reference;
    const char* notes;
    // No value means that the service gets no notes at all, not an empty text.
    std::optional<std::string> stored;
  } cases[] = {
      {"check with notes", "Check", " 1043 ", nullptr, " deposit ", "Check #1043 \u2014 deposit"},
      {"check without a number", "Check", "  ", nullptr, "deposit", "deposit"},
      {"ACH, nothing typed", "ACH", nullptr, "", "", std::nullopt},
      {"card reference", "Credit Card", nullptr, "AUTH-9", "", "Ref: AUTH-9"},
      {"a reference dropped by a change of method", "Other", nullptr, "TX-1", "", std::nullopt},
      {"a check number dropped by a change of method", "Cash", "55", nullptr, "paid at desk",
       "paid at desk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    h.openInvoice();
    h.openPaymentSheet();
    if (c.checkNumber) {
      h.choose("payment-method", "Check");
      h.type("payment-check-number", c.checkNumber);
    }
    if (c.reference) {
      h.choose("payment-method", "ACH");
      h.type("payment-reference", c.reference);
    }
    // Check and ACH were already chosen above in the cases that use them. For the other methods
    // this is the change that may drop the number or reference just typed.
    if (std::string(c.method) != "Check" && std::string(c.method) != "ACH")
      h.choose("payment-method", c.method);
    h.type("payment-notes", c.notes);
    h.type("payment-amount", "25");
    h.tapKey("payment-save");
    ASSERT_EQ(h.books.recorded.size(), 1u);
    EXPECT_EQ(h.books.recorded[0].method, c.method);
    EXPECT_EQ(h.books.recorded[0].notes, c.stored);
    EXPECT_EQ(h.t.snackBarText(), std::string("$25.00 ") + c.method + " payment recorded.");
  }
}

// The typed value goes to the service trimmed but not rounded, and only the message shows cents,
// $120.56. The balance stops at zero instead of turning negative (100 - 120.555), and that removes
// the payment buttons.
TEST(InvoiceDetailWidgetTest, AnOverpaymentIsStoredAsTypedAndThePaymentButtonsGo) {
  DetailHarness h;
  h.openInvoice();
  h.openPaymentSheet();
  h.type("payment-amount", " 120.555 ");
  h.tapKey("payment-save");
  ASSERT_EQ(h.books.recorded.size(), 1u);
  EXPECT_DOUBLE_EQ(h.books.recorded[0].amount, 120.555);
  EXPECT_EQ(h.t.snackBarText(), "$120.56 Cash payment recorded.");
  EXPECT_EQ(h.row("Balance due"), "$0.00");
  EXPECT_FALSE(h.showsKey("invoice-record-payment"));
  EXPECT_FALSE(h.showsKey("invoice-write-off"));
  EXPECT_FALSE(h.showsKey("invoice-collect"));
}

TEST(InvoiceDetailWidgetTest, AFailedPaymentSaysSoAndKeepsWhatWasShown) {
  DetailHarness h;
  h.books.paymentFailure =
      std::make_exception_ptr(std::runtime_error("permission denied for table payments"));
  h.openInvoice();
  h.openPaymentSheet();
  // Saves the prefilled amount, so the failure comes from the service and not from the check of
  // the field.
  h.tapKey("payment-save");
  EXPECT_EQ(h.t.snackBarText(), "Failed to record payment: permission denied for table payments");
  EXPECT_EQ(h.row("Balance due"), "$100.00");
  // The busy state has to end after a failure too, or the payment could not be tried again.
  EXPECT_TRUE(h.isEnabled("invoice-record-payment"));
}

TEST(InvoiceDetailWidgetTest, TheDateReceivedIsPickedBetweenTwentyTwentyAndTomorrow) {
  DetailHarness h;
  h.books.picked = base::DateTime::local(2025, 11, 3);
  h.openInvoice();
  h.openPaymentSheet();
  // The screen reads the clock somewhere between this moment and the later now(), so the latest
  // date allowed must lie between the two, each moved on by 24 hours.
  const base::DateTime before = base::DateTime::now();
  h.tapKey("payment-date");
  ASSERT_EQ(h.books.pickerOpened.size(), 1u);
  const DatePickerOptions& o = h.books.pickerOpened[0];
  EXPECT_EQ(o.firstDate, base::DateTime::local(2020, 1, 1));
  EXPECT_GE(o.lastDate, before.add(24h));
  EXPECT_LE(o.lastDate, base::DateTime::now().add(24h));
  EXPECT_TRUE(h.shows("Nov 3, 2025"));
  h.books.picked.reset();  // a cancelled picker keeps the choice
  h.tapKey("payment-date");
  // The second picker opens on the date chosen first, which shows that the sheet kept it.
  EXPECT_EQ(h.books.pickerOpened[1].initialDate, base::DateTime::local(2025, 11, 3));
  h.tapKey("payment-save");
  ASSERT_EQ(h.books.recorded.size(), 1u);
  EXPECT_EQ(h.books.recorded[0].received, base::DateTime::local(2025, 11, 3));
}

// ---- write-offs

TEST(InvoiceDetailWidgetTest, WriteOffsTakeTheReasonAndAreRefusedAboveTheBalance) {
  // A null amount keeps the prefilled balance, and a null description leaves that field alone. For
  // "Other", the trimmed description becomes the reason stored; when it is blank, "Other" itself
  // is stored. An amount may be typed with its dollar sign.
  struct Case {
    const char* what;
    const char* amount;
    const char* reason;
    const char* description;
    std::string message;
    std::optional<std::string> stored;
  } cases[] = {
      {"the whole balance", nullptr, "Customer Dispute", nullptr,
       "$100.00 written off (Customer Dispute).", "Customer Dispute"},
      {"other, described", "12.5", "Other", "  Storm damage  ",
       "$12.50 written off (Storm damage).", "Storm damage"},
      {"other, not described", "12.5", "Other", " ", "$12.50 written off (Other).", "Other"},
      {"more than a cent over", "100.02", "Bad Debt", nullptr,
       "Write-off failed: Invalid argument(s): ", std::nullopt},
      {"money as written", "$12.50", "Bad Debt", nullptr, "$12.50 written off (Bad Debt).",
       "Bad Debt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    h.openInvoice();
    h.openWriteOffSheet();
    EXPECT_TRUE(h.shows("Remaining balance: $100.00"));
    if (c.amount) h.type("write-off-amount", c.amount);
    // The sheet starts with Bad Debt, so only other reasons have to be chosen.
    if (std::string(c.reason) != "Bad Debt") h.choose("write-off-reason", c.reason);
    EXPECT_EQ(h.showsKey("write-off-description"), std::string(c.reason) == "Other");
    if (c.description) h.type("write-off-description", c.description);
    h.tapKey("write-off-confirm");
    // Compares only the start, because the refused case ends with the service's own sentence,
    // which is not repeated in the table.
    EXPECT_TRUE(h.t.snackBarText().starts_with(c.message)) << h.t.snackBarText();
    if (c.stored) {
      ASSERT_EQ(h.books.writtenOff.size(), 1u);
      EXPECT_EQ(h.books.writtenOff[0].first, *c.stored);
      EXPECT_TRUE(h.shows("Write-off: " + *c.stored));
    } else {
      EXPECT_TRUE(h.books.writtenOff.empty());
      EXPECT_EQ(h.row("Balance due"), "$100.00");
    }
  }
  // Cancelling leaves no trace: no write-off and no message.
  DetailHarness h;
  h.openInvoice();
  h.openWriteOffSheet();
  h.tapKey("write-off-cancel");
  EXPECT_TRUE(h.books.writtenOff.empty());
  EXPECT_EQ(h.t.snackBarText(), "");
}

TEST(InvoiceDetailWidgetTest, AFullWriteOffLeavesNothingOwed) {
  DetailHarness h;
  h.openInvoice();
  h.openWriteOffSheet();
  h.choose("write-off-reason", "Customer Dispute");
  h.tapKey("write-off-confirm");
  // The amount falls from 100 to 0 while the ledger's status stays "sent", so the write-off button
  // goes because of the balance and not because of the status.
  EXPECT_EQ(h.row("Balance due"), "$0.00");
  EXPECT_TRUE(h.shows("-$100.00"));
  EXPECT_FALSE(h.showsKey("invoice-write-off"));
}

// ---- online collection and financing

TEST(InvoiceDetailWidgetTest, TheCollectButtonShowsTheProcessingEstimate) {
  struct Case {
    double amount;
    const char* label;
  } cases[] = {{100.00, "Collect payment (Stripe ~$3.20)"},
               {24.14, "Collect payment (Stripe ~$1)"},
               {0.01, "Collect payment (Stripe ~$0.30)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DetailHarness h;
    h.books.invoice["amount"] = c.amount;
    h.openInvoice();
    EXPECT_TRUE(h.shows(c.label));
  }
  DetailHarness h;
  h.books.payAnswer = "Could not create Stripe checkout session.";
  h.openInvoice();
  EXPECT_TRUE(
      h.shows("Stripe card processing is about $3.20 (2.9% + $0.30). The rest goes to your "
              "connected Stripe account."));
  h.tapKey("invoice-collect");
  EXPECT_EQ(h.books.checkoutsOpened, 1);
  EXPECT_EQ(h.t.snackBarText(), "Could not create Stripe checkout session.");
  // A checkout that could not start changed nothing, so the invoice is not read again.
  EXPECT_EQ(h.books.loads, 1);
}

// The client decides the route. With one, the link is the portal's and the invoice's own pay
// address is not needed, which is why that case leaves it unset. Without one, the invoice's pay
// address is copied. The two routes also have different messages.
TEST(InvoiceDetailWidgetTest, APayLinkGoesThroughThePortalWhenThereIsAClient) {
  struct Case {
    const char* what;
    bool client;
    std::optional<std::string> payUrl;
    std::optional<std::string> portalFailure;
    std::string message;
    std::optional<std::string> copied;
  } cases[] = {
      {"a client", true, std::nullopt, std::nullopt, "Portal pay link copied",
       "https://app.example/portal/tok-3"},
      {"no client", false, "https://pay.example/p?token=abc", std::nullopt,
       "Customer pay link copied", "https://pay.example/p?token=abc"},
      {"no client, no address", false, "", std::nullopt, "Could not create pay link", std::nullopt},
      {"the portal refuses", true, std::nullopt, "No organization context.",
       "Pay link failed: Bad state: No organization context.", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    // Removes the column altogether, so the row has no client.
    if (!c.client) h.books.invoice.erase("client_id");
    h.books.payUrl = c.payUrl;
    h.books.portalFailure = c.portalFailure;
    h.openInvoice();
    h.tapKey("invoice-copy-pay-link");
    EXPECT_EQ(h.t.snackBarText(), c.message);
    // The cases that fail expect an empty clipboard even though earlier cases copied something, so
    // this relies on every harness starting with an empty one.
    EXPECT_EQ(Clipboard::getText().get(), c.copied);
  }
}

// Collecting needs an account id, enabled charges and finished onboarding together, and the pay
// link shows and hides with it. Financing depends only on whether a provider is set up, so it can
// show while collection does not.
TEST(InvoiceDetailWidgetTest, CollectionAndFinancingShowOnlyWhenTheyCanBeUsed) {
  struct Case {
    const char* what;
    StripeConnectStatus account;
    std::vector<FinancingProvider> providers;
    bool collect, financing;
  } cases[] = {
      {"charges without onboarding",
       {.accountId = "acct_1", .chargesEnabled = true},
       {FinancingProvider::affirm},
       false,
       true},
      {"no account id", {.chargesEnabled = true, .onboardingComplete = true}, {}, false, false},
      {"ready, no provider",
       {.accountId = "acct_1", .chargesEnabled = true, .onboardingComplete = true},
       {},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    h.books.account = c.account;
    h.books.providers = c.providers;
    h.openInvoice();
    EXPECT_EQ(h.showsKey("invoice-collect"), c.collect);
    EXPECT_EQ(h.showsKey("invoice-copy-pay-link"), c.collect);
    EXPECT_EQ(h.shows("Client financing"), c.financing);
  }
}

TEST(InvoiceDetailWidgetTest, FinancingStartsTheProvidersCheckoutForTheBalance) {
  DetailHarness h;
  // Leaves 100 - 40 = 60 owed, and the financing request below must ask for that balance and not
  // for the invoice's full amount.
  h.books.addPayment(40, "Cash", "2026-02-01T09:00:00");
  h.openInvoice();
  EXPECT_TRUE(h.shows("Finance with Wisetack"));
  EXPECT_TRUE(h.shows("Finance with Klarna"));
  h.tapKey("invoice-finance-klarna");
  EXPECT_EQ(h.books.financingAsked, std::vector<std::string>{"klarna:60.00"});
  EXPECT_EQ(
      h.t.snackBarText(),
      "Could not start Klarna checkout. Check your API credentials in Settings \u2192 Consumer "
      "Financing.");
  EXPECT_TRUE(h.books.launched.empty());
  // The earlier message has to be gone before the next tap, because the last check expects an
  // empty snack bar after a checkout that did start.
  h.dismissSnack();
  h.books.financingUrl = "https://wisetack.example/checkout/1";
  h.tapKey("invoice-finance-wisetack");
  EXPECT_EQ(h.books.launched, std::vector<std::string>{"https://wisetack.example/checkout/1"});
  EXPECT_EQ(h.t.snackBarText(), "");
}

// ---- e-mail, PDFs, the sent mark and reminders

TEST(InvoiceDetailWidgetTest, EmailingShowsWhatTheQueueDidAndReloadsWhenItWentOut) {
  DetailHarness h;
  h.openInvoice();
  h.tapKey("invoice-email");
  EXPECT_EQ(h.books.queueShown, std::vector<std::string>{"Invoice INV-1007 sent."});
  EXPECT_EQ(h.books.loads, 2);
  h.books.queueAnswer = PlanQueueResult{.sent = false, .message = "Queued for confirmation."};
  h.tapKey("invoice-email");
  EXPECT_EQ(h.books.queueShown.size(), 2u);
  EXPECT_EQ(h.books.loads, 2);
  h.books.queueAnswer.reset();
  h.tapKey("invoice-email");
  EXPECT_EQ(h.t.snackBarText(), "Bad state: Add a client email before sending invoice INV-1007.");
  EXPECT_TRUE(h.isEnabled("invoice-email"));
}

TEST(InvoiceDetailWidgetTest, ThePdfActionsShowTheirMessages) {
  struct Case {
    const char* key;
    std::optional<std::string> answer;
    std::string shown;
  } cases[] = {
      {"invoice-preview", "Invoice not found", "Invoice not found"},
      {"invoice-preview", std::nullopt, ""},
      {"invoice-download", "Save cancelled.", "Save cancelled."},
      {"invoice-download", std::nullopt, "PDF saved."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.answer.value_or("none"));
    DetailHarness h;
    // Both answers are set alike; the key tapped decides which one is used. Without a message the
    // preview stays silent, while the download reports that the file was saved.
    h.books.previewAnswer = h.books.downloadAnswer = c.answer;
    h.openInvoice();
    h.tapKey(c.key);
    EXPECT_EQ(h.t.snackBarText(), c.shown);
  }
}

TEST(InvoiceDetailWidgetTest, MarkingSentReloadsAndAReminderIsNeverPlannedInThePast) {
  {
    DetailHarness h;
    h.books.invoice["status"] = "draft";
    h.openInvoice();
    h.tapKey("invoice-mark-sent");
    EXPECT_EQ(h.books.markedSent, std::vector<std::int64_t>{kId});
    // Marking changes only the ledger, so the new status can reach this row only through another
    // load.
    EXPECT_EQ(h.row("Status"), "sent");
    EXPECT_EQ(h.t.snackBarText(), "");
  }

  struct Case {
    const char* what;
    base::Json due;
    bool atDue;
  } cases[] = {{"no due date", nullptr, false},
               {"due in the past", "2020-02-01T00:00:00", false},
               {"due later", "2099-02-01T00:00:00", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness r;
    r.books.invoice["due_date"] = c.due;
    r.openInvoice();
    // Taken before the tap, so that a reminder planned for "now" must lie between this moment and
    // the check. A due date still ahead is used exactly as stored; a missing or past one gives the
    // current time.
    const base::DateTime before = base::DateTime::now();
    r.tapKey("invoice-reminder");
    ASSERT_EQ(r.books.reminders.size(), 1u);
    if (c.atDue) {
      EXPECT_EQ(r.books.reminders[0], base::DateTime::parse(c.due.get<std::string>()));
    } else {
      EXPECT_GE(r.books.reminders[0], before);
      EXPECT_LE(r.books.reminders[0], base::DateTime::now());
    }
    EXPECT_EQ(r.t.snackBarText(), "Payment reminder scheduled");
  }
}

TEST(InvoiceDetailWidgetTest, EditOpensTheEditorAndReloadsOnReturn) {
  DetailHarness h;
  h.openInvoice();
  h.tapKey("invoice-edit");
  EXPECT_EQ(h.stack().back(), "/create-invoice?invoiceId=7");
  // Changed while the editor is on top. The detail below still holds 100, so $150.00 can appear
  // only if returning to it loads the invoice again.
  h.books.invoice["amount"] = 150.0;
  h.router->pop();
  h.settle();
  EXPECT_EQ(h.row("Balance due"), "$150.00");
}

TEST(InvoiceDetailWidgetTest, TheOpenInWindowButtonCarriesTheInvoice) {
  DetailHarness h;
  h.openInvoice();
  const auto& button = h.t.widget<OpenInWindowButton>(byType<OpenInWindowButton>());
  EXPECT_EQ(button.props.route, "/invoice-detail");
  EXPECT_EQ(button.props.title, "INV-1007");
  // The id travels as a typed parameter in extra, so the query stays empty.
  EXPECT_TRUE(button.props.query.empty());
  EXPECT_EQ(button.props.extra, (NavParams{{"invoiceId", kId}}));
}

// Pictures of a draft, a partly paid invoice with payments and a write-off, a paid one, and the two
// sheets, in both themes, painted by the engine's layout for a developer to look at
// (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST(InvoiceDetailWidgetTest, PicturesOfTheDetailAndItsSheets) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // An empty variable counts as unset. The leading :: picks the test library's namespace, because
  // app has a testing namespace of its own.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  // Lets the screen come to rest before painting, so no animation is caught halfway. Only the
  // writing of the file is checked; how the picture looks is left to the person viewing it.
  const auto picture = [&](DetailHarness& h, const std::string& name) {
    h.t.pumpAndSettle();
    EXPECT_TRUE(EngineLayout::of(h.t.binding())
                    ->tree()
                    .writePng(folder + "/invoice-detail-" + name + ".png"));
  };
  // Three kinds of line: one with a discount from its list price, one with a fractional quantity
  // and one with its own unit.
  const auto lines = [](Books& b) {
    b.addItem("Condenser fan motor", 1, 96,
              {{"list_price", 120}, {"discount_percent", 20}, {"part_id", 5}});
    b.addItem("Labor - diagnose and replace", 2.5, 85);
    b.addItem("Refrigerant R-410A (lb)", 3, 28, {{"unit", "lb"}});
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(theme);
    {
      DetailHarness h;
      // Set before the invoice is opened, so the page is laid out at this size.
      h.t.setWindowSize({900, 1200});
      lines(h.books);
      h.books.invoice.update(
          {{"status", "draft"},
           {"amount", 425.09},
           {"tax_amount", 14.59},
           {"tax_rate", 0.0625},
           {"due_date", "2026-03-05T00:00:00"},
           {"notes", "Back gate code 1234."},
           {"tax_breakdown", {{{"name", "State"}, {"rate", 0.0625}, {"amount", 14.59}}}}});
      h.themed(b);
      h.openInvoice();
      picture(h, "draft-" + theme);
    }
    {
      DetailHarness h;
      h.t.setWindowSize({900, 1400});
      lines(h.books);
      h.books.addItem("Write-off: Discount / Goodwill", 1, -20.5);
      h.books.addPayment(150, "Check", "2026-02-10T00:00:00", "Check #1043");
      h.books.addPayment(50, "Stripe", "2026-02-14T00:00:00");
      // The two tax lines add up to the tax: 21.48 + 6.87 = 28.35. The payments of 150 and 50
      // leave 232.85 of the 432.85 owed.
      h.books.invoice.update({{"status", "partial"},
                              {"amount", 432.85},
                              {"tax_amount", 28.35},
                              {"tax_rate", 0.0825},
                              {"due_date", "2026-03-05T00:00:00"},
                              {"tax_breakdown",
                               {{{"name", "State"}, {"rate", 0.0625}, {"amount", 21.48}},
                                {{"name", "County"}, {"rate", 0.02}, {"amount", 6.87}}}}});
      h.books.providers = {FinancingProvider::wisetack, FinancingProvider::affirm,
                           FinancingProvider::klarna};
      h.themed(b);
      h.openInvoice();
      picture(h, "partial-" + theme);
      h.t.setWindowSize({900, 1000});
      h.openPaymentSheet();
      h.choose("payment-method", "Check");
      h.type("payment-check-number", "1044");
      picture(h, "payment-sheet-" + theme);
      // Closes the payment sheet without saving, so the write-off sheet opens over the same unpaid
      // balance.
      h.router->pop();
      h.settle();
      h.openWriteOffSheet();
      h.choose("write-off-reason", "Other");
      h.type("write-off-description", "Storm damage to the unit");
      picture(h, "write-off-sheet-" + theme);
    }
    {
      DetailHarness h;
      h.t.setWindowSize({900, 1000});
      h.books.addItem("Annual maintenance visit", 1, 189);
      // Pays the full 189, so that the balance agrees with the paid status set below.
      h.books.addPayment(189, "Cash", "2026-01-20T00:00:00");
      h.books.invoice.update(
          {{"status", "paid"}, {"amount", 189}, {"payment_terms", "due_on_receipt"}});
      h.themed(b);
      h.openInvoice();
      picture(h, "paid-" + theme);
    }
  }
}

}  // namespace
}  // namespace app
