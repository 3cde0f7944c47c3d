// The house screen's Money tab: the budget card (rehab cap, or contract and draws for a new build),
// the buy list with its add, tick and delete, and handing the open lines to purchasing.
#include <algorithm>
#include <cctype>

#include "app/models/two_product_ops.h"
#include "app/plan/add_house_materials_sheet.h"
#include "app/plan/house_plan_screen_state.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/services/house_plan/house_purchasing.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/confirm_dialog.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {

using namespace ui;

namespace {

const IconData kCart{0xe8cc};

// Only adds an "s", so it suits words with a regular plural: 0 gives "0 materials" and 1 gives "1
// material".
std::string plural(int n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// "Draws paid" → "draws-paid": the key of a figure's amount.
std::string figureKey(const std::string& label) {
  // The key follows the label, so rewording a label also renames the key of its amount. The cast
  // to unsigned char is needed because std::tolower is undefined for negative values, which a
  // signed char gives for bytes above 127.
  std::string key = "house-money-";
  for (const char c : label)
    key += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// The key sits on the amount and not on the label, so a lookup by key finds the formatted money. A
// warning changes the colour of the amount alone.
Widget moneyStat(const WexloomTheme& theme, const HousePlanScreenState::MoneyFigure& figure) {
  return Column(
      {.crossAxisAlignment = CrossAxisAlignment::start,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 2,
       .children = {Text(figure.label,
                         {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                    Text(ZivoZoreEngine::money(figure.amount),
                         {.key = ValueKey(figureKey(figure.label)),
                          .style = theme.titleMedium().merge(
                              {.color = figure.warning ? theme.error() : theme.primaryText(),
                               .fontWeight = 700})})}});
}

// An open line is neither bought nor tied to a purchase request. The button's visibility and the
// count in the question both use this test, so the two agree on what is left to send.
bool isOpen(const HouseBuyItem& item) { return !item.isBought && !item.purchaseRequestId; }

}  // namespace

// Builds the card's content as plain data, without widgets, in one of two forms. A new build is
// measured by its ledger, and any other house by spending against the rehab cap.
HousePlanScreenState::BudgetCardModel HousePlanScreenState::budgetCard(
    const HousePlanBundle& bundle) {
  const HouseBudgetLine budget = bundle.budget();
  BudgetCardModel card;
  // Set for both forms from the budget line, so on a new build the bar's warning colour follows
  // the budget and not the margin.
  card.over = budget.isOver();
  if (bundle.house.builder.isNewBuild()) {
    // The bar shows how much of the contract is drawn. A figure's third value is its warning flag:
    // the margin warns only when it is below zero.
    const BuilderLedger ledger = bundle.ledger();
    card.title = "Contract, draws, and cost";
    card.progress = ledger.drawnRatio();
    card.figures = {{"Contract", ledger.contract},
                    {"Draws paid", ledger.drawsPaid},
                    {"Cost", ledger.cost},
                    {"Margin", ledger.margin(), ledger.margin() < 0}};
    // Shown only when selections cost more than their allowances: 12,500 against 10,000 adds a
    // figure of 2,500, while equal totals add nothing.
    if (ledger.actualTotal > ledger.allowanceTotal)
      card.figures.push_back({"Selection over", ledger.actualTotal - ledger.allowanceTotal, true});
    card.note =
        "Tap to set construction budget. Draws bill the contract. Cost is labor, buy list, and "
        "phase actuals.";
    return card;
  }
  card.title = "Rehab vs actual";
  // The test for a positive budget avoids a division by zero and leaves the bar empty without a
  // cap. Spending 50,000 of 40,000 is 1.25 and is clamped to a full bar; the overrun then shows in
  // the colour and the "Over" figure.
  card.progress = budget.budget > 0 ? std::clamp(budget.spent / budget.budget, 0.0, 1.0) : 0.0;
  card.figures = {{"Rehab", budget.budget}, {"Allocated", budget.allocated}, {"Spent", budget.spent}};
  // Without a cap there is nothing left or over: "Left" would repeat the amount spent.
  if (budget.budget > 0)
    card.figures.push_back({card.over ? "Over" : "Left", budget.difference(), card.over});
  card.note =
      "Tap to set the rehab cap. Phase budgets allocate it. Bought items and phase actuals are "
      "spend.";
  return card;
}

// Bought wins over everything else and ends the text there. Otherwise the state comes first, then
// the inventory part, then the origin: an unsent CSV line with part id 12 and no part number reads
// "Check off when bought · Inventory part #12 · Imported".
std::string HousePlanScreenState::buyItemSubtitle(const HouseBuyItem& item) {
  if (item.isBought) return "Bought";
  std::string text = item.purchaseRequestId ? "Sent to purchasing" : "Check off when bought";
  // An id of zero or less counts as no part. An empty part number is treated like a missing one,
  // so the text never ends in a bare "Inventory".
  if (item.partId && *item.partId > 0)
    text += " · Inventory " + (item.partNumber && !item.partNumber->empty()
                                   ? *item.partNumber
                                   : "part #" + std::to_string(*item.partId));
  // Any other source adds nothing to the text.
  if (item.source == "scan")
    text += " · Scanned";
  else if (item.source == "csv")
    text += " · Imported";
  return text;
}

// The estimate is left out when it is not above zero, so 3 lines without prices give just "Added 3
// materials".
std::string HousePlanScreenState::materialsAddedMessage(int count, double estimatedTotal) {
  std::string text = "Added " + plural(count, "material");
  if (estimatedTotal > 0) text += " · " + ZivoZoreEngine::money(estimatedTotal) + " estimated";
  return text;
}

// Lays the tab out as one flat list in three stretches: the card and the list's heading, one row
// per buy item, and the send button with its explanation.
Widget HousePlanScreenState::moneyTab(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  // Read without a check, so bundle_ must be loaded before this tab is built.
  const HousePlanBundle& b = *bundle_;
  const BudgetCardModel card = budgetCard(b);
  std::vector<Widget> figures;
  for (const auto& figure : card.figures) figures.push_back(moneyStat(theme, figure));
  // The whole card is the tap target, and it opens the same amount prompt for a new build as for a
  // rehab.
  std::vector<Widget> items{Card(
      {.key = ValueKey("house-budget-card"),
       .margin = EdgeInsets::all(0),
       .child = InkWell(
           {.onTap = [this] { editRehab(); },
            .borderRadius = BorderRadius::circular(12),
            .child = Padding(
                {.padding = EdgeInsets::all(16),
                 .child = Column(
                     {.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .mainAxisSize = MainAxisSize::min,
                      .spacing = 10,
                      .children = {Text(card.title,
                                        {.key = ValueKey("house-budget-title"),
                                         .style = theme.titleMedium().merge({.fontWeight = 700})}),
                                   LinearProgressIndicator(
                                       {.key = ValueKey("house-budget-progress"),
                                        .value = card.progress,
                                        .color = card.over ? theme.error() : theme.primary(),
                                        .backgroundColor = theme.alternate(),
                                        .minHeight = 6}),
                                   Wrap({.spacing = 24, .runSpacing = 8, .children = std::move(figures)}),
                                   Text(card.note, {.style = theme.bodySmall().merge(
                                                        {.color = theme.secondaryText()})})}})})})})};

  items.push_back(Row(
      {.children = {Expanded({.child = Text("Buy list", {.style = theme.titleMedium()})}),
                    TextButton({.key = ValueKey("house-buy-add"),
                                .onPressed = [this] { addBuyItem(); },
                                .child = Row({.mainAxisSize = MainAxisSize::min,
                                              .spacing = 4,
                                              .children = {Icon(Icons::add), Text("Add")}})})}}));
  // The hint joins the head of the list, so an empty buy list needs no special case in the index
  // arithmetic further down.
  if (b.buyItems.empty())
    items.push_back(Text(
        "What to pick up — 2x4s, mud, paint. Import a CSV takeoff or photograph a supply list and "
        "the quantities, prices, and inventory parts come across with it.",
        {.key = ValueKey("house-buy-empty"),
         .style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
  // False for an empty list too, so the button and its explanation appear only when there is
  // something to send.
  const bool anyOpen = std::any_of(b.buyItems.begin(), b.buyItems.end(), isOpen);
  std::vector<Widget> tail;
  if (anyOpen) {
    // While busy_ is set the button gets an empty handler, so a tap cannot start a second send.
    tail.push_back(OutlinedButton(
        {.key = ValueKey("house-buy-send"),
         .onPressed = busy_ ? std::function<void()>() : [this] { sendBuyListToPurchasing(); },
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .spacing = 6,
                       .children = {Icon(kCart), Text("Send to purchasing")}})}));
    tail.push_back(Text(
        "Goes to the same purchasing queue as every other job, tagged to this house so the cost "
        "comes back here.",
        {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  }
  // An imported take-off can hold thousands of lines: their rows are built as they scroll into
  // view, from a copy that a later reload cannot change under the list.
  auto head = std::make_shared<const std::vector<Widget>>(std::move(items));
  // The three parts are shared with the row builder, which is called after this method has
  // returned and its locals are gone.
  auto buy = std::make_shared<const std::vector<HouseBuyItem>>(b.buyItems);
  auto end = std::make_shared<const std::vector<Widget>>(std::move(tail));
  // Maps one index onto the three parts in turn. With 2 head widgets, 3 items and 2 tail widgets
  // there are 7 rows: index 4 is item 2, and index 5 is the first tail widget.
  return tabList(static_cast<int>(head->size() + buy->size() + end->size()),
                 [this, head, buy, end](BuildContext& c, int i) -> Widget {
                   auto at = static_cast<std::size_t>(i);
                   if (at < head->size()) return (*head)[at];
                   // Subtracted only once the index is known to lie past the head; the value is
                   // unsigned and would wrap around otherwise.
                   at -= head->size();
                   if (at < buy->size()) return buyItemRow(c, (*buy)[at]);
                   return (*end)[at - buy->size()];
                 },
                 64, 8);
}

// Every key in the row is built from the item's id, so it stays with the item when lines above it
// are removed. The handlers capture copies of the item, because they run long after the reference
// passed in here.
Widget HousePlanScreenState::buyItemRow(BuildContext& context, const HouseBuyItem& item) {
  const auto& theme = WexloomTheme::of(context);
  const std::string k = "house-buy-" + item.id;
  return ListTile(
      {.key = ValueKey(k),
       .leading = Checkbox({.key = ValueKey(k + "-bought"),
                            .value = item.isBought,
                            .onChanged =
                                [this, item](std::optional<bool> v) {
                                  // A checkbox reporting no value counts as unticked.
                                  setBuyItemBought(item, v.value_or(false));
                                }}),
       .title = Text(item.displayLine(), {.key = ValueKey(k + "-line")}),
       .subtitle = Text(buyItemSubtitle(item),
                        {.key = ValueKey(k + "-subtitle"),
                         .style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
       .trailing = IconButton({.key = ValueKey(k + "-delete"),
                               .onPressed = [this, item] { deleteBuyItem(item); },
                               .tooltip = "Delete",
                               .child = Icon(Icons::delete_outline)})});
}

// Takes the item by value: the coroutine's own copy survives the waits even if the row that
// started it is rebuilt meanwhile. Without edit rights it returns before any call to the service.
Task<> HousePlanScreenState::setBuyItemBought(HouseBuyItem item, bool bought) {
  if (!canEdit()) co_return;
  co_await HousePlanService::instance().setBuyItemBought(item.id, bought);
  // Reloads after the write has finished, so the card's figures and the row's subtitle come from
  // the stored state. If the write throws, this step is skipped.
  co_await load();
}

// Deletes straight away, with no question first, and follows the same order of write and then
// reload.
Task<> HousePlanScreenState::deleteBuyItem(HouseBuyItem item) {
  if (!canEdit()) co_return;
  co_await HousePlanService::instance().deleteBuyItem(item.id);
  co_await load();
}

// The sheet is given the house's phases, or an empty list while no bundle is loaded.
Task<> HousePlanScreenState::addBuyItem() {
  if (!canEdit()) co_return;
  const auto added = co_await AddHouseMaterialsSheet::show(
      context(), widget().houseId,
      bundle_ ? bundle_->phases : std::vector<HousePhaseRecord>{});
  // No result means nothing was reported as added, so both the reload and the message are skipped.
  if (!added) co_return;
  co_await load();
  // Comes after the reload, so the new lines are fetched by the time the message names their
  // count.
  showMessage(materialsAddedMessage(added->count, added->estimatedTotal));
}

// Checks bundle_ again after the prompt, since it may have changed while the user was typing.
// Dismissing the prompt changes nothing.
Task<> HousePlanScreenState::editRehab() {
  if (!canEdit() || !bundle_) co_return;
  const auto amount = co_await promptMoney("Rehab budget", bundle_->house.rehabBudget);
  if (!amount || !bundle_) co_return;
  // Refers into bundle_ and is used only to build the argument below, before that call suspends;
  // it must not be read after the reload.
  const HouseRecord& house = bundle_->house;
  // Entering 0 removes the cap instead of storing a zero, while 25000 is stored as it is.
  co_await HousePlanService::instance().updateHouse(
      *amount == 0 ? house.copyWith({.clearRehabBudget = true})
                   : house.copyWith({.rehabBudget = *amount}));
  co_await load();
}

// Asks before sending and only starts the work; sendBuyList() does the sending and reports the
// outcome.
Task<> HousePlanScreenState::sendBuyListToPurchasing() {
  if (!canEdit() || !bundle_) co_return;
  // Counted again at the tap, because the button was drawn from an earlier look at the list.
  const int open = static_cast<int>(std::count_if(bundle_->buyItems.begin(),
                                                  bundle_->buyItems.end(), isOpen));
  if (open == 0) {
    showMessage("Nothing to send — every line is bought or ordered.");
    co_return;
  }
  // Put together before the dialog opens, so nothing is read from bundle_ after that wait.
  const std::string question =
      plural(open, "material") + " from " + bundle_->house.name +
      " go to the purchasing desk, tagged to this house so the cost tracks back here.";
  const bool send = co_await confirmDialog(context(), {.title = "Send to purchasing",
                                                        .message = question,
                                                        .confirmLabel = "Send",
                                                        .keyPrefix = "house-buy-send"});
  if (!send) co_return;
  // Passes a function rather than a started task, so longAction decides when the send begins.
  co_await longAction([this] { return sendBuyList(); });
}

// Hands over the house id and not the counted lines, so the number in the question is not part of
// the request. The message shown is the service's own, with a button that leads to the purchase
// requests.
Task<> HousePlanScreenState::sendBuyList() {
  const HousePurchaseSendResult result =
      co_await HousePurchasingService::instance().sendHouseBuyList(widget().houseId);
  showMessageOpening(result.message, "Open purchasing", "/purchase-requests",
                     std::chrono::seconds(4));
}

}  // namespace app
