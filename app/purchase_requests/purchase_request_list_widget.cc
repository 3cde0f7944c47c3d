/*
 * Draws the purchasing desk and runs its actions. The state copies a set of replaceable service
 * functions once, loads requests, suppliers, house demand and the buy week through them, and turns
 * the stored rows into cards on each build. Buttons start coroutines that await a service and
 * report through a snack bar; those that change requests reload afterwards, so the cards follow
 * the services and not local edits. loading_ selects the spinner, while busy_ marks a running
 * write and switches off the buttons passed through unlessBusy. Coroutines check mounted() after
 * awaiting, before they call setState or use the context, because the screen may have closed
 * meanwhile.
 */
#include "app/purchase_requests/purchase_request_list_widget.h"

#include <exception>
#include <map>
#include <utility>

#include "app/clients/picker_load_error.h"
#include "app/inventory/order_online_sheet.h"
#include "app/inventory/store_memberships_sheet.h"
#include "app/plan/house_plan_screen.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/services/online_lookup/part_web_search.h"
#include "app/services/planning/make_buy_week_service.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "app/services/purchasing/purchase_request_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/money.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/confirm_dialog.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using namespace ui;

// The most buy-week cards drawn: of 15 loaded lines the first 12 show and the other 3 are left
// out.
constexpr std::size_t kBuyWeekShown = 12;

// Holds the test override. A function-local static is built on first use, so it does not depend on
// the initialization order of other files. While it is empty, current() falls back to app().
std::optional<PurchaseRequestDeskServices>& overridden() {
  static std::optional<PurchaseRequestDeskServices> services;
  return services;
}

std::string currency(Money amount) { return intl::formatCurrency(amount.toString(), "USD"); }

// A missing key, a null and a value of another type all read as none, so the caller picks one
// default for the three cases.
std::optional<std::string> textAt(const base::Json& row, const char* key) {
  if (!row.contains(key) || !row[key].is_string()) return std::nullopt;
  return row[key].get<std::string>();
}

// The same rule for whole numbers: 12 is read, while 12.5 and the string "12" give none.
std::optional<std::int64_t> intAt(const base::Json& row, const char* key) {
  if (!row.contains(key) || !row[key].is_number_integer()) return std::nullopt;
  return row[key].get<std::int64_t>();
}

// Adds a plain s, so it suits regular nouns only: 1 gives "1 material", 0 gives "0 materials" and
// 4 gives "4 materials".
std::string plural(std::size_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

class PurchaseRequestListState : public State<PurchaseRequestListWidget> {
 public:
  void initState() override {
    // Copied once, so a later setForTesting does not reach a desk that is already open. This has
    // to come before _load, which calls through these functions.
    services_ = PurchaseRequestDeskServices::current();
    // Not awaited, since initState is no coroutine; _load catches its own failures and shows them
    // itself.
    base::unawaited(_load());
    // Requests made from shortages, approved or ordered elsewhere show as they are now.
    reloadWhenNotified(*this, {TableChanges::of("purchase_requests")}, [this] { return _load(); });
  }

  Widget build(BuildContext& context) override {
    std::vector<Widget> actions = {IconButton({.key = ValueKey("purchase-requests-memberships"),
                                               .onPressed = [this] { _memberships(); },
                                               .tooltip = "Store memberships",
                                               .child = Icon(Icons::storefront)})};
    // Asked on each build instead of being stored, so the button follows the service's present
    // answer.
    if (services_.canManageOrganization())
      actions.push_back(TextButton({.key = ValueKey("purchase-requests-pos-by-supplier"),
                                    .onPressed = busy_ ? std::function<void()>()
                                                       : [this] { _createPosGroupedBySupplier(); },
                                    .child = Text("POs by supplier")}));
    Widget body;
    // loading_ is tested before loadError_, so a retry brings the spinner back although the old
    // error stays stored until a load succeeds.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("purchase-requests-loading")}));
    } else if (loadError_) {
      body = PickerLoadError("purchase-requests", "Could not load purchase requests.", *loadError_,
                             [this] { _retry(); });
    } else {
      std::vector<Widget> children;
      if (!buyWeek_.empty()) _toBuySection(context, children);
      if (!demand_.empty()) _houseDemandSection(context, children);
      _requestSection(context, children);
      // A pull to refresh leaves loading_ false, so the present cards stay up until the new rows
      // replace them.
      body = RefreshIndicator({.onRefresh = [this]() -> base::Future<void> { return _load(); },
                               .child = ListView({.key = ValueKey("purchase-requests-list"),
                                                  .padding = EdgeInsets::all(12),
                                                  .children = std::move(children)})});
    }
    // The bar goes above the body instead of replacing it, so the list can still be read during an
    // action. Expanded gives the list the height that the bar leaves over.
    if (busy_)
      body = Column({.children = {LinearProgressIndicator({.key = ValueKey("purchase-requests-busy")}),
                                  Expanded({.child = std::move(body)})}});
    return Scaffold({.appBar = BaltruneAppBar({.title = "Purchase Requests",
                                               .actions = std::move(actions),
                                               .leading = baltruneAppBarLeading(context)}),
                     .body = std::move(body)});
  }

 private:
  Widget heading(BuildContext& context, const std::string& text) {
    const auto& theme = WexloomTheme::of(context);
    return Padding({.padding = EdgeInsets::fromLTRB(4, 8, 4, 6),
                    .child = Text(text, {.style = theme.titleMedium()})});
  }
  Widget card(std::string key, std::vector<Widget> lines) {
    return Card({.key = ValueKey(std::move(key)),
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 4,
                                                    .children = std::move(lines)})})});
  }
  // While an action runs, every action button but "Open house" is off.
  std::function<void()> unlessBusy(std::function<void()> action) {
    // An empty function as onPressed turns a button off. The choice is made while the cards are
    // built, so busy_ has to change inside setState to show on screen.
    return busy_ ? std::function<void()>() : std::move(action);
  }

  void _toBuySection(BuildContext& context, std::vector<Widget>& out) {
    const auto& theme = WexloomTheme::of(context);
    out.push_back(heading(context, "Parts to buy"));
    out.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(4, 0, 4, 6),
         .child = Text("Confirm a listing or pick a vendor before the part goes on the purchasing "
                       "list.",
                       {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}));
    for (std::size_t i = 0; i < buyWeek_.size() && i < kBuyWeekShown; ++i) {
      // The button below copies the label and the reason, because this reference points into
      // buyWeek_, which the next load replaces.
      const BuyWeekLine& line = buyWeek_[i];
      const std::string why = line.why();
      // Without a reason the separator goes too, so the text is just "Buy 3".
      std::string subtitle = "Buy " + realToText(line.quantity);
      if (!why.empty()) subtitle += " · " + why;
      // The keys use the position and not the part, so after a reload the same key can belong to
      // another part.
      out.push_back(card(
          "buy-week-" + std::to_string(i),
          {Row({.children = {Expanded({.child = Column(
                                           {.crossAxisAlignment = CrossAxisAlignment::start,
                                            .children = {Text(line.label, {.style = theme.titleSmall()}),
                                                         Text(subtitle, {.style = theme.bodySmall()})}})}),
                             OutlinedButton({.key = ValueKey("buy-week-confirm-" + std::to_string(i)),
                                             .onPressed = [this, title = line.label, why] {
                                               _confirm(title, why);
                                             },
                                             .child = Text("Confirm")})}})}));
    }
  }

  // The strings are taken by value so that they live in the coroutine's frame for as long as the
  // sheet is awaited; the card that supplied them may be rebuilt by then.
  Task<> _confirm(std::string title, std::string why) {
    const std::string query = PartWebSearch::searchQuery(title, why);
    co_await services_.orderOnline(context(), title, query, why);
  }

  void _houseDemandSection(BuildContext& context, std::vector<Widget>& out) {
    const auto& theme = WexloomTheme::of(context);
    out.push_back(heading(context, "House buy lists"));
    // The map sorts by house id, so this list keeps the ids in the order they first appear in
    // demand_, and the cards follow the service's order.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const HousePurchaseDemandLine*>> byHouse;
    for (const auto& line : demand_) {
      if (!byHouse.contains(line.houseId)) order.push_back(line.houseId);
      // Pointers into demand_ are enough here: they are used only within this call, and nothing in
      // it changes demand_.
      byHouse[line.houseId].push_back(&line);
    }
    for (const auto& houseId : order) {
      const auto& lines = byHouse[houseId];
      // front() relies on each group having a line, which holds because an id enters the order
      // list together with its first line.
      const std::string name = lines.front()->houseName;
      Money total;
      std::size_t inInventory = 0;
      std::vector<std::string> shown;
      for (const auto* line : lines) {
        const HouseBuyItem& item = line->item;
        // An estimated cost stands for the whole line; without one it is unit price times
        // quantity, with a missing price as 0. An estimate of 42 at quantity 3 adds 42, while a
        // unit price of 5 at quantity 3 adds 15.
        total += item.estimatedCost
                     ? Money::fromDouble(*item.estimatedCost)
                     : Money::fromDouble(item.unitPrice.value_or(0)) * Money::fromDouble(item.quantity);
        // A part id of 1 or more counts as in inventory; none and 0 do not.
        if (item.partId && *item.partId >= 1) ++inInventory;
        if (shown.size() < 3) shown.push_back(item.displayLine());
      }
      std::string count = plural(lines.size(), "material") + " to buy";
      if (inInventory >= 1) count += " · " + std::to_string(inInventory) + " in inventory";
      std::string preview;
      for (const auto& text : shown) preview += (preview.empty() ? "" : ", ") + text;
      // Five lines give three names followed by ", +2 more"; three lines or fewer get no suffix.
      if (lines.size() > 3) preview += ", +" + std::to_string(lines.size() - 3) + " more";
      std::vector<Widget> children = {
          Row({.children = {Expanded({.child = Text(name, {.style = theme.titleSmall()})}),
                            Text(currency(total), {.style = theme.titleSmall()})}}),
          Text(count, {.style = theme.bodySmall()}),
      };
      if (!preview.empty())
        children.push_back(Text(preview, {.style = theme.bodySmall().merge({.color = theme.secondaryText()}),
                                          .maxLines = 2,
                                          .overflow = TextOverflow::ellipsis}));
      // The handlers capture the house id and name by copy, since a press comes after this
      // function's locals are gone.
      children.push_back(Wrap(
          {.spacing = 8,
           .children = {FilledButton({.key = ValueKey("house-send-" + houseId),
                                      .onPressed = unlessBusy([this, houseId, name] { _sendHouse(houseId, name); }),
                                      .child = Text("Send to purchasing")}),
                        OutlinedButton({.key = ValueKey("house-open-" + houseId),
                                        .onPressed = [this, houseId] { _push(HousePlanScreen::pathFor(houseId)); },
                                        .child = Text("Open house")})}}));
      out.push_back(card("house-" + houseId, std::move(children)));
    }
  }

  // None leaves the supplier line off the card: that happens when the request has no supplier, or
  // when the matching supplier has no name. An id that is not among the loaded suppliers still
  // shows, for example as "Supplier #31".
  std::optional<std::string> _supplierName(std::optional<std::int64_t> supplierId) const {
    if (!supplierId) return std::nullopt;
    for (const auto& supplier : suppliers_)
      if (supplier.id() == *supplierId) return supplier.supplierName();
    return "Supplier #" + std::to_string(*supplierId);
  }

  void _requestSection(BuildContext& context, std::vector<Widget>& out) {
    const auto& theme = WexloomTheme::of(context);
    // This section says when it is empty; build leaves the other two out altogether when they have
    // no lines.
    if (requests_.empty()) {
      out.push_back(Padding({.padding = EdgeInsets::all(16),
                             .child = Text("No open purchase requests.",
                                           {.key = ValueKey("purchase-requests-none"),
                                            .style = theme.bodyLarge().merge({.color = theme.secondaryText()})})}));
      return;
    }
    out.push_back(heading(context, "Requests"));
    const bool admin = services_.canManageOrganization();
    for (const auto& row : requests_) {
      const std::int64_t id = intAt(row, "id").value_or(0);
      // A request without a status shows as a draft, which matches neither status tested below, so
      // its card offers no approval and no conversion.
      const std::string status = textAt(row, "status").value_or("draft");
      const std::string key = std::to_string(id);
      // A missing or unreadable amount shows as zero, and the request stays in the list.
      const Money total =
          row.contains("total_amount") ? Money::fromJson(row["total_amount"]).value_or(Money()) : Money();
      std::vector<Widget> lines = {
          Row({.spacing = 8,
               .children = {Expanded({.child = Text("Request #" + key, {.style = theme.titleSmall()})}),
                            Chip({.key = ValueKey("request-status-" + key), .label = Text(status)})}}),
          Text(currency(total), {.style = theme.bodyMedium()}),
      };
      if (const auto supplier = _supplierName(intAt(row, "supplier_id")))
        lines.push_back(Text("Supplier: " + *supplier, {.style = theme.bodySmall()}));
      const auto notes = textAt(row, "notes");
      if (notes)
        lines.push_back(Text(*notes, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
      std::vector<Widget> buttons;
      // The status picks the step on offer: approval while pending, conversion once approved, so
      // one card never shows both. Approval also needs the right to manage the organization.
      if (status == "pending_approval" && admin)
        buttons.push_back(FilledButton({.key = ValueKey("request-approve-" + key),
                                        .onPressed = unlessBusy([this, id] { _pickSupplierAndApprove(id); }),
                                        .child = Text("Approve + supplier")}));
      if (status == "approved")
        buttons.push_back(FilledButton({.key = ValueKey("request-create-po-" + key),
                                        .onPressed = unlessBusy([this, id] { _createPo(id); }),
                                        .child = Text("Create PO")}));
      const std::string link = textAt(row, "affiliate_url").value_or("");
      if (!link.empty()) {
        // The notes decide the label alone; both kinds of link open through _openAffiliate.
        // "Purchasing list · supplier 2" gives "Open cart", while missing notes or any other
        // beginning give "Buy parts".
        const bool list = notes && notes->starts_with("Purchasing list");
        buttons.push_back(OutlinedButton(
            {.key = ValueKey("request-link-" + key),
             .onPressed = unlessBusy([this, link] { _openAffiliate(link); }),
             .child = Row({.mainAxisSize = MainAxisSize::min,
                           .spacing = 6,
                           .children = {Icon(Icons::open_in_new, {.size = 16}),
                                        Text(list ? "Open cart" : "Buy parts")}})}));
      }
      if (!buttons.empty()) lines.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}));
      out.push_back(card("request-" + key, std::move(lines)));
    }
  }

  void snack(const std::string& text, std::optional<Color> color = std::nullopt) {
    (void)ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4), .backgroundColor = color}));
  }

  // The first load shows its failure with a retry; a later one keeps what is shown and says why.
  base::Future<void> _load() {
    // Results are gathered in locals and stored in one setState. A failure halfway therefore
    // leaves the earlier lists whole, and no build sees new requests beside old suppliers.
    try {
      auto requests = co_await services_.listOpen();
      auto suppliers = co_await services_.getSuppliers();
      auto demand = co_await services_.openDemand();
      std::vector<BuyWeekLine> buyWeek;
      // The buy week is the one optional read: if it fails, its section disappears and the rest
      // still loads. A failure in any of the three reads above goes to the outer catch and stores
      // nothing.
      try {
        buyWeek = co_await services_.loadBuyWeek();
      } catch (...) {
      }
      if (!mounted()) co_return;
      setState([&] {
        requests_ = std::move(requests);
        suppliers_ = std::move(suppliers);
        demand_ = std::move(demand);
        buyWeek_ = std::move(buyWeek);
        loadError_.reset();
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      const std::string error = failureText(std::current_exception());
      // loadError_ counts as well as loading_, so when a reload set off by a table change fails
      // while the error page is up, the page takes the new text. With lists on screen neither is
      // set, and the failure becomes a snack bar.
      if (loading_ || loadError_) {
        setState([&] {
          loadError_ = error;
          loading_ = false;
        });
      } else {
        snack(error);
      }
    }
  }
  void _retry() {
    setState([&] { loading_ = true; });
    base::unawaited(_load());
  }

  Task<> _memberships() { co_await services_.showStoreMemberships(context()); }

  Task<> _sendHouse(std::string houseId, std::string name) {
    setState([&] { busy_ = true; });
    try {
      const HousePurchaseSendResult result = co_await services_.sendHouseBuyList(houseId);
      // Reloading while busy_ is still set keeps the buttons off until the demand has been read
      // again. _load deals with its own failures, so the catch below reports those of the send.
      co_await _load();
      if (mounted()) snack(result.message);
    } catch (...) {
      if (mounted()) snack("Could not send " + name + ": " + failureText(std::current_exception()));
    }
    // Reached after success and failure alike, because the catch does not return.
    if (mounted()) setState([&] { busy_ = false; });
  }

  Task<> _pickSupplierAndApprove(std::int64_t requestId) {
    // An approval always carries a supplier id, so without loaded suppliers there is nothing to
    // choose from and no dialog opens.
    if (suppliers_.empty()) {
      snack("Add a supplier first.");
      co_return;
    }
    std::vector<SimpleDialogChoice> choices;
    for (const auto& supplier : suppliers_)
      choices.push_back({std::to_string(supplier.id()), supplier.supplierName().value_or("Supplier")});
    const auto chosen = co_await showSimpleDialog(context(), "Select supplier", std::move(choices));
    if (!mounted() || !chosen) co_return;
    // The choices were keyed with std::to_string on the supplier ids, so std::stoll turns the
    // answer back into the same id. A dialog closed without a choice has already returned above.
    co_await _approve(requestId, std::stoll(*chosen));
  }

  // One approval or conversion under the busy flag; a thrown failure becomes its message, so
  // busy never stays set.
  base::Future<std::optional<std::string>> _whileBusy(
      std::function<base::Future<std::optional<std::string>>()> action) {
    // The result keeps the convention of the approve and convert services: none means done, a text
    // is the failure to show. The action is a by-value parameter, so it stays alive in this
    // coroutine's frame across the await.
    setState([&] { busy_ = true; });
    std::optional<std::string> message;
    try {
      message = co_await action();
    } catch (...) {
      message = failureText(std::current_exception());
    }
    // Cleared before the caller shows a message or reloads, so the buttons work again during that
    // reload, unlike in _sendHouse.
    if (mounted()) setState([&] { busy_ = false; });
    co_return message;
  }

  Task<> _approve(std::int64_t requestId, std::int64_t supplierId) {
    // Capturing by reference works because both ids live in this coroutine's frame, which stays
    // suspended until _whileBusy has finished.
    const auto message =
        co_await _whileBusy([&] { return services_.approve(requestId, supplierId); });
    if (!mounted()) co_return;
    if (message) {
      snack(*message);
      co_return;
    }
    co_await _load();
  }

  Task<> _createPo(std::int64_t requestId) {
    const auto message =
        co_await _whileBusy([&] { return services_.convertToPurchaseOrder(requestId); });
    if (!mounted()) co_return;
    if (message) {
      snack(*message);
      co_return;
    }
    // Shown before the reload, so if that reload fails its own message comes after this one.
    snack("Purchase order created.");
    co_await _load();
  }

  Task<> _createPosGroupedBySupplier() {
    // Counts the rows on screen that are approved and have a supplier; a pending request or one
    // without a supplier is passed over. The number serves the check and the question only:
    // convertGrouped takes no list and selects the requests itself, so its set can differ if they
    // changed since the last load.
    std::size_t count = 0;
    for (const auto& row : requests_)
      if (textAt(row, "status") == "approved" && intAt(row, "supplier_id")) ++count;
    if (count == 0) {
      snack("No approved requests with a supplier. Approve each request and choose a supplier first.");
      co_return;
    }
    const bool go = co_await confirmDialog(
        context(), {.title = "Create POs by supplier?",
                    .message = "This merges " + plural(count, "approved request") +
                               " into one purchase order per supplier/vendor.",
                    .confirmLabel = "Create POs",
                    .filledConfirm = true,
                    .keyPrefix = "pos-by-supplier"});
    if (!mounted() || !go) co_return;
    setState([&] { busy_ = true; });
    // A failure can arrive as an exception or as an answer that starts with "Error:". The catch
    // writes the first in the form of the second, so a single test below handles both.
    std::string answer;
    try {
      answer = co_await services_.convertGrouped();
    } catch (...) {
      answer = "Error: " + failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    setState([&] { busy_ = false; });
    if (answer.starts_with("Error:")) {
      snack(trimText(answer.substr(7)), WexloomTheme::of(context()).error());
      co_return;
    }
    snack(answer);
    co_await _load();
    // Checked again because the reload suspended as well, and pushing a route needs the context.
    if (mounted()) co_await _push("/purchase-orders");
  }

  Task<> _push(std::string path) { (void)co_await Router::of(context()).push(std::move(path)); }

  Task<> _openAffiliate(std::string url) {
    if (url.empty()) co_return;
    std::string target;
    try {
      // Worked out in its own try, so a link for which affiliateUrlFor throws shows its message
      // and nothing is opened.
      target = PurchaseRequestService::affiliateUrlFor(url);
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
      co_return;
    }
    try {
      co_await services_.openUrl(target);
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
    }
  }

  PurchaseRequestDeskServices services_;
  std::vector<base::Json> requests_;
  std::vector<SupplierRow> suppliers_;
  std::vector<HousePurchaseDemandLine> demand_;
  std::vector<BuyWeekLine> buyWeek_;
  std::optional<std::string> loadError_;
  // True from the start, so the first build shows the spinner and a failing first load leads to
  // the error page instead of a snack bar.
  bool loading_ = true;
  bool busy_ = false;
};

}  // namespace

PurchaseRequestDeskServices PurchaseRequestDeskServices::app() {
  PurchaseRequestDeskServices s;
  // Several lambdas below keep a reference to this instance, so it has to outlive every copy of
  // the returned services.
  auto& requests = PurchaseRequestService::instance();
  s.listOpen = [&requests] { return requests.listOpen(); };
  s.getSuppliers = [] { return PurchaseOrderService::instance().getSuppliers(); };
  s.openDemand = [] { return HousePurchasingService::instance().openDemand(); };
  s.loadBuyWeek = [] { return MakeBuyWeekService::instance().load(); };
  s.sendHouseBuyList = [](std::string houseId) {
    return HousePurchasingService::instance().sendHouseBuyList(std::move(houseId));
  };
  s.canManageOrganization = [] { return AuthService::instance().canManageOrganization(); };
  s.approve = [&requests](std::int64_t id, std::int64_t supplier) { return requests.approve(id, supplier); };
  s.convertToPurchaseOrder = [&requests](std::int64_t id) { return requests.convertToPurchaseOrder(id); };
  s.convertGrouped = [&requests] { return requests.convertApprovedRequestsGroupedBySupplier(); };
  // This lambda is a coroutine and captures nothing: captures would belong to the lambda object
  // and not to the coroutine's frame, so what it needs after suspending comes in as by-value
  // parameters.
  s.orderOnline = [](BuildContext& context, std::string name, std::string query,
                      std::string why) -> base::Future<void> {
    // The label of a buy-week line serves as both the name and the part number, the sheet's first
    // two values.
    co_await OrderOnlineSheet::show(context, name, name, std::move(query), std::move(why));
  };
  s.showStoreMemberships = [](BuildContext& context) -> base::Future<void> {
    co_await app::showStoreMemberships(context);  // the list screen has no use for the result
  };
  s.openUrl = [](std::string url) { return plugins::launchUrl(std::move(url)); };
  return s;
}

PurchaseRequestDeskServices PurchaseRequestDeskServices::current() {
  // An override replaces the whole set and is not merged member by member, so a test should start
  // from app() and change what it needs. The caller gets a copy.
  return overridden() ? *overridden() : app();
}

void PurchaseRequestDeskServices::setForTesting(std::optional<PurchaseRequestDeskServices> services) {
  overridden() = std::move(services);
}

PurchaseRequestListWidget::PurchaseRequestListWidget(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> PurchaseRequestListWidget::createState() const {
  return std::make_shared<PurchaseRequestListState>();
}

}  // namespace app
