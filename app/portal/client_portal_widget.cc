/*
 * Loads the portal page with one request and draws its frame, its invoices and its payments. The
 * state starts _load when it is created; firstAnswer fetches and parses the parts, and _load
 * copies them into the state in one setState, which makes build run again. body then chooses
 * between spinner, refusal and tabs, and each tab hands a list of row functions to tabPage, whose
 * pull gesture calls _load again. Payments go out through _payInvoice, directly or by way of the
 * amount dialog in _payPartial.
 */
#include "app/portal/client_portal_widget.h"

#include <charconv>
#include <limits>
#include <utility>

#include "app/portal/client_portal_state.h"
#include "app/services/booking/booking_availability_service.h"
#include "app/services/portal/client_portal_service.h"
#include "app/services/portal/portal_addon_service.h"
#include "app/services/portal/portal_call.h"
#include "base/debug_log.h"
#include "app/utils/unicode_text.h"
#include "base/async.h"
#include "app/utils/web_address.h"
#include "app/widgets/brand.h"
#include "app/widgets/portal_document_actions.h"
#include "engine/core/builders.h"
#include "engine/core/binding.h"
#include "engine/widgets/badge.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/named_tabs.h"
#include "platform/intl/intl.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

using namespace ui;

namespace {

const IconData kLinkOff{0xe16f};
constexpr const char* kInvalidLink = "This portal link is invalid or has expired.";

// Accepts text only when the whole of it is one integer that fits 64 bits. "42" gives 42; "42a"
// stops the parser before the end and gives nothing, and so do a leading space, a plus sign and a
// number too large for the type.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What the page shows first, one part per read it used to make.
struct FirstAnswer {
  // The one part the page cannot do without: _load refuses when it is empty, while the other parts
  // just leave their tab empty or hidden.
  std::optional<ClientPortalBundle> bundle;  // none: the link is refused
  std::optional<PortalPayments> payments;
  std::optional<PortalIntakeSessionConfig> intake;
  std::optional<PortalBookingConfig> booking;
  std::vector<PortalAddonRequest> addons;
  std::optional<PortalPrepRequest> prep;
  PortalRoadsideCalls roadside;
  std::optional<BookingAvailability> offered;
};

// A part that cannot be read is logged and left empty, as its own read would have left it.
template <typename T>
void readPart(T& into, const base::Json& answer, const char* name,
              T (*parse)(const base::Json&)) {
  // The assignment happens after parse has returned, so a parser that throws leaves the target at
  // its default and the parts after it are still read. T is deduced from both the target and the
  // parser, so their types must match exactly.
  try {
    // A missing part reaches its parser as JSON null, the same as an answer that is not an object,
    // so each parser has to cope with null.
    into = parse(answer.is_object() ? answer.value(name, base::Json()) : base::Json());
  } catch (...) {
    base::debugConsole(std::string("ClientPortal first answer, ") + name + ": " +
                       base::describeError(std::current_exception()));
  }
}

// One request and one transaction: the token is checked once for every part. The open times
// are for the service chosen, kept only when the organization takes visit requests.
base::Future<FirstAnswer> firstAnswer(std::string token, std::optional<std::string> service) {
  // Declared outside the try block because the parsing below needs it once the request has
  // succeeded.
  base::Json answer;
  try {
    // The service goes out as JSON null when none has been chosen, so the key is present either
    // way.
    answer = co_await invokePortalFunction(
        "portal-data", {{"access_token", token},
                        {"action", "first_answer"},
                        {"service", service ? base::Json(*service) : base::Json()}});
  } catch (...) {
    base::debugConsole("ClientPortal first answer: " +
                       base::describeError(std::current_exception()));
    // The empty answer has no bundle, which _load turns into the refusal text. The exception ends
    // here, so callers need no handler of their own for a failed request.
    co_return FirstAnswer{};
  }
  FirstAnswer out;
  if (!portalAnswerOk(answer)) {
    // A refused link answers the page's refusal itself.
    co_return out;
  }
  // The names must match the keys in the answer. Each call stands alone: if "list_payments" cannot
  // be parsed, the invoices and quotes still appear. A bundle that fails here stays empty and the
  // page is refused.
  readPart(out.bundle, answer, "portal", &ClientPortalBundle::fromAnswer);
  readPart(out.payments, answer, "list_payments", &ClientPortalService::paymentsFromAnswer);
  readPart(out.intake, answer, "get_intake_config", &PortalIntakeService::configFromAnswer);
  readPart(out.booking, answer, "get_booking_config", &PortalBookingService::configFromAnswer);
  readPart(out.addons, answer, "list_addon_requests", &PortalAddonService::requestsFromAnswer);
  readPart(out.prep, answer, "get_prep_request", &PortalAddonService::prepFromAnswer);
  readPart(out.roadside, answer, "list_roadside_calls", &PortalRoadsideService::callsFromAnswer);
  // Read whether or not booking was parsed; _load decides if the times are kept.
  readPart(out.offered, answer, "availability", &BookingAvailabilityService::availabilityFromAnswer);
  co_return out;
}

}  // namespace

// The amount goes to the formatter as decimal text, so no floating-point rounding comes in on the
// way.
std::string portalMoney(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}
std::string portalMoney(double amount) {
  return portalMoney(Money::fromDouble(amount));
}
std::string portalDate(const base::DateTime& when) {
  // Only times marked UTC are shifted. A value already in local time is used as it is, since
  // converting it again could move it to another day.
  return intl::formatDate("yMMMd", when.isUtc() ? when.toLocal() : when);
}

ClientPortalWidget::ClientPortalWidget(std::string token, std::map<std::string, std::string> query,
                                       Key key)
    : StatefulWidget(std::move(key)), token(std::move(token)), query(std::move(query)) {}

std::shared_ptr<StateBase> ClientPortalWidget::createState() const {
  return std::make_shared<ClientPortalState>();
}

void ClientPortalState::initState() {
  const auto& query = widget().query;
  // Both controllers exist before the first build, so the booking tab can attach its fields to
  // them whatever the load brings.
  _bookingNotesController = TextEditingController::create("");
  _bookingTimeController = TextEditingController::create("");
  // A value that is not a whole number leaves _estimateToOpen empty, and the page opens without a
  // quote.
  if (auto estimate = query.find("estimate"); estimate != query.end())
    _estimateToOpen = wholeNumber(estimate->second);
  // Not awaited, as initState cannot wait. The page shows its spinner until the answer is in.
  _load();
  // Only the exact value "1" counts; a missing key or any other text is false.
  auto flag = [&](const char* key) {
    auto at = query.find(key);
    return at != query.end() && at->second == "1";
  };
  std::optional<std::string> message;
  // If both flags are set, "paid" wins because it is tested first.
  if (flag("paid"))
    message = "Payment submitted. This page will update when Stripe confirms it.";
  else if (flag("cancelled"))
    message = "Checkout canceled. No payment was taken.";
  if (message) {
    // The callback can outlive the page, so it holds a weak reference and checks mounted() before
    // use. A strong one would keep a closed page's state alive.
    std::weak_ptr<ClientPortalState> weak = selfAs<ClientPortalState>();
    // The snack bar is found through the context, so the message waits until the first frame has
    // put the page in place. The text is copied into the callback because message is gone by then.
    Binding::instance().addPostFrameCallback([weak, text = *message] {
      if (auto s = weak.lock(); s && s->mounted()) s->notice(text);
    });
  }
}

void ClientPortalState::dispose() {
  // Drops this state's share of each controller; a closure that still holds one keeps it alive
  // until it is done.
  _intakeControllers.clear();
  _bookingNotesController.reset();
  _bookingTimeController.reset();
}

void ClientPortalState::notice(const std::string& text) {
  // context() is used just below, so a page that has gone must leave first. Callers may therefore
  // send a notice without checking.
  if (!mounted()) return;
  // Nothing here depends on when the snack bar closes, so its future is dropped on purpose.
  base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
      SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
}

Task<> ClientPortalState::_load(bool quietly) {
  // Clearing _error lets a reload recover from an earlier refusal. The session is left alone,
  // which keeps the tabs on screen while the new data is on its way.
  setState([&] {
    _loading = !quietly;
    _error.reset();
  });
  // Copied once into the coroutine, so the value stays valid across the wait below.
  const std::string token = this->token();
  // Used before and after the wait. It calls setState, so the second use has to come after the
  // mounted() check.
  const auto refuse = [this] {
    setState([&] {
      _loading = false;
      _error = kInvalidLink;
    });
  };
  // Without a token there is nothing to ask for.
  if (token.empty()) co_return refuse();
  ++availabilityAsked_;  // a fetch still out for an older choice is now stale
  // Every part comes from the same answer, so the lists belong to one moment. The names are bound
  // by position and must follow the order of the members in FirstAnswer.
  auto [bundle, payments, intake, booking, addons, prep, roadside, offered] =
      co_await firstAnswer(token, _bookingService);
  // The page may have closed during the request; setState must not run on it then.
  if (!mounted()) co_return;
  if (!bundle) co_return refuse();
  std::optional<BookingAvailability> availability;
  // Without a booking configuration the open times stay empty, even if the answer held some.
  if (booking) availability = std::move(offered);
  // All members change in one setState, so no build sees new invoices beside old balances.
  setState([&] {
    _session = bundle->session;
    _invoices = bundle->invoices;
    _estimates = bundle->estimates;
    _pendingAgreements = bundle->pendingAgreements;
    // The three job lists are drawn from the same bundle and replaced together, so the Work tab
    // and its badge agree after a reload.
    _jobsInProgress = bundle->jobsInProgress();
    _jobsAwaitingSignOff = bundle->jobsAwaitingSignOff();
    _signedOffJobs = bundle->signedOffJobs();
    // Payments that could not be read give an empty history and a zero total instead of the
    // figures from the previous load.
    _payments = payments ? payments->payments : std::vector<PortalPaymentRow>{};
    _totalPaid = payments ? payments->totalPaid : Money();
    _intakeConfig = intake;
    _addonRequests = std::move(addons);
    _prepRequest = prep;
    _bookingConfig = booking;
    _roadsideCalls = roadside.calls;
    _roadsideEnabled = roadside.enabled;
    _availability = availability;
    // Has to follow the assignment of _availability, because the chosen slot is checked against
    // the new times and not the old ones.
    keepSlotIfOffered();
    _balances.clear();
    _balances = bundle->balances;
    _loading = false;
  });
  if (_estimateToOpen) {
    const std::int64_t wanted = *_estimateToOpen;
    // Cleared before the search, so an id that is not in the list is dropped too and not tried
    // again on each reload.
    _estimateToOpen.reset();
    for (const auto& estimate : _estimates) {
      // The field is optional, and an empty one is unequal to any number, so an estimate without
      // an id is skipped.
      if (estimate.getField<std::int64_t>("id") != wanted) continue;
      std::weak_ptr<ClientPortalState> weak = selfAs<ClientPortalState>();
      // Opening waits for the frame that shows the loaded page. The estimate is captured by value
      // because another load could replace _estimates before the callback runs.
      Binding::instance().addPostFrameCallback([weak, estimate] {
        if (auto s = weak.lock(); s && s->mounted()) s->_openEstimateDetail(estimate);
      });
      break;
    }
  }
  // Comes after setState because the intake fields are matched against the configuration just
  // stored.
  _syncIntakeControllers();
}

// ---- shell ----------------------------------------------------------------------------------

Widget ClientPortalState::build(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  std::string title = "Client Portal";
  // A missing or empty organization name keeps the general title, so the bar is not left blank.
  if (_session && _session->organizationName && !_session->organizationName->empty())
    title = *_session->organizationName;
  std::vector<Widget> column;
  column.push_back(Expanded({.child = body(context, theme)}));
  // Until a session is loaded it is not known whether the organization hides this line, so it
  // stays out.
  if (_session && !_session->portalWhiteLabel)
    column.push_back(Padding(
        {.padding = EdgeInsets::symmetric(0, 8),
         .child = Center(Text("Powered by Baltrune",
                              {.key = ValueKey("portal-footer"),
                               .style = theme.bodySmall().merge({.color = theme.secondaryText()}),
                               .textAlign = TextAlign::center}))}));
  return Scaffold(
      {.appBar = BaltruneAppBar({.title = title}),
       .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                       .children = std::move(column)})});
}

Widget ClientPortalState::body(BuildContext&, const WexloomTheme& theme) {
  const bool hasSession = _session.has_value();
  // Stays empty when there is nothing to put in place of the tabs; the tests below rely on an
  // empty Widget being false.
  Widget content;
  if (_loading) {
    content = Center(CircularProgressIndicator({.key = ValueKey("portal-loading")}));
  } else if (_error) {
    content = Center(Padding(
        {.padding = EdgeInsets::all(24),
         .child = Column({.key = ValueKey("portal-error"),
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 12,
                          .children = {Icon(kLinkOff, {.size = 56, .color = theme.secondaryText()}),
                                       Text(*_error, {.style = theme.bodyLarge(),
                                                      .textAlign = TextAlign::center})}})}));
  }
  // Before the first successful load the spinner or refusal fills the whole page. Later the tabs
  // stay and the same widget is shown inside each of them, so a reload does not take the tab strip
  // away.
  if (!hasSession) return content ? content : SizedBoxShrink();

  std::vector<NamedTab> tabs;
  // A tab's page is built only while it shows: the others cost nothing on a reload.
  using Build = Widget (ClientPortalState::*)(const WexloomTheme&);
  // Takes a pointer to the tab's build method and defers the call to a Builder. The theme is
  // looked up from the Builder's own context at that time, so no reference to the outer theme is
  // kept.
  auto page = [&](Build build) -> Widget {
    if (content) return content;
    return Builder({.builder = [this, build](BuildContext& c) {
      return (this->*build)(WexloomTheme::of(c));
    }});
  };
  tabs.push_back({.name = "invoices", .tab = {.text = "Invoices"},
                  .page = page(&ClientPortalState::_buildInvoicesTab)});
  tabs.push_back({.name = "payments", .tab = {.text = "Payments"},
                  .page = page(&ClientPortalState::_buildPaymentsTab)});
  tabs.push_back({.name = "quotes", .tab = {.text = "Quotes"},
                  .page = page(&ClientPortalState::_buildEstimatesTab)});
  Widget workLabel = Text("Work");
  // With no job waiting the label is plain text. With three, it becomes a row of "Work" and a
  // badge reading 3.
  if (!_jobsAwaitingSignOff.empty())
    workLabel = Row({.mainAxisSize = MainAxisSize::min,
                     .spacing = 6,
                     .children = {Text("Work"),
                                  Badge({.key = ValueKey("portal-work-badge"),
                                         .label = Text(std::to_string(_jobsAwaitingSignOff.size())),
                                         .backgroundColor = theme.error()})}});
  tabs.push_back({.name = "work", .tab = {.child = workLabel},
                  .page = page(&ClientPortalState::_buildWorkTab)});
  if (intakeTabShown())
    tabs.push_back({.name = "info", .tab = {.text = "Your Info"},
                    .page = page(&ClientPortalState::_buildIntakeTab)});
  if (_bookingConfig)
    tabs.push_back({.name = "visit", .tab = {.text = "Request visit"},
                    .page = page(&ClientPortalState::_buildBookingTab)});
  // Either condition is enough: a client with earlier calls can still see them after the service
  // is switched off.
  if (_roadsideEnabled || !_roadsideCalls.empty()) {
    const std::size_t open = openRoadsideCalls();
    // Two open calls give "Roadside (2)", none gives the plain label. The tab's name does not
    // change with the count, so the tab keeps its identity.
    tabs.push_back({.name = "roadside",
                    .tab = {.text = open ? "Roadside (" + std::to_string(open) + ")"
                                         : std::string("Roadside")},
                    .page = page(&ClientPortalState::_buildRoadsideTab)});
  }
  return NamedTabs({.tabs = std::move(tabs),
                    .labelColor = theme.primaryText(),
                    .indicatorColor = theme.primary(),
                    .stripColor = theme.secondaryBackground()});
}

Widget ClientPortalState::tabPage(const std::string& name, std::vector<Widget> children,
                                  bool centred) {
  if (centred) {
    // Still a list, so a pull (or F5) reloads a short page too.
    std::vector<Widget> wrapped = {SizedBox({.height = 120}),
                                   Column({.crossAxisAlignment = CrossAxisAlignment::center,
                                           .children = std::move(children)})};
    children = std::move(wrapped);
  }
  std::vector<PortalRow> rows;
  rows.reserve(children.size());
  // Each row keeps its own copy of the widget, because the list may build the same row again after
  // it has scrolled away.
  for (auto& child : children) rows.push_back([child](BuildContext&) { return child; });
  return tabPage(name, std::move(rows));
}

Widget ClientPortalState::tabPage(const std::string& name, std::vector<PortalRow> rows) {
  std::weak_ptr<ClientPortalState> weak = selfAs<ClientPortalState>();
  // The item builder shares this one vector, so copying the function object does not copy hundreds
  // of rows.
  auto shared = std::make_shared<std::vector<PortalRow>>(std::move(rows));
  // Rows are built as they scroll into view: a client with hundreds of invoices or jobs opens as
  // fast as one with a few.
  Widget list = ListViewBuilder(
      {.padding = EdgeInsets::all(16),
       .itemCount = static_cast<int>(shared->size()),
       .itemBuilder = [shared](BuildContext& c, int i) {
         return (*shared)[static_cast<std::size_t>(i)](c);
       },
       .itemExtent = 120});
  return RefreshIndicator({.key = ValueKey("portal-tab-" + name),
                           .onRefresh = [weak]() -> base::Future<void> {
                             // The gesture can fire as the page closes. If the state is gone, a
                             // finished future is returned so the indicator has something to
                             // complete on; otherwise it waits for the whole load.
                             if (auto s = weak.lock(); s && s->mounted())
                               return s->_load().future();
                             return base::readyFuture();
                           },
                           .child = std::move(list)});
}

// ---- invoices -------------------------------------------------------------------------------

std::string ClientPortalState::_clientDisplayName(const ClientsRow& client) {
  // A company name wins over a personal one. A missing field is treated like an empty one.
  const std::string company = client.getField<std::string>("company_name").value_or("");
  if (!company.empty()) return company;
  // Trimming removes the joining space when one half is missing: an empty first name and "Lee"
  // give "Lee". With both missing nothing is left, and the fallback "Client" is used.
  const std::string name = trimText(client.getField<std::string>("first_name").value_or("") + " " +
                                    client.getField<std::string>("last_name").value_or(""));
  return name.empty() ? std::string("Client") : name;
}

Widget ClientPortalState::_buildInvoicesTab(const WexloomTheme& theme) {
  std::vector<Widget> welcome = {
      Text("Welcome, " + _clientDisplayName(_session->client), {.style = theme.titleLarge()}),
      Text("View your invoices and payment status below.",
           {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})})};
  // Without a payment link there is no button, though the cards below can still be paid one by
  // one.
  if (_session->paymentLinkUrl && !_session->paymentLinkUrl->empty())
    welcome.push_back(SizedBox(
        {.width = kPortalFullWidth,
         .child = FilledButton({.key = ValueKey("portal-pay-online"),
                                .onPressed = [this] { _openPaymentLink(); },
                                .child = Row({.mainAxisSize = MainAxisSize::min,
                                              .spacing = 8,
                                              .children = {Icon(Icons::payment, {.size = 18}),
                                                           Text("Pay Online")}})})}));
  std::vector<PortalRow> rows = fixedRows(
      {Card({.child = Padding({.padding = EdgeInsets::all(16),
                               .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                .spacing = 8,
                                                .children = std::move(welcome)})})}),
       SizedBox({.height = 16}), Text("Your Invoices", {.style = theme.titleMedium()}),
       SizedBox({.height = 8})});
  // The note stands in for the invoice rows, so an empty list does not look like a page that
  // failed to load.
  if (_invoices.empty())
    rows.push_back(fixedRow(Text("No invoices yet.", {.style = theme.bodyMedium()})));
  // Rows read the state's list when built; a reload rebuilds the list with its new length.
  for (std::size_t i = 0; i < _invoices.size(); ++i)
    rows.push_back([this, i](BuildContext& c) {
      // The row holds an index and not the invoice, as a reload replaces the vector. The bounds
      // check covers a row that is built after the list has become shorter.
      return i < _invoices.size() ? invoiceCard(WexloomTheme::of(c), _invoices[i]) : SizedBoxShrink();
    });
  return tabPage("invoices", std::move(rows));
}

Widget ClientPortalState::invoiceCard(const WexloomTheme& theme, const InvoicesRow& invoice) {
  const std::int64_t id = invoice.getField<std::int64_t>("id").value_or(0);
  const Money amount = Money::fromDouble(invoice.getField<double>("amount").value_or(0));
  // The balance comes from the loaded map. Without an entry the invoice is treated as wholly
  // unpaid, so a missing balance does not hide the pay button.
  auto entry = _balances.find(id);
  const Money balance = entry != _balances.end() ? entry->second : amount;
  // A remainder of one cent or less counts as settled: 0.01 is paid, 0.02 is not. The balance
  // decides this, not the status text, and the choice between pay buttons and receipt follows from
  // it.
  const bool paid = balance <= *Money::parse("0.01");
  const std::string status = invoice.getField<std::string>("status").value_or("draft");
  // The stored status alone does not make a card red; an invoice still marked overdue with nothing
  // left to pay is drawn normally.
  const bool overdue = !paid && status == "overdue";
  // An empty optional is unequal to any id, so no card is busy while no payment is being opened.
  const bool paying = _payingInvoiceId == id;
  const auto due = invoice.getField<base::DateTime>("due_date");
  const std::string key = std::to_string(id);

  std::vector<Widget> right = {Text(portalMoney(amount), {.style = theme.titleMedium()})};
  if (!paid)
    right.push_back(Text("Due " + portalMoney(balance),
                         {.style = theme.bodySmall().merge(
                              {.color = overdue ? theme.error() : theme.secondaryText()})}));
  std::vector<Widget> rows = {Row(
      {.crossAxisAlignment = CrossAxisAlignment::start,
       .children = {
           Expanded({.child = Column(
                         {.crossAxisAlignment = CrossAxisAlignment::start,
                          .spacing = 4,
                          .children = {Text(invoice.getField<std::string>("invoice_number").value_or(""),
                                            {.style = theme.titleMedium()}),
                                       Text("Due: " + (due ? portalDate(*due) : std::string("\u2014")) +
                                                " \u00b7 " + status,
                                            {.style = theme.bodySmall().merge(
                                                 {.color = theme.secondaryText()})})}})}),
           Column({.crossAxisAlignment = CrossAxisAlignment::end,
                   .spacing = 4,
                   .children = std::move(right)})}})};
  // Both buttons get an empty function while this invoice is busy, which disables them and stops a
  // second tap from opening another checkout.
  if (!paid) {
    rows.push_back(SizedBox(
        {.width = kPortalFullWidth,
         .child = FilledButton({.key = ValueKey("portal-pay-" + key),
                                .onPressed = paying ? std::function<void()>()
                                                    : [this, id] { _payInvoice(id); },
                                .child = Text(paying ? std::string("Opening checkout\u2026")
                                                     : "Pay $" + balance.toString(2))})}));
    // The dialog accepts nothing under $1, so at exactly 1.00 the full-balance button already
    // covers the only possible amount.
    if (balance > Money::fromInt(1))
      rows.push_back(Center(TextButton(
          {.key = ValueKey("portal-pay-part-" + key),
           .onPressed = paying ? std::function<void()>()
                               : [this, id, balance] { _payPartial(id, balance); },
           .child = Text("Pay a different amount")})));
  }
  // The same paid flag picks receipt or invoice, so the document offered agrees with the buttons
  // above.
  rows.push_back(PortalDocumentActions({.accessToken = token(),
                                        .documentType = paid ? PortalDocumentType::receipt
                                                             : PortalDocumentType::invoice,
                                        .documentId = id,
                                        .showReceipt = paid,
                                        .receiptInvoiceId = paid ? std::optional(id) : std::nullopt}));
  // An overdue card is tinted over the card's own colour, so the tint stays faint in both themes.
  return Card({.key = ValueKey("portal-invoice-" + key),
               .child = Container(
                   {.padding = EdgeInsets::all(16),
                    .decoration = BoxDecoration{.color = overdue ? theme.error().withOpacity(0.07)
                                                                 : Colors::transparent,
                                                .borderRadius = BorderRadius::circular(12)},
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .spacing = 8,
                                     .children = std::move(rows)})})});
}

Task<> ClientPortalState::_payInvoice(std::int64_t invoiceId, std::optional<Money> amount) {
  // Set before the request so the card redraws as busy at once.
  setState([&] { _payingInvoiceId = invoiceId; });
  auto error =
      co_await ClientPortalService::instance().payInvoiceFromPortal(token(), invoiceId, amount);
  if (!mounted()) co_return;
  setState([&] {
    // Only this invoice's card is disabled, so another payment may begin during the wait. If 7 was
    // started and then 9, the answer for 7 finds 9 in the marker and leaves it alone.
    if (_payingInvoiceId == invoiceId) _payingInvoiceId.reset();
  });
  // Shown after the busy mark is gone, so the customer can try again while reading the message. An
  // empty result means there was no error to report.
  if (error) notice(*error);
}

Task<> ClientPortalState::_payPartial(std::int64_t invoiceId, Money balance) {
  auto controller = TextEditingController::create("");
  // Shared between rebuilds of the dialog: set runs the builder again, and a message held inside
  // the builder would be lost.
  auto error = std::make_shared<std::optional<std::string>>();
  auto chosen = co_await showDialog<std::string>(
      context(), {.builder = [controller, error, balance](BuildContext&) {
        return StatefulBuilder({.builder = [controller, error, balance](BuildContext& c,
                                                                          const StateSetter& set) {
          BuildContext* ctx = &c;
          auto go = [ctx, controller, error, balance, set] {
            // Text that is not an amount and anything under $1 get the same message. The upper
            // limit leaves half a cent of slack over the balance: with 50.00 owing, 50.00 passes
            // and 50.02 is refused. A refused amount keeps the dialog open with what was typed.
            const auto typed = Money::parse(trimText(controller->text()));
            if (!typed || *typed < Money::fromInt(1)) {
              set([&] { *error = "Enter at least $1.00"; });
            } else if (*typed > balance + *Money::parse("0.005")) {
              set([&] { *error = "That is more than the balance"; });
            } else {
              // The dialog's result type is a string, so the amount travels as text and is parsed
              // again after the dialog closes.
              Navigator::pop(*ctx, typed->toString());
            }
          };
          return AlertDialog(
              {.title = Text("Pay part of this invoice"),
               .content = Column(
                   {.crossAxisAlignment = CrossAxisAlignment::start,
                    .mainAxisSize = MainAxisSize::min,
                    .spacing = 12,
                    .children = {Text("Balance owing: $" + balance.toString(2)),
                                 TextField({.key = ValueKey("portal-part-amount"),
                                            .controller = controller,
                                            .decoration = {.labelText = "Amount to pay now",
                                                           .errorText = *error,
                                                           .prefixText = "$"},
                                            .autofocus = true})}}),
               .actions = {TextButton({.key = ValueKey("portal-part-cancel"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("portal-part-continue"),
                                         .onPressed = go,
                                         .child = Text("Continue")})}});
        }});
      }});
  // Gives up this coroutine's share of the controller; the dialog's closures hold their own.
  controller.reset();
  // Cancel closes the dialog without a value, and the page may have closed behind it. In both
  // cases no payment starts.
  if (!chosen || !mounted()) co_return;
  if (auto amount = Money::parse(*chosen)) co_await _payInvoice(invoiceId, *amount);
}

Task<> ClientPortalState::_openPaymentLink() {
  // With no session or no link this is empty text, which is put through the same check as a real
  // link.
  const std::string link = _session ? _session->paymentLinkUrl.value_or("") : "";
  // Only a web page: any other kind of link could start a program or run a script.
  if (!isWebAddress(link)) co_return;
  try {
    co_await plugins::launchUrl(link);
  } catch (...) {
    // Nothing to tell the customer: the browser is theirs to open.
  }
}

// ---- payments -------------------------------------------------------------------------------

Widget ClientPortalState::_buildPaymentsTab(const WexloomTheme& theme) {
  std::vector<Widget> children = {
      Card({.child = Padding(
                {.padding = EdgeInsets::all(16),
                 .child = Row({.children = {Expanded({.child = Text("Total paid",
                                                                    {.style = theme.titleMedium()})}),
                                            Text(portalMoney(_totalPaid),
                                                 {.style = theme.titleLarge()})}})})}),
      SizedBox({.height = 16}),
      Text("Payment history", {.style = theme.titleMedium()}),
      SizedBox({.height = 8})};
  // Heading rows go first and the payments are added after them, so the fixed part is built once
  // while each payment card waits for its turn.
  std::vector<PortalRow> rows = fixedRows(std::move(children));
  if (_payments.empty())
    rows.push_back(fixedRow(Text("No payments recorded yet.", {.style = theme.bodyMedium()})));
  for (std::size_t i = 0; i < _payments.size(); ++i)
    rows.push_back([this, i](BuildContext& c) {
      // Looks the payment up by index at build time, with the same guard against a shortened list
      // as the invoice rows.
      return i < _payments.size() ? paymentCard(WexloomTheme::of(c), _payments[i]) : SizedBoxShrink();
    });
  return tabPage("payments", std::move(rows));
}

Widget ClientPortalState::paymentCard(const WexloomTheme& theme, const PortalPaymentRow& payment) {
  // An invoice number is preferred; without one the numeric id is shown after a "#", so the two
  // forms can be told apart.
  const std::string title = payment.invoiceNumber
                                ? "Invoice " + *payment.invoiceNumber
                                : "Invoice #" + std::to_string(payment.invoiceId);
  // The recorded payment date is used first and the creation time is the fallback. With neither,
  // the line shows a dash.
  const auto when = payment.paymentDate ? payment.paymentDate : payment.createdAt;
  std::string line = when ? portalDate(*when) : std::string("\u2014");
  if (payment.method && !payment.method->empty()) line += " \u00b7 " + *payment.method;
  return Card({.child = ListTile({.leading = Icon(Icons::check_circle, {.color = theme.success()}),
                                  .title = Text(title),
                                  .subtitle = Text(line),
                                  .trailing = Text(portalMoney(payment.amount),
                                                   {.style = theme.titleMedium()})})});
}

std::vector<PortalRow> fixedRows(std::vector<Widget> widgets) {
  std::vector<PortalRow> rows;
  rows.reserve(widgets.size());
  // Each widget is moved out of the vector, which is this function's own copy, so the caller's
  // widgets are not disturbed.
  for (auto& w : widgets) rows.push_back(fixedRow(std::move(w)));
  return rows;
}

PortalRow fixedRow(Widget widget) {
  // The closure owns the widget and returns a copy on each call, so one row can be built many
  // times.
  return [widget = std::move(widget)](BuildContext&) { return widget; };
}

}  // namespace app
