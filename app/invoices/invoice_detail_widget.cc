/*
 * Shows one invoice with its tax, line items, payments and balance, and offers the actions that
 * its state and the user's rights allow. The state takes a set of service callables when it
 * starts, reads everything in one joined load, and builds the page from the fields that load
 * fills. Buttons lead to coroutine handlers that call a service and, where the invoice may have
 * changed, run the load again, so the figures come from stored data and are not adjusted in place.
 * A busy flag, raised around most requests, takes the handlers off the buttons tied to it.
 */
#include "app/invoices/invoice_detail_widget.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/config/pricing_config.h"
#include "app/invoices/invoice_detail_look.h"
#include "app/invoices/invoice_detail_services.h"
#include "app/invoices/invoice_payment_sheets.h"
#include "app/models/payment_instructions.h"
#include "app/services/documents/document_navigation.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/tax/tax_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/line_item_units.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "app/widgets/document_editor.h"
#include "app/workspace/open_in_window_button.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "engine/core/clipboard.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kMoneyIcon{0xe57d};
const IconData kCardIcon{0xe870};
const IconData kLinkIcon{0xe157};
const Color kStripePurple{0xff635bff};
constexpr double kLabelWidth = 130;
constexpr double kMaxWidth = 760;

std::string currency(double amount) {
  return intl::formatCurrency(amount, "USD");
}
// Money is formatted from its own decimal text, so the figure does not pass through a double on
// the way.
std::string currency(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

// Wraps the colour in the optional that the button style callbacks return; they ignore the widget
// state, so it is the same when hovered or pressed.
std::optional<Color> always(Color c) {
  return c;
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye finds it. White gives 1 and black gives 0.
double luminance(Color c) {
  const auto channel = [](int v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// A provider's colour where it can be read on the page, else the page's text colour: a pale
// brand is lost on the light theme, a dark one on the dark theme.
Color readableOn(Color brand, Color background, Color text) {
  // The contrast ratio runs from 1 for equal luminance to 21 for black on white; the 0.05 also
  // keeps the divisor above zero. On white, a brand of luminance 0.8 gives 1.05 / 0.85, about 1.2,
  // and yields to the text colour, while one of 0.3 gives 1.05 / 0.35 = 3 and is kept.
  const double a = luminance(brand), b = luminance(background);
  const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
  return ratio >= 2.5 ? brand : text;
}

// A label in its fixed column and the value beside it.
class _DetailRow : public StatelessWidget {
 public:
  // The base class is initialised before the members, so the key reads the label before the label
  // is moved away.
  _DetailRow(std::string label, std::string value, bool emphasis)
      : StatelessWidget(ValueKey("invoice-row-" + label)),
        label(std::move(label)),
        value(std::move(value)),
        emphasis(emphasis) {}
  Widget build(BuildContext& context) const override {
    const auto& theme = WexloomTheme::of(context);
    TextStyle labelStyle = theme.labelMedium();
    TextStyle valueStyle = theme.bodyLarge();
    if (emphasis) {
      labelStyle = labelStyle.merge({.fontWeight = 700});
      valueStyle = valueStyle.merge({.color = theme.primary(), .fontWeight = 700});
    }
    return Padding(
        {.padding = EdgeInsets::symmetric(0, 6),
         // On one baseline: the label's smaller type would otherwise sit above its value's line.
         .child = Row({.crossAxisAlignment = CrossAxisAlignment::baseline,
                       .children = {SizedBox({.width = kLabelWidth,
                                              .child = Text(label, {.style = labelStyle})}),
                                    Expanded({.child = Text(value, {.style = valueStyle})})}})});
  }
  std::string label, value;
  bool emphasis;
};

Widget detailRow(std::string label, std::string value, bool emphasis = false) {
  return std::make_shared<_DetailRow>(std::move(label), std::move(value), emphasis);
}

std::string dateText(const base::DateTime& when) {
  return intl::formatDate("yMMMd", when);
}

// Four pages come out of this state: load failure, spinner, "not found" and the invoice itself.
// Which one shows depends on loadError_, loading_ and invoice_, tested in that order.
class InvoiceDetailState : public State<InvoiceDetailWidget> {
 public:
  void initState() override {
    // Taken before the load, which already calls through it, and kept for the life of the state.
    services_ = InvoiceDetailServices::current();
    // Not awaited: build shows the spinner until the load clears loading_ or sets loadError_.
    _load();
  }

  Widget build(BuildContext& context) override {
    // The error has to be tested before loading_. A failed first load leaves loading_ true, so
    // with the tests swapped the spinner would stay and the retry button would never appear.
    if (loadError_) {
      return page(
          context, "Invoice",
          BaltruneLoadFailure(
              "Could not load this invoice.", *loadError_, [this] { _retry(); }, "invoice-retry"));
    }
    // Seen on the first load and after a retry. Reloads that follow an action leave loading_
    // false, so the old page stays up while they run.
    if (loading_) {
      return Scaffold(
          {.body = Center(CircularProgressIndicator({.key = ValueKey("invoice-loading")}))});
    }
    // The reads succeeded but there is no such row. Past this point invoice_ holds a value, which
    // body() relies on.
    if (!invoice_) {
      return page(context, "Invoice",
                  Center(Text("Invoice not found.", {.key = ValueKey("invoice-missing")})));
    }
    std::vector<Widget> actions;
    if (canEdit()) {
      actions.push_back(IconButton({.key = ValueKey("invoice-edit"),
                                    .onPressed = [this] { _edit(); },
                                    .tooltip = "Edit invoice",
                                    .child = Icon(Icons::edit)}));
    }
    actions.push_back(std::make_shared<OpenInWindowButton>(
        OpenInWindowButtonProps{.key = ValueKey("invoice-open-in-window"),
                                .route = "/invoice-detail",
                                .title = number(),
                                .extra = {{"invoiceId", id()}}}));
    return page(context, number(), body(context), std::move(actions));
  }

 private:
  std::int64_t id() const { return widget().invoiceId; }
  std::string number() const { return invoice_ ? invoice_->invoiceNumber().value_or("") : ""; }
  // An empty callable counts as permission, since calling an empty std::function would throw. The
  // app's own set asks the role service, and does so again on each build.
  bool canEdit() const { return !services_.canEditInvoices || services_.canEditInvoices(); }
  // Strictly above zero, so a settled or overpaid invoice is not owed.
  bool owed() const { return balance_ > Money(); }
  // Goes by the status alone, not the balance: an invoice with nothing left to pay is still open
  // until its status is exactly "paid", and one with no status is open too.
  bool open() const { return invoice_ && invoice_->status() != std::optional<std::string>("paid"); }
  // No account read yet counts as not ready.
  bool accountReady() const { return account_ && account_->isReady(); }
  void snack(const std::string& text) { showEditorSnack(context(), text); }
  // Goes through setState because the buttons get or lose their handlers during a build.
  void setBusy(bool busy) {
    setState([&] { busy_ = busy; });
  }

  Widget page(BuildContext& context, std::string title, Widget body,
              std::vector<Widget> actions = {}) {
    BuildContext* ctx = &context;
    return Scaffold(
        {.appBar = BaltruneAppBar({.title = std::move(title),
                                   .actions = std::move(actions),
                                   .leading = IconButton({.key = ValueKey("invoice-back"),
                                                          .onPressed = [ctx] { leaveEditor(*ctx); },
                                                          .child = Icon(Icons::arrow_back)})}),
         .body = std::move(body)});
  }

  // ---- loading

  Task<> _load() {
    // One failing read fails the whole load. No field is touched until all five have answered, so
    // the page never mixes new payments with an old invoice.
    try {
      const std::int64_t invoiceId = id();
      // None of the reads needs another's answer: they go out together, one round between them.
      auto read = co_await base::whenAll(
          services_.getInvoice(invoiceId), services_.getItems(invoiceId),
          services_.getPayments(invoiceId), services_.paymentAccount(),
          services_.financingProviders());
      // The order inside matters: payments_ must be filled before it is summed, and invoice_
      // before the balance is taken from it. Doing it in one setState lets the next build see rows
      // and totals that belong together.
      setState([&] {
        invoice_ = std::move(std::get<0>(read));
        items_ = std::move(std::get<1>(read));
        payments_ = std::move(std::get<2>(read));
        const auto sums = InvoiceService::sumPayments(payments_);
        totalPaid_ = sums.paid;
        // Receives the optional itself, so an invoice that was not found passes through here as
        // well.
        balance_ = InvoiceService::balanceOf(invoice_, sums);
        account_ = std::move(std::get<3>(read));
        providers_ = std::move(std::get<4>(read));
        loadError_.reset();
        loading_ = false;
      });
    } catch (...) {
      base::debugConsole("InvoiceDetailWidget._load: " +
                         base::describeError(std::current_exception()));
      // The text is made while the exception is still being handled; the state then keeps a plain
      // string and not the exception.
      const std::string text = failureText(std::current_exception());
      setState([&] { loadError_ = text; });
    }
  }

  void _retry() {
    // Both flags change together: clearing the error alone would be enough to show the spinner
    // after a failed first load, but not after a failed reload, where loading_ is already false.
    setState([&] {
      loadError_.reset();
      loading_ = true;
    });
    _load();
  }

  // ---- body

  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Dereferenced without a test, so call body() only after build has ruled out a missing
    // invoice.
    const InvoicesRow& invoice = *invoice_;
    std::vector<Widget> children;
    const auto status = invoice.status();
    // A null and an empty status both read as "draft".
    children.push_back(detailRow("Status", status && !status->empty() ? *status : "draft"));
    const double amount = invoice.amount().value_or(0);
    // With tax above zero the amount is split into subtotal, tax rows and an emphasised total.
    // With none or zero a single "Amount" row says it all.
    if (const auto tax = invoice.taxAmount(); tax && *tax > 0) {
      children.push_back(detailRow("Subtotal", currency(invoice.subtotal())));
      for (Widget& row : taxRows(invoice)) children.push_back(std::move(row));
      children.push_back(detailRow("Total", currency(amount), true));
    } else {
      children.push_back(detailRow("Amount", currency(amount)));
    }
    children.push_back(detailRow("Paid", currency(totalPaid_)));
    // Stands out while something is owed and drops back to a plain row at zero or below.
    children.push_back(detailRow("Balance due", currency(balance_), owed()));
    if (const auto terms = invoice.paymentTerms())
      children.push_back(detailRow("Terms", termsLabel(*terms)));
    if (const auto due = invoice.dueDate())
      children.push_back(detailRow("Due Date", dateText(*due)));
    if (const auto notes = invoice.notes(); notes && !notes->empty()) {
      children.push_back(detailRow("Notes", *notes));
    }
    if (!items_.empty()) {
      children.push_back(heading(theme, "Line Items"));
      for (const auto& item : items_) children.push_back(itemRow(theme, item));
    }
    children.push_back(heading(theme, "Payments"));
    if (payments_.empty()) {
      children.push_back(Padding(
          {.padding = EdgeInsets::symmetric(0, 8),
           .child = Text("No payments recorded.",
                         {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})})}));
    }
    for (const auto& payment : payments_) children.push_back(paymentRow(theme, payment));
    children.push_back(SizedBox({.height = 16}));
    for (Widget& action : actionArea(context)) children.push_back(std::move(action));
    return SingleChildScrollView({
        .key = ValueKey("invoice-details"),
        .padding = EdgeInsets::fromLTRB(16, 16, 16, 24 + MediaQuery::of(context).padding.bottom),
        .child = Center(
            ConstrainedBox({.constraints = BoxConstraints{.maxWidth = kMaxWidth},
                            .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(children)})})),
    });
  }

  Widget heading(const WexloomTheme& theme, const std::string& text) {
    return Padding({.padding = EdgeInsets::fromLTRB(0, 18, 0, 4),
                    .child = Text(text, {.style = theme.titleMedium()})});
  }

  // Two or more breakdown lines get a row each and a closing "Tax total"; otherwise one row shows
  // the invoice's own rate. Lines of 60.00 and 20.00 thus make three rows, and a lone line of
  // 80.00 makes one.
  std::vector<Widget> taxRows(const InvoicesRow& invoice) {
    std::vector<Widget> rows;
    std::vector<TaxBreakdownLine> lines;
    try {
      // An absent column is passed on as an empty Json. If parsing throws, the assignment does not
      // happen and lines stays empty, which leads to the single row below.
      lines = TaxService::breakdownFromJson(
          invoice.getField<base::Json>("tax_breakdown").value_or(base::Json()));
    } catch (const std::exception& e) {
      // A malformed breakdown is shown as the single rate.
      base::debugConsole(std::string("InvoiceDetailWidget.taxRows: ") + e.what());
    }
    // The total is the amount stored on the invoice, not a sum of the lines.
    const double taxAmount = invoice.taxAmount().value_or(0);
    if (lines.size() >= 2) {
      for (const auto& line : lines) {
        rows.push_back(detailRow(line.name + " (" + TaxService::rateLabel(line.rate) + ")",
                                 currency(line.amount)));
      }
      rows.push_back(detailRow("Tax total", currency(taxAmount)));
    } else {
      rows.push_back(detailRow(
          "Tax (" + TaxService::rateLabel(Money::fromDouble(invoice.taxRate().value_or(0))) + ")",
          currency(taxAmount)));
    }
    return rows;
  }

  Widget itemRow(const WexloomTheme& theme, const InvoiceItemsRow& item) {
    const std::string description = item.description();
    // The unit is worked out from the description, the part and the stored unit, and decides how
    // the quantity is written.
    const auto unit = LineItemUnits::infer(description, item.partId(), {.unit = item.unit()});
    std::string subtitle = LineItemUnits::formatQuantity(unit, Money::fromDouble(item.quantity())) +
                           " \u00d7 " + currency(item.unitPrice());
    const auto list = item.listPrice();
    const auto discount = item.discountPercent();
    // The price note needs a list price, a discount and a unit price really below list. List 100,
    // price 85 and discount 15 add a note of 100 as list price and "15% off"; the percentage is
    // the stored one, not worked out from the two prices.
    if (list && discount && item.unitPrice() < *list) {
      subtitle +=
          " (list " + currency(*list) + ", " + Money::fromDouble(*discount).toString(0) + "% off)";
    }
    // A write-off can show up as a line item here or as a payment in paymentRow, and both use the
    // same orange.
    const bool writeOff = InvoiceService::isWriteOffLineItem(item);
    TextStyle titleStyle = theme.bodyLarge();
    TextStyle valueStyle = theme.bodyMedium();
    if (writeOff) {
      titleStyle = titleStyle.merge({.color = kWriteOffOrange});
      valueStyle = valueStyle.merge({.color = kWriteOffOrange, .fontWeight = 700});
    }
    // The amount on the right is worked out here from quantity and unit price: 3 at 12.50 shows
    // 37.50.
    return ListTile({
        .key = ValueKey("invoice-item-" + std::to_string(item.id())),
        .title = Text(description, {.style = titleStyle}),
        .subtitle =
            Text(subtitle, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        .trailing = Text(currency(item.quantity() * item.unitPrice()), {.style = valueStyle}),
    });
  }

  Widget paymentRow(const WexloomTheme& theme, const PaymentsRow& payment) {
    const auto method = payment.method();
    // Some write-offs are stored as payments and are known by their method. They still belong in
    // this list, but must not look like money received.
    const bool writeOff = InvoiceService::isLegacyWriteOffMethod(method);
    IconData icon = kInvoicePaymentsIcon;
    // The write-off test comes first and wins. The other methods are matched by exact text, so
    // "check" in lower case, an unknown method or none at all keeps the general payments icon.
    if (writeOff) {
      icon = kInvoiceWriteOffIcon;
    } else if (method == std::optional<std::string>("Check")) {
      icon = Icons::receipt;
    } else if (method == std::optional<std::string>("Cash")) {
      icon = kMoneyIcon;
    } else if (method == std::optional<std::string>("Stripe")) {
      icon = kCardIcon;
    }
    std::vector<Widget> title = {
        Text(currency(payment.amount().value_or(0)),
             {.style = theme.bodyLarge().merge(writeOff ? TextStyle{.color = kWriteOffOrange}
                                                        : TextStyle{})})};
    if (writeOff) {
      title.push_back(Container({
          .key = ValueKey("payment-write-off-badge"),
          .padding = EdgeInsets::symmetric(6, 2),
          .decoration = BoxDecoration{.color = kWriteOffOrange.withOpacity(0.15),
                                      .borderRadius = BorderRadius::circular(4)},
          .child = Text("WRITE OFF", {.style = theme.labelSmall().merge(
                                          {.color = kWriteOffOrange, .fontWeight = 700})}),
      }));
    }
    std::string subtitle = payment.paymentDate() ? dateText(*payment.paymentDate()) : "";
    // A write-off leaves its method out, as the badge beside the amount already says it.
    if (method && !method->empty() && !writeOff) subtitle += " \u00b7 " + *method;
    if (const auto notes = payment.notes(); notes && !notes->empty())
      subtitle += " \u00b7 " + *notes;
    return ListTile({
        .key = ValueKey("invoice-payment-" + std::to_string(payment.id())),
        .leading = Icon(icon, {.color = writeOff ? kWriteOffOrange : theme.primary()}),
        .title = Row({.spacing = 8, .children = std::move(title)}),
        .subtitle =
            Text(subtitle, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
    });
  }

  // ---- actions

  enum class Look { primary, outlined, orange };

  // One builder for the full-width buttons. The key is what a test or the framework finds the
  // button by, and tiedToBusy says whether a running request should switch it off.
  Widget actionButton(const WexloomTheme& theme, const std::string& key, const std::string& label,
                      Look look, bool tiedToBusy, AsyncAction action) {
    // The infinite width asks for all the room there is, which the page's column limits to
    // kMaxWidth.
    WxButtonOptions o{.height = 48,
                      .width = std::numeric_limits<double>::infinity(),
                      .borderRadius = BorderRadius::circular(12)};
    o.elevation = 0;
    switch (look) {
      case Look::primary:
        o.color = theme.primary();
        o.textStyle = theme.titleSmall().merge({.color = Colors::white});
        break;
      case Look::outlined:
        o.color = Colors::transparent;
        o.textStyle = theme.titleSmall().merge({.color = theme.primary()});
        o.borderSide = BorderSide{.color = theme.primary(), .width = 1};
        break;
      case Look::orange:
        o.color = Colors::transparent;
        o.textStyle = theme.titleSmall().merge({.color = kWriteOffOrange});
        o.borderSide = BorderSide{.color = kWriteOffOrange, .width = 1};
        break;
    }
    // While a request runs, a button tied to busy_ is built with an empty action, so another tap
    // cannot start a second payment or send.
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 10, 0, 0),
         .child = WxButton({.key = ValueKey(key),
                            .text = label,
                            .onPressed = busy_ && tiedToBusy ? AsyncAction() : std::move(action),
                            .options = std::move(o)})});
  }

  // Turns a handler into the action a button takes. The handler's future is handed back, so the
  // button can follow the work to its end. The action holds a bare pointer to this state.
  AsyncAction run(Task<> (InvoiceDetailState::*handler)()) {
    return [this, handler]() -> base::Future<void> { return (this->*handler)().future(); };
  }

  // Picks the buttons by balance, status and rights. For an editor, a status of "sent", a balance
  // of 50, a ready account and no financing providers, the list is Record Payment, Write Off, the
  // collection block, Email, Preview, Download, Mark as Sent and the reminder.
  std::vector<Widget> actionArea(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> out;
    const bool edit = canEdit();
    // Both of these change the books, so they need the right to edit as well as a balance.
    if (owed() && edit) {
      out.push_back(actionButton(theme, "invoice-record-payment", "Record Payment", Look::primary,
                                 true, run(&InvoiceDetailState::_showRecordPaymentSheet)));
      out.push_back(actionButton(theme, "invoice-write-off", "Write Off", Look::orange, true,
                                 run(&InvoiceDetailState::_showWriteOffSheet)));
    }
    // Collecting and financing do not ask for the right to edit: a balance and a ready account, or
    // at least one enabled provider, are enough.
    if (owed() && accountReady()) out.push_back(collectionBlock(theme));
    if (owed() && !providers_.empty()) out.push_back(financingBlock(theme));
    // A paid status ends the list here, leaving out mail, PDF and reminder buttons. What was added
    // above stays, since that went by the balance.
    if (!open()) return out;
    if (edit) {
      // With a balance, Record Payment is already the filled button, so this one is outlined. With
      // nothing owed it takes the filled look itself.
      out.push_back(actionButton(theme, "invoice-email", "Email Invoice",
                                 owed() ? Look::outlined : Look::primary, true,
                                 run(&InvoiceDetailState::_sendInvoice)));
    }
    out.push_back(actionButton(theme, "invoice-preview", "Preview PDF", Look::outlined, true,
                               run(&InvoiceDetailState::_previewPdf)));
    out.push_back(actionButton(theme, "invoice-download", "Download PDF", Look::outlined, true,
                               run(&InvoiceDetailState::_downloadPdf)));
    if (edit) {
      // This button and the reminder pass false for tiedToBusy: they stay usable during another
      // request, and their handlers do not raise busy_.
      out.push_back(actionButton(theme, "invoice-mark-sent", "Mark as Sent", Look::outlined, false,
                                 run(&InvoiceDetailState::_markSent)));
      if (owed()) {
        out.push_back(actionButton(theme, "invoice-reminder", "Schedule Payment Reminder",
                                   Look::outlined, false,
                                   run(&InvoiceDetailState::_scheduleReminder)));
      }
    }
    return out;
  }

  Widget collectionBlock(const WexloomTheme& theme) {
    // The button label and the fee hint take the same cents, so they speak of the same amount.
    const std::int64_t cents = balance_.toCents();
    // Left empty while busy, so neither button has anything to call; the rebuild after
    // setBusy(false) fills them again.
    std::function<void()> collect, copy;
    if (!busy_) {
      collect = [this] { _payWithStripe(); };
      copy = [this] { _copyPayLink(); };
    }
    return Padding({
        .padding = EdgeInsets::fromLTRB(0, 10, 0, 0),
        .child = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 8,
            .children =
                {SizedBox(
                     {.height = 48,
                      .child = FilledButton(
                          {.key = ValueKey("invoice-collect"),
                           .onPressed = collect,
                           .style = {.backgroundColor =
                                         [](const WidgetStates&) { return always(kStripePurple); },
                                     .foregroundColor =
                                         [](const WidgetStates&) { return always(Colors::white); },
                                     .borderRadius = BorderRadius::circular(12)},
                           .child = Row({.mainAxisAlignment = MainAxisAlignment::center,
                                         .spacing = 8,
                                         .children = {Icon(kCardIcon, {.color = Colors::white}),
                                                      Text(PricingConfig::collectPaymentButtonLabel(
                                                          cents))}})})}),
                 SizedBox({.height = 44,
                           .child = OutlinedButton(
                               {.key = ValueKey("invoice-copy-pay-link"),
                                .onPressed = copy,
                                .style = {.borderRadius = BorderRadius::circular(12),
                                          .side = BorderSide{.color = theme.primary(), .width = 1}},
                                .child =
                                    Row({.mainAxisAlignment = MainAxisAlignment::center,
                                         .spacing = 8,
                                         .children = {Icon(kLinkIcon), Text("Copy pay link")}})})}),
                 Text(PricingConfig::collectPaymentFeeHint(cents),
                      {.key = ValueKey("invoice-collect-hint"),
                       .style = theme.bodySmall().merge({.color = theme.secondaryText()})})},
        }),
    });
  }

  Widget financingBlock(const WexloomTheme& theme) {
    std::vector<Widget> buttons;
    for (FinancingProvider provider : providers_) {
      const FinancingProviderInfo& info = financingProviderInfo(provider);
      // The checked colour is used for the text, the badge and the border alike, so a brand that
      // cannot be read is replaced in all of them at once.
      const Color brand =
          readableOn(Color(info.brandColor), theme.primaryBackground(), theme.primaryText());
      std::function<void()> onPressed;
      // The provider is captured by value because the loop variable is gone by the time the button
      // is pressed.
      if (!busy_) onPressed = [this, provider] { _launchFinancing(provider); };
      buttons.push_back(OutlinedButton({
          .key = ValueKey(std::string("invoice-finance-") + info.key),
          .onPressed = onPressed,
          .style = {.foregroundColor = [brand](const WidgetStates&) { return always(brand); },
                    .borderRadius = BorderRadius::circular(20),
                    .side = BorderSide{.color = brand.withOpacity(0.4), .width = 1}},
          .child = Row(
              {.mainAxisSize = MainAxisSize::min,
               .spacing = 8,
               .children = {Container({.alignment = Alignments::center,
                                       .decoration = BoxDecoration{.color = brand.withOpacity(0.15),
                                                                   .shape = BoxShape::circle},
                                       .width = 22,
                                       .height = 22,
                                       .child = Text(info.badge,
                                                     {.style = theme.labelSmall().merge(
                                                          {.color = brand, .fontWeight = 700})})}),
                            Text(std::string("Finance with ") + info.displayName,
                                 {.style = theme.bodyMedium().merge({.color = brand})})}}),
      }));
    }
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 14, 0, 0),
         .child =
             Column({.crossAxisAlignment = CrossAxisAlignment::start,
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 8,
                     .children = {
                         Text("Client financing", {.key = ValueKey("invoice-financing-caption"),
                                                   .style = theme.titleSmall()}),
                         Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)})}})});
  }

  // ---- the handlers

  Task<> _edit() {
    (void)co_await DocumentNavigation::pushDocument(context(), "/create-invoice",
                                                    {{"invoiceId", id()}});
    // The editor's result is dropped, so the page reloads whether or not anything was saved.
    _load();
  }

  Task<> _sendInvoice() {
    if (!invoice_) co_return;
    setBusy(true);
    try {
      const PlanQueueResult result = co_await services_.queueInvoiceSend(id());
      // The outcome is shown whether or not the mail went out.
      services_.showQueueResult(context(), result);
      // Only a mail that was really sent calls for fresh data; any other outcome leaves the page
      // as it is.
      if (result.sent) co_await _load();
    } catch (...) {
      snack(failureText(std::current_exception()));
    }
    // Placed after the catch so that success and a caught failure both release the buttons.
    setBusy(false);
  }

  Task<> _previewPdf() {
    setBusy(true);
    const auto message = co_await services_.previewPdf(id());
    setBusy(false);
    // A message here means the preview failed; when it worked, nothing is said.
    if (message) snack(*message);
  }

  Task<> _downloadPdf() {
    setBusy(true);
    const auto message = co_await services_.downloadPdf(id());
    setBusy(false);
    // No message means success, and unlike the preview a finished download is confirmed.
    snack(message.value_or("PDF saved."));
  }

  // Failures go to the app's error handler.
  Task<> _markSent() {
    co_await services_.markSent(id());
    // Reads the invoice again so that the status row shows what was stored.
    _load();
  }

  Task<> _scheduleReminder() {
    const base::DateTime now = base::DateTime::now();
    // The reminder goes out on the due date if that is still ahead, otherwise now. Due in five
    // days gives that day; no due date, or one three days past, gives now. A due date of midnight
    // today counts as past once the day has begun.
    base::DateTime when = now;
    if (const auto due = invoice_ ? invoice_->dueDate() : std::nullopt;
        due && !due->isBefore(now)) {
      when = *due;
    }
    co_await services_.scheduleReminder(id(), when);
    snack("Payment reminder scheduled");
  }

  Task<> _showRecordPaymentSheet() {
    if (!invoice_) co_return;
    // The balance is handed to the sheet along with the date picker from the services. Closing the
    // sheet without an answer returns none and ends the handler with nothing changed.
    const auto input = co_await showRecordPaymentSheet(context(), balance_, services_.pickDate);
    if (!input) co_return;
    // The sheet returns the amount as typed, so it is parsed here. A bad amount stops the handler
    // before busy_ is raised, so there is nothing to undo.
    const auto amount = parsePositiveAmount(input->amount);
    if (!amount) {
      snack(kInvalidPaymentAmount);
      co_return;
    }
    setBusy(true);
    try {
      co_await services_.recordPayment(id(), input->method, composePaymentNotes(*input),
                                       input->received, *amount);
      // Awaited so that the new balance is on the page before the confirmation appears. The load
      // handles its own failures, so a payment that was recorded is not reported as failed because
      // the reload was.
      co_await _load();
      // The amount is written with two decimals: 125.5 by "Check" reads "$125.50 Check payment
      // recorded."
      snack("$" + Money::fromDouble(*amount).toString(2) + " " + input->method +
            " payment recorded.");
    } catch (...) {
      snack("Failed to record payment: " + failureText(std::current_exception()));
    }
    setBusy(false);
  }

  Task<> _showWriteOffSheet() {
    if (!invoice_) co_return;
    const auto input = co_await showWriteOffSheet(context(), balance_);
    if (!input) co_return;
    const auto amount = parsePositiveAmount(input->amount);
    if (!amount) {
      snack(kInvalidWriteOffAmount);
      co_return;
    }
    // Made once, so the stored reason and the one in the confirmation are the same text.
    const std::string reason = writeOffReason(*input);
    setBusy(true);
    try {
      // The same order as for a payment: write, reload, then confirm. If the write throws, the
      // reload is skipped and the page keeps its figures.
      co_await services_.writeOff(id(), reason, *amount);
      co_await _load();
      snack("$" + Money::fromDouble(*amount).toString(2) + " written off (" + reason + ").");
    } catch (...) {
      snack("Write-off failed: " + failureText(std::current_exception()));
    }
    setBusy(false);
  }

  Task<> _payWithStripe() {
    setBusy(true);
    // A returned message and a thrown error end up in the same variable, so both are shown the
    // same way once the buttons are released. Nothing is reloaded here: the balance stays as last
    // read.
    std::optional<std::string> message;
    try {
      message = co_await services_.payInvoice(id());
    } catch (...) {
      message = failureText(std::current_exception());
    }
    setBusy(false);
    if (message) snack(*message);
  }

  Task<> _copyPayLink() {
    setBusy(true);
    try {
      // An invoice with a client gets the address of that client's portal; one without falls back
      // to a pay link of its own.
      if (const auto clientId = invoice_ ? invoice_->clientId() : std::nullopt) {
        const std::string url = co_await services_.portalPayUrl(*clientId);
        co_await Clipboard::setText(url);
        snack("Portal pay link copied");
      } else {
        const auto url = co_await services_.ensureInvoicePayUrl(id());
        // None and an empty string both count as failure, so the clipboard is not overwritten with
        // nothing.
        if (!url || url->empty()) {
          snack("Could not create pay link");
        } else {
          co_await Clipboard::setText(*url);
          snack("Customer pay link copied");
        }
      }
    } catch (...) {
      snack("Pay link failed: " + failureText(std::current_exception()));
    }
    setBusy(false);
  }

  Task<> _launchFinancing(FinancingProvider provider) {
    if (!invoice_) co_return;
    setBusy(true);
    // Holds the error so that busy_ can be cleared first. Unlike the payment handlers, this one
    // shows no message for an exception but passes it on.
    std::exception_ptr failure;
    try {
      // Asks for the balance of the last load. No address means the session could not be made, and
      // the user is pointed to the settings.
      const auto url = co_await services_.createFinancingSession(id(), provider, balance_);
      if (!url) {
        snack(std::string("Could not start ") + financingProviderInfo(provider).displayName +
              " checkout. Check your API credentials in Settings \u2192 Consumer Financing.");
      } else {
        (void)co_await services_.launchFinancingCheckout(*url);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    setBusy(false);
    // Lets the error leave the task after the buttons work again.
    if (failure) std::rethrow_exception(failure);
  }

  InvoiceDetailServices services_;
  // None before the first load has finished and also when no such invoice exists; loading_ tells
  // the two apart.
  std::optional<InvoicesRow> invoice_;
  std::vector<InvoiceItemsRow> items_;
  std::vector<PaymentsRow> payments_;
  // This and balance_ are derived from invoice_ and payments_ and are set only along with them in
  // _load.
  Money totalPaid_;
  Money balance_;
  std::optional<StripeConnectStatus> account_;
  std::vector<FinancingProvider> providers_;
  // Starts true so that a build before the reads answer shows the spinner and not "not found".
  bool loading_ = true;
  // True while a handler waits on a service; one flag serves all the buttons tied to it.
  bool busy_ = false;
  // Holds the message of the last failed load; while it is set, it hides whatever was loaded
  // before.
  std::optional<std::string> loadError_;
};

}  // namespace

InvoiceDetailWidget::InvoiceDetailWidget(std::int64_t invoiceId, Key key)
    : StatefulWidget(std::move(key)), invoiceId(invoiceId) {}

std::shared_ptr<StateBase> InvoiceDetailWidget::createState() const {
  // Takes no id: the state reads it from its widget when it needs it.
  return std::make_shared<InvoiceDetailState>();
}

}  // namespace app
