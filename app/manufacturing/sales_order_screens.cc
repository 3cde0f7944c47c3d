/*
 * Draws the sales order list, which can switch to margins and create a one-line order, and the
 * detail of one order, which launches builds for its lines and ships what is still open. Both
 * states start _load() on creation, keep its results in their fields and let body() pick spinner,
 * failure or rows from them. Actions are coroutines that call a service, show failures in a snack
 * bar and load again after a change. When awaited work ends they test mounted() before calling
 * setState or using the context, because the screen may have been closed meanwhile.
 */
#include "app/manufacturing/sales_order_screens.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>
#include <utility>
#include <vector>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/sales_orders/sales_order_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/refresh_keys.h"
#include "app/widgets/snack_message.h"
#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;

const IconData kInsights{0xf092};  // insights

// Reads the exception being handled, so call it only inside a catch block; outside one there is no
// current exception to describe.
std::string failureText() { return app::failureText(std::current_exception()); }

// Amounts on both screens are shown in US dollars, whatever the order.
std::string money(double amount) { return intl::formatCurrency(amount, "USD"); }

// A line's quantity and price, stored as typed or refused under the field.
const NumberRules kLineQtyRules{
    .kind = NumberKind::quantity,
    .negative = true,
    .required = true,
    .refusedText = "Enter a quantity like 2000.",
    .check = [](double v) -> std::optional<std::string> {
      // Zero is a readable number, so it is this check and not refusedText that turns it down; 0.5
      // passes.
      if (v <= 0) return "Enter a quantity above 0.";
      return std::nullopt;
    }};
// There is no check of the size here, so the "0" that the new order dialog starts with is accepted
// as a price.
const NumberRules kLinePriceRules{
    .kind = NumberKind::money, .required = true, .refusedText = "Enter a price like 1250.50."};

// Rounds to one decimal, so 12.34 gives "12.3". The value is taken as a percentage already, not as
// a fraction, and the caller adds the sign. snprintf cuts off a text longer than the buffer
// instead of writing past it.
std::string percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

Widget divider() { return Divider({.height = 1}); }

}  // namespace

// Tells the user about the shipment number and any stock trouble, leaving other notes out. Notes
// of "Left at dock" and "Stock issue: 2 short" on two lines add only the second one below the
// "Shipped" line. Missing notes read as an empty text, so the loop never runs.
std::string shipmentMessage(const Shipment& shipment) {
  std::string out = "Shipped " + shipment.shipmentNumber;
  std::istringstream notes(shipment.notes.value_or(""));
  for (std::string line; std::getline(notes, line);) {
    // Trimmed before the test, so an indented note still counts. The prefix must match in its
    // exact case.
    line = trimText(line);
    if (line.starts_with("Stock issue:")) out += "\n" + line;
  }
  return out;
}

// ---- The list.

class SalesOrderListState : public State<SalesOrderListScreen> {
 public:
  // Nobody awaits this task. What the service throws is caught inside _load() and shown through
  // error_.
  void initState() override { _load(); }

  // The mode button only flips marginMode_ and needs no request, because _load() fetches orders
  // and margins together. Its icon and tooltip name the view a tap leads to, not the current one.
  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = marginMode_ ? "SO margin" : "Sales orders",
            .actions = {IconButton({.key = ValueKey("so-mode"),
                                    .onPressed = [this] { setState([&] { marginMode_ = !marginMode_; }); },
                                    .tooltip = marginMode_ ? "Orders" : "Margin",
                                    .child = Icon(marginMode_ ? Icons::list : kInsights)}),
                        IconButton({.key = ValueKey("so-refresh"),
                                    .onPressed = [this] { _load(); },
                                    .tooltip = "Refresh",
                                    .child = Icon(Icons::refresh)})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = body(),
        .floatingActionButton = FloatingActionButton({.key = ValueKey("so-new"),
                                                      .onPressed = [this] { _create(); },
                                                      .child = Icon(Icons::add)}),
    });
  }

 private:
  // The order of the cases matters: loading hides an old failure, and a failure of the orders
  // hides both views. A failure of the margins is looked at in margin mode alone, so the orders
  // stay readable without them.
  Widget body() {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("so-loading")}));
    if (error_)
      return BaltruneLoadFailure("Could not load the sales orders.", *error_, [this] { _load(); },
                                 "so-retry");
    std::vector<Widget> rows;
    if (marginMode_ && marginError_) {
      return BaltruneLoadFailure("Could not load the margins.", *marginError_, [this] { _load(); },
                                 "so-margin-retry");
    } else if (marginMode_) {
      // Margin rows are keyed by position, order rows further down by id. With no margins the list
      // is just empty; the hint about creating an order belongs to the other view.
      for (std::size_t i = 0; i < margins_.size(); ++i) {
        const SoMarginLine& m = margins_[i];
        if (i > 0) rows.push_back(divider());
        // The cost adds up three parts: material 40, labor 30 and freight 5 show as "Cost $75.00".
        rows.push_back(ListTile(
            {.key = ValueKey("so-margin-" + std::to_string(i)),
             .title = Text(m.orderNumber),
             .subtitle = Text("Rev " + money(m.revenue) + " · Cost " +
                              money(m.materialCost + m.laborCost + m.freight) + " · Margin " +
                              money(m.margin()) + " (" + percent(m.marginPct()) + "%)")}));
      }
    } else if (orders_.empty()) {
      return Center(Text("No sales orders. Create an MTO order to launch builds."));
    } else {
      for (std::size_t i = 0; i < orders_.size(); ++i) {
        const SalesOrder& o = orders_[i];
        // Dividers go between rows only, so three orders get two of them.
        if (i > 0) rows.push_back(divider());
        std::string subtitle = o.status;
        if (o.requiredDate) subtitle += " · " + intl::formatDate("yMMMd", *o.requiredDate);
        // The handler keeps a copy of the id, as `o` refers into orders_, which the next load
        // replaces.
        const std::int64_t id = o.id;
        rows.push_back(ListTile({.key = ValueKey("so-order-" + std::to_string(id)),
                                 .title = Text(o.orderNumber),
                                 .subtitle = Text(subtitle),
                                 .trailing = Icon(Icons::chevron_right),
                                 .onTap = [this, id] { _open(id); }}));
      }
    }
    // Refreshing runs the same _load() as the button and hands its future over, so the refresh
    // lasts as long as the load. The focus node is a field because this widget is built anew each
    // time.
    return RefreshKeys(context(), {.key = ValueKey("so-list-refresh"),
                                   .focusNode = keys_,
                                   .onRefresh = [this]() -> base::Future<void> { return _load().future(); },
                                   .child = ListView({.children = std::move(rows)})});
  }

  void _open(std::int64_t id) {
    (void)Router::of(context()).push("/sales-orders/" + std::to_string(id));
  }

  // Gathers everything in locals and stores it in one setState, so no frame pairs new orders with
  // old margins. Retry, refresh and the end of _create() come through here as well.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    std::vector<SalesOrder> orders;
    std::vector<SoMarginLine> margins;
    std::optional<std::string> failure;
    std::optional<std::string> marginFailure;
    try {
      orders = co_await SalesOrderService::instance().listOrders();
      // Kept apart: one unreadable build must not hide every order.
      try {
        // Asked for only after the orders arrived. If listOrders() throws, this is skipped and the
        // failure counts for the whole screen.
        margins = co_await SalesOrderService::instance().marginReport();
      } catch (...) {
        marginFailure = failureText();
      }
    } catch (...) {
      failure = failureText();
    }
    if (!mounted()) co_return;
    setState([&] {
      // After a failure the former orders and margins stay in their fields behind the failure
      // page. After a success marginError_ is overwritten even when there was none, which clears
      // an earlier one.
      if (!failure) {
        orders_ = std::move(orders);
        margins_ = std::move(margins);
        marginError_ = std::move(marginFailure);
      }
      // Runs for both outcomes: an empty failure clears error_, and loading_ has to drop or the
      // spinner would stay.
      error_ = std::move(failure);
      loading_ = false;
    });
  }

  // Creates an order with a single line: fetch the BOMs, ask in a dialog, send, load the list
  // again, open the new order. A dialog that is cancelled or closed without an answer creates
  // nothing.
  Task<> _create() {
    std::vector<AssemblyBom> boms;
    try {
      // Needed before the dialog because its dropdown lists them, so if this fails the dialog does
      // not open at all, although a BOM is optional.
      boms = co_await BuildOrderService::instance().listBoms();
    } catch (...) {
      const std::string failure = failureText();
      if (mounted()) snack(context(), failure);
      co_return;
    }
    if (!mounted()) co_return;
    // The controllers are created outside the builder, so typed text survives rebuilds of the
    // dialog and can be read after it has closed.
    auto description = TextEditingController::create();
    auto qty = TextEditingController::create("1");
    auto price = TextEditingController::create("0");
    // Shared, because the builder lambdas hold copies of what they capture: the dropdown's handler
    // writes the choice, and both the next rebuild and the code after the dialog must see it.
    auto chosen = std::make_shared<std::optional<std::int64_t>>();
    // A refused field keeps the dialog open, so nothing typed is lost.
    GlobalKey<FormState> form;
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [=](BuildContext&) {
          // Gives the dialog a setter of its own, so a choice in the dropdown redraws the dialog
          // and not the screen behind it.
          return StatefulBuilder({.builder = [=](BuildContext& c, const StateSetter& set) {
            BuildContext* ctx = &c;
            // Filled again on each build, since the list is moved into the dropdown below.
            std::vector<DropdownMenuItem<std::int64_t>> items;
            for (const AssemblyBom& bom : boms)
              items.push_back({bom.id, Text(bom.name, {.maxLines = 1,
                                                       .overflow = TextOverflow::ellipsis})});
            return AlertDialog({
                .title = Text("New sales order (MTO)"),
                .content = Form(
                    {.key = form,
                     .child = Column(
                         {.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 12,
                          .children = {
                              TextFormField(
                                  {.key = ValueKey("so-new-description"),
                                   .controller = description,
                                   .decoration = {.labelText = "Line description"},
                                   .autofocus = true,
                                   .validator = [](const std::string& typed)
                                       -> std::optional<std::string> {
                                     // Blanks alone count as empty, in line with the trimmed text
                                     // that is sent later.
                                     if (trimText(typed).empty()) return "Enter a line description.";
                                     return std::nullopt;
                                   }}),
                              DropdownButton<std::int64_t>(
                                  {.key = ValueKey("so-new-bom"),
                                   .value = *chosen,
                                   .items = std::move(items),
                                   .onChanged = [chosen, set](std::optional<std::int64_t> v) {
                                     // An empty choice is ignored, so a BOM once picked can be
                                     // swapped for another but not cleared.
                                     if (v) set([&] { *chosen = v; });
                                   },
                                   .decoration = {.labelText = "BOM (optional for MTO)"},
                                   .isExpanded = true}),
                              NumberFormField({.key = ValueKey("so-new-qty"),
                                               .controller = qty,
                                               .decoration = {.labelText = "Qty"},
                                               .rules = kLineQtyRules}),
                              NumberFormField({.key = ValueKey("so-new-price"),
                                               .controller = price,
                                               .decoration = {.labelText = "Unit price"},
                                               .rules = kLinePriceRules})}})}),
                .actions = {TextButton({.key = ValueKey("so-new-cancel"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                        .child = Text("Cancel")}),
                            FilledButton({.key = ValueKey("so-new-create"),
                                          .onPressed =
                                              [ctx, form] {
                                                // Closes with true only when the form is there and
                                                // each field passed; otherwise the dialog stays as
                                                // it is.
                                                auto* state = form.currentState();
                                                if (!state || !state->validateAndSave()) return;
                                                Navigator::pop(*ctx, true);
                                              },
                                          .child = Text("Create")})},
            });
          }});
        }});
    if (!mounted() || !answer || !*answer) co_return;
    const std::string text = trimText(description->text());
    if (text.empty()) co_return;
    // Reads the texts with the same kinds as the fields used. Only the kind is passed, so the rule
    // that a quantity lies above 0 rests on the form's validation before this point.
    const auto typedQty = readNumber(qty->text(), kLineQtyRules.kind);
    const auto typedPrice = readNumber(price->text(), kLinePriceRules.kind);
    if (!typedQty || !typedPrice) co_return;
    NewSalesOrderLine line{.description = text, .qty = *typedQty, .unitPrice = *typedPrice};
    // Takes the finished part along with the BOM. Without a choice the line carries neither, and
    // the detail screen offers no Build button for a line that has no BOM.
    if (*chosen)
      for (const AssemblyBom& bom : boms)
        if (bom.id == **chosen) {
          line.bomId = bom.id;
          line.partId = bom.finishedPartId;
        }
    std::optional<SalesOrder> order;
    try {
      order = co_await SalesOrderService::instance().createOrder({std::move(line)});
    } catch (...) {
      const std::string failure = failureText();
      if (mounted()) snack(context(), failure);
      co_return;
    }
    if (!mounted()) co_return;
    // Awaited first, so the list underneath already holds the new order when the detail covers it.
    // A failed load does not stop the opening, as _load() keeps its failure to itself. `order` is
    // set here because the catch above returns.
    co_await _load();
    if (mounted()) _open(order->id);
  }

  std::vector<SalesOrder> orders_;
  std::vector<SoMarginLine> margins_;
  std::shared_ptr<FocusNode> keys_ =
      FocusNode::create({.debugLabel = "sales-orders", .skipTraversal = true});
  // Starts as true, so the spinner and not the empty text is what the state begins with.
  bool loading_ = true;
  bool marginMode_ = false;
  std::optional<std::string> error_;
  // Kept apart from error_, which blocks both views; this one blocks the margins only.
  std::optional<std::string> marginError_;
};

std::shared_ptr<StateBase> SalesOrderListScreen::createState() const {
  return std::make_shared<SalesOrderListState>();
}

// ---- The detail.

class SalesOrderDetailState : public State<SalesOrderDetailScreen> {
 public:
  void initState() override { _load(); }

  // Ship gets an empty handler while busy_ is set, as do the Build buttons, so one action cannot
  // be started from the screen during another.
  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = order_ ? order_->orderNumber : "Sales order",
            .actions = {TextButton({.key = ValueKey("so-ship"),
                                    .onPressed = busy_ ? std::function<void()>() : [this] { _ship(); },
                                    .child = Text("Ship")})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = body(),
    });
  }

 private:
  Widget body() {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("so-detail-loading")}));
    if (error_)
      return BaltruneLoadFailure("Could not load the sales order.", *error_, [this] { _load(); },
                                 "so-detail-retry");
    // order_ can be empty even after a load without failure; the status is then a dash and the
    // lines are listed all the same.
    std::vector<Widget> rows{
        ListTile({.key = ValueKey("so-status"),
                  .title = Text("Status: " + (order_ ? order_->status : std::string("—"))),
                  .subtitle = order_ && order_->notes ? Text(*order_->notes) : Widget()}),
        divider()};
    for (const SalesOrderItem& line : items_) {
      // A line may read "Qty 10 · shipped 4 · $2.50 · BO #7", the last part only when it has a
      // build order.
      std::string subtitle = "Qty " + realToText(line.quantity) + " · shipped " +
                             realToText(line.shippedQty) + " · " + money(line.unitPrice);
      if (line.buildOrderId) subtitle += " · BO #" + std::to_string(*line.buildOrderId);
      Widget trailing;
      // Offered only for a line that has a BOM and no build order yet. Once a load brings the
      // build order, its number in the subtitle takes the button's place.
      if (line.bomId && !line.buildOrderId) {
        const std::int64_t id = line.id;
        trailing = TextButton({.key = ValueKey("so-build-" + std::to_string(id)),
                               .onPressed = busy_ ? std::function<void()>() : [this, id] { _build(id); },
                               .child = Text("Build")});
      }
      rows.push_back(ListTile({.key = ValueKey("so-line-" + std::to_string(line.id)),
                               .title = Text(line.description),
                               .subtitle = Text(subtitle),
                               .trailing = std::move(trailing)}));
    }
    return RefreshKeys(context(), {.key = ValueKey("so-detail-refresh"),
                                   .focusNode = keys_,
                                   .onRefresh = [this]() -> base::Future<void> { return _load().future(); },
                                   .child = ListView({.children = std::move(rows)})});
  }

  // The order and its lines count as one: if either request throws, both fields keep what they
  // held and the failure is shown, so a new header never stands above old lines.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    std::optional<SalesOrder> order;
    std::vector<SalesOrderItem> items;
    std::optional<std::string> failure;
    try {
      order = co_await SalesOrderService::instance().getOrder(widget().orderId);
      items = co_await SalesOrderService::instance().getItems(widget().orderId);
    } catch (...) {
      failure = failureText();
    }
    if (!mounted()) co_return;
    setState([&] {
      if (!failure) {
        order_ = std::move(order);
        items_ = std::move(items);
      }
      error_ = std::move(failure);
      loading_ = false;
    });
  }

  Task<> _build(std::int64_t lineId) {
    // The button's handler is emptied only on the next build, so a quick second tap can still get
    // here and has to be turned away.
    if (busy_) co_return;
    setState([&] { busy_ = true; });
    std::string message;
    try {
      // The parentheses make the await come first; value_or then works on its result. An empty
      // result stands for the plain success text, and a text given by the service is shown as it
      // is.
      message = (co_await SalesOrderService::instance().launchBuildForLine(lineId))
                    .value_or("Build launched.");
    } catch (...) {
      message = failureText();
    }
    if (!mounted()) co_return;
    // Cleared before the load, so the buttons depend on the action alone. The load follows a
    // failure too, so the rows show what the backend holds now.
    setState([&] { busy_ = false; });
    snack(context(), message);
    co_await _load();
  }

  // Ships all that is open on each line, with no choice of quantity. The quantities are those of
  // the last load, gathered before the dialog and not read again after it.
  Task<> _ship() {
    if (busy_) co_return;
    std::vector<ShipmentLine> lines;
    // Lines with nothing open are left out. If none remains, the dialog is not shown and no
    // shipment is created.
    for (const SalesOrderItem& line : items_)
      if (line.openQty() > 0) lines.push_back({.qty = line.openQty(), .salesOrderItemId = line.id});
    if (lines.empty()) {
      snack(context(), "Nothing left to ship.");
      co_return;
    }
    auto tracking = TextEditingController::create();
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [tracking](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text("Ship remaining"),
              .content = TextField({.key = ValueKey("so-tracking"),
                                    .controller = tracking,
                                    .decoration = {.labelText = "Tracking # (optional)"},
                                    .autofocus = true}),
              .actions = {TextButton({.key = ValueKey("so-ship-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("so-ship-confirm"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text("Ship")})},
          });
        }});
    // busy_ is not set while the dialog is open, so it is tested once more before the shipment is
    // sent.
    if (!mounted() || !answer || !*answer || busy_) co_return;
    setState([&] { busy_ = true; });
    // A tracking number of blanks is sent as none at all instead of as an empty text.
    const std::string number = trimText(tracking->text());
    std::string message;
    try {
      const Shipment shipment = co_await SalesOrderService::instance().createShipment(
          widget().orderId, std::move(lines),
          number.empty() ? std::nullopt : std::optional<std::string>(number));
      // Passes the stock issues from the notes on to the user, so a shipment that went through can
      // still carry a warning.
      message = shipmentMessage(shipment);
    } catch (...) {
      message = failureText();
    }
    if (!mounted()) co_return;
    setState([&] { busy_ = false; });
    snack(context(), message);
    co_await _load();
  }

  std::optional<SalesOrder> order_;
  std::vector<SalesOrderItem> items_;
  std::shared_ptr<FocusNode> keys_ =
      FocusNode::create({.debugLabel = "sales-order", .skipTraversal = true});
  bool loading_ = true;
  // Shared by _build() and _ship(), set just before the service call and cleared once it has
  // answered or thrown. _load() does not touch it.
  bool busy_ = false;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> SalesOrderDetailScreen::createState() const {
  return std::make_shared<SalesOrderDetailState>();
}

}  // namespace app
