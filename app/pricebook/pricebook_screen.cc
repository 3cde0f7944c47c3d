/*
 * Shows the pricebook as a list grouped by category and edits it through dialogs. The screen state
 * loads items from the service, and once a write succeeds while the screen is still mounted it
 * loads them again instead of patching its own list. Adding or editing opens a dialog that holds
 * its numbers as field text, parses them when the hint, the margin calculation or the save needs
 * them, and closes with true after a save so that the screen reloads. The service pointer and
 * parts loader given to the screen are passed on to that dialog. Work after an await checks that
 * the widget is still mounted before it touches state or context.
 */
#include "app/pricebook/pricebook_screen.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/models/service_item.h"
#include "app/models/trade_type.h"
#include "app/services/pricebook/pricebook_service.h"
#include "app/utils/field_numbers.h"
#include "app/utils/money.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/future.h"
#include "engine/core/framework_errors.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kPriceIcon{0xf05b};
const Color kDeleteRed(0xfff44336);

// The amount goes to the formatter as decimal text, so no binary floating point rounding gets in
// here. The currency is fixed to US dollars.
std::string currency(Money amount) { return intl::formatCurrency(amount.toString(), "USD"); }

// A number as the dialog's fields read it ("1250.5", "$1,250.50", "40%"); anything else
// (exponents too) is no number.
std::optional<Money> parseNumber(const std::string& text) {
  // Money is tried first and percent only sees what money refused, so the caller gets a plain
  // number and cannot tell which reading matched. Callers choose what none means: zero for cost
  // and charge, no value for hours, margin and list price.
  if (auto money = fieldNumber(text, NumberKind::money)) return money;
  return fieldNumber(text, NumberKind::percent);
}

// None becomes blank text, which _save reads back as none, so an unset value stays apart from a
// real 0.00 through an edit.
std::string twoPlaces(const std::optional<Money>& value) {
  return value ? value->toString(2) : "";
}

// A flat price stands alone; other unit types put their short label straight after the amount in
// the item's row.
std::string priceSuffix(ServiceUnitType type) {
  return type == ServiceUnitType::flat ? "" : std::string(serviceUnitTypeShortLabel(type));
}

// The parts of an item's subtitle that apply, joined.
std::string subtitleOf(const ServiceItem& item) {
  // Zero counts as not set for margin and material cost, so a row never shows an empty claim such
  // as a 0% margin. Each piece added is non-empty, which lets the joining loop use an empty result
  // as its test for the first piece.
  std::vector<std::string> parts;
  if (item.description && !item.description->empty()) parts.push_back(*item.description);
  if (item.partId) parts.push_back("Linked part");
  if (item.marginPercent && *item.marginPercent > Money())
    parts.push_back(item.marginPercent->toString(0) + "% margin");
  if (item.materialCost > Money()) parts.push_back("Cost " + currency(item.materialCost));
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// A missing key and a JSON null both give none, but an empty string comes back as a value.
// Integers turn into digits, so 42 gives "42", and other kinds come back as their JSON text, so
// true gives "true".
std::optional<std::string> textOf(const base::Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return it->dump();
}

// Only an integer id counts. A row whose id is the string "7" gives none, so it gets no menu entry
// and _choosePart cannot match it.
std::optional<std::int64_t> partIdOf(const base::Json& row) {
  auto it = row.find("id");
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// A missing key or a value that Money cannot read counts as zero, so callers need no error path
// and test for above zero where it matters.
Money partMoney(const base::Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end()) return Money();
  return Money::fromJson(*it).value_or(Money());
}

}  // namespace

// The linked-part menu's text for one row of the parts table.
std::string pricebookPartLabel(const base::Json& part) {
  const std::string description = trimmedText(textOf(part, "description").value_or(""));
  std::string number;
  // Keys are tried in order of preference, and the first that is neither missing nor null ends the
  // search.
  for (const char* key : {"part_number", "mfg_part_number", "part_id"}) {
    if (auto v = textOf(part, key)) {
      number = trimmedText(*v);
      break;
    }
  }
  const std::string cost = " · cost " + currency(partMoney(part, "cost"));
  // The label falls back step by step: "Air filter (F-12) · cost $4.50" with both texts, then the
  // description or the number alone, then the row id. The cost is shown in each case, as $0.00
  // when the row has none.
  if (!description.empty() && !number.empty()) return description + " (" + number + ")" + cost;
  if (!description.empty()) return description + cost;
  if (!number.empty()) return number + cost;
  return "Part #" + textOf(part, "id").value_or("") + cost;
}

// The hint under the dialog's prices; empty when there is none.
std::string pricebookPricingHint(const std::string& costText, const std::string& chargeText,
                                 const std::string& listText, const std::string& marginText,
                                 bool chargeFromMargin) {
  // Blank or unreadable text counts as zero here and ends in an empty hint, so half-typed input
  // shows nothing. This test also keeps the charge above zero for the division below.
  const Money cost = parseNumber(costText).value_or(Money());
  const Money charge = parseNumber(chargeText).value_or(Money());
  if (cost <= Money() || charge <= Money()) return "";
  const Money hundred = Money::fromInt(100);
  // Margin is a share of the charge, not of the cost: cost 60 and charge 100 give (100 − 60) × 100
  // ÷ 100 = 40.0. Multiplying before dividing leaves a single rounding, to one decimal. A charge
  // under the cost gives a negative figure: cost 100 and charge 80 give −25.0.
  const Money actual = *Money::divide((charge - cost) * hundred, charge, 1);
  std::string hint = "Cost " + currency(cost) + " → charge " + currency(charge) + " (" +
                     actual.toString(1) + "% margin)";
  const auto list = parseNumber(listText);
  const auto margin = parseNumber(marginText);
  // The saving is a share of the list price: list 125 and charge 100 give 25 × 100 ÷ 125 = 20.0%.
  // The list is above a positive charge here, so the divisor cannot be zero. The stored margin
  // appears only when this line does not, and only while the charge is typed by hand, since
  // otherwise the charge already follows from it.
  if (list && *list > charge) {
    const Money saves = *Money::divide((*list - charge) * hundred, *list, 1);
    hint += "\nList " + currency(*list) + " · customer saves " + saves.toString(1) + "%";
  } else if (margin && *margin > Money() && !chargeFromMargin) {
    hint += "\nStored target margin: " + margin->toString(1) + "%";
  }
  return hint;
}

// The charge a cost earns at a margin of the charge, to the cent; none when either is not above
// zero. A margin of 100 or more would divide by nothing, so the cost itself.
std::optional<Money> pricebookChargeFromMargin(const std::string& costText,
                                               const std::string& marginText) {
  const Money cost = parseNumber(costText).value_or(Money());
  const Money margin = parseNumber(marginText).value_or(Money());
  // None tells _recalculate to leave the charge field as it is, so clearing the cost or margin
  // does not wipe the price.
  if (cost <= Money() || margin <= Money()) return std::nullopt;
  const Money hundred = Money::fromInt(100);
  // At 100 the divisor below would be 0, and above 100 it would be negative: a margin of 120 would
  // divide by −20 and turn the charge negative.
  if (margin >= hundred) return cost.roundedTo(2);
  // Cost 60 at margin 40 gives 6000 ÷ 60 = 100.00, and the hint's formula turns that back into
  // 40.0%. Cost 10 at margin 35 gives 1000 ÷ 65, which becomes 15.38.
  return Money::divide(cost * hundred, hundred - margin, 2);
}

namespace {

// Creates an item when none is given and edits the given one otherwise. It closes with true after
// a successful save and false on Cancel, which _openItem uses to decide whether to reload.
class ItemDialog : public StatefulWidget {
 public:
  ItemDialog(PricebookService* service, PricebookPartsLoader loadParts,
             std::optional<ServiceItem> item)
      : service(service), loadParts(std::move(loadParts)), item(std::move(item)) {}
  std::shared_ptr<StateBase> createState() const override;

  // Not owned. Null means the shared service instance, and a pointer that is given must outlive
  // the dialog and any save it has started.
  PricebookService* service;
  // May be empty, in which case the dialog has no parts to offer and does not wait for any.
  PricebookPartsLoader loadParts;
  // The dialog's own copy, so a reload of the screen's list cannot change what is being edited.
  std::optional<ServiceItem> item;
};

class ItemDialogState : public State<ItemDialog> {
 public:
  // Copies the item into the fields once. From then on the controllers and flags hold the edit,
  // and the item is read again only for the title and as the base of the update.
  void initState() override {
    const auto& item = widget().item;
    if (item) {
      name_->setText(item->name);
      category_->setText(item->category);
      description_->setText(item->description.value_or(""));
      charge_->setText(item->basePrice.toString(2));
      hours_->setText(twoPlaces(item->laborHours));
      cost_->setText(item->materialCost.toString(2));
      margin_->setText(item->marginPercent ? item->marginPercent->toString(1) : "");
      list_->setText(twoPlaces(item->listPrice));
      unitType_ = item->unitType;
      partId_ = item->partId;
      showList_ = item->showListOnInvoice;
      // A stored margin above zero starts with the switch on, which makes the charge read-only.
      // The stored charge still stands at first: opening an item does not recalculate it, only a
      // change to the cost, margin, part or switch does.
      fromMargin_ = item->marginPercent && *item->marginPercent > Money();
    } else {
      // A new item starts in the same category that _save falls back to when the field is left
      // blank.
      category_->setText("General");
    }
    _loadParts();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto outline = BorderRadius::circular(8);
    TextStyle heading = theme.titleSmall();
    heading.fontWeight = 700;
    TextStyle note = theme.bodySmall();
    note.color = theme.secondaryText();
    // The unit type decides both the charge label and whether the hours field exists. The hours
    // text lives in its controller, so it survives a switch to another type and back.
    const bool perHour = unitType_ == ServiceUnitType::perHour;
    // The drop-downs draw no label of their own.
    TextStyle label = theme.bodyMedium();

    std::vector<DropdownMenuItem<ServiceUnitType>> unitItems;
    for (ServiceUnitType t : kServiceUnitTypes)
      unitItems.push_back({t, Text(std::string(serviceUnitTypeLabel(t)))});

    Widget partMenu;
    // The menu waits for the parts, because before they arrive there would be no entry to match an
    // already linked partId_.
    if (partsLoading_) {
      partMenu = LinearProgressIndicator();
    } else {
      std::vector<DropdownMenuItem<std::int64_t>> partItems;
      // Rows without an integer id are left out, since the id is the value that the menu reports
      // and the item stores.
      for (const auto& part : parts_)
        if (auto id = partIdOf(part))
          partItems.push_back({*id, Text(pricebookPartLabel(part),
                                         {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
      partMenu = DropdownButton<std::int64_t>(
          {.key = ValueKey("item-part"),
           .value = partId_,
           .items = std::move(partItems),
           .onChanged = [this](std::optional<std::int64_t> id) { _choosePart(id); },
           .decoration = {.borderRadius = outline},
           .isExpanded = true,
           .noValue = Text("None — enter cost manually")});
    }

    // Blank charge and cost are saved as 0, the others as none.
    auto number = [&](const char* key, std::shared_ptr<TextEditingController> c,
                      InputDecoration d, NumberRules rules, bool readOnly = false,
                      std::function<void(const std::string&)> changed = {}) {
      // The decoration is a by-value parameter, so the shared outline can be added here without
      // each caller repeating it.
      d.borderRadius = outline;
      // A field without its own handler still calls setState with nothing to change. The hint is
      // computed in build from the controllers' text, so without that rebuild it would lag behind
      // the typing.
      return NumberFormField({.key = ValueKey(key),
                              .controller = std::move(c),
                              .decoration = std::move(d),
                              .rules = std::move(rules),
                              .readOnly = readOnly,
                              .onChanged = changed ? std::move(changed)
                                                   : [this](const std::string&) { setState([] {}); }});
    };
    // Shared by cost and list price, which unlike the charge do not ask for negative numbers.
    const NumberRules money{.kind = NumberKind::money};

    // The charge is read-only while it comes from the margin; otherwise the next _recalculate
    // would overwrite whatever was typed.
    std::vector<Widget> chargeRow{Expanded({.child = number(
        "item-charge", charge_,
        {.labelText = perHour ? "Shop rate ($/hr)" : "Charge price ($)",
         .helperText = "What the customer pays",
         .prefixText = "$ "},
        // A discount item charges below 0.
        {.kind = NumberKind::money, .negative = true}, fromMargin_)})};
    if (perHour)
      chargeRow.push_back(Expanded({.child = number("item-hours", hours_, {.labelText = "Book hrs"},
                                                    {.kind = NumberKind::hours})}));

    // Name, category and description are plain text fields, not number form fields. The name is
    // required, and _save checks that itself before it asks the form to validate.
    std::vector<Widget> content{
        TextField({.key = ValueKey("item-name"),
                   .controller = name_,
                   .decoration = {.labelText = "Service name *", .borderRadius = outline},
                   .autofocus = true}),
        TextField({.key = ValueKey("item-category"),
                   .controller = category_,
                   .decoration = {.labelText = "Category",
                                  .hintText = "e.g. Materials, Labor, Delivery",
                                  .borderRadius = outline}}),
        TextField({.key = ValueKey("item-description"),
                   .controller = description_,
                   .decoration = {.labelText = "Description (optional)", .borderRadius = outline},
                   .maxLines = 2}),
        Text("Pricing type", {.style = label}),
        DropdownButton<ServiceUnitType>(
            {.key = ValueKey("item-pricing"),
             .value = unitType_,
             .items = std::move(unitItems),
             .onChanged =
                 [this](std::optional<ServiceUnitType> t) {
                   // An empty choice is ignored because unitType_ must hold a value.
                   if (t) setState([&] { unitType_ = *t; });
                 },
             .decoration = {.borderRadius = outline},
             .isExpanded = true}),
        Text("Cost & margin", {.style = heading}),
        Text("Link a part for OEM cost, set a margin to compute the charge, or type the price "
             "yourself.",
             {.style = note}),
        Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                .spacing = 4,
                .children = {Text("Linked part (optional)", {.style = label}), partMenu,
                             Text("Pulls material cost from inventory", {.style = note})}}),
        Row({.crossAxisAlignment = CrossAxisAlignment::start,
             .spacing = 12,
             .children = {Expanded({.child = number("item-cost", cost_,
                                                    {.labelText = "Material cost ($)",
                                                     .helperText = "Internal / OEM — not on invoice",
                                                     .prefixText = "$ "},
                                                    money, false,
                                                    [this](const std::string&) { _recalculate(); })}),
                          Expanded({.child = number("item-margin", margin_,
                                                    {.labelText = "Margin %",
                                                     .helperText = "e.g. 40",
                                                     .suffixText = "%"},
                                                    {.kind = NumberKind::percent}, false,
                                                    [this](const std::string&) { _recalculate(); })})}}),
        switchRow("item-from-margin", "Set charge from margin",
                  "Charge = cost ÷ (1 − margin%). Turn off to type price.", fromMargin_,
                  [this](bool on) {
                    // The flag must be set before _recalculate, which reads it. Turning the switch
                    // off leaves the last calculated charge in the field as a starting point for
                    // typing.
                    setState([&] { fromMargin_ = on; });
                    if (on) _recalculate();
                  },
                  theme),
        Row({.crossAxisAlignment = CrossAxisAlignment::start,
             .spacing = 12,
             .children = std::move(chargeRow)}),
        Text("List price & invoice", {.style = heading}),
        Text("Optional: show catalog/list price on the invoice with the discount to your charge. "
             "Leave off to show charge only.",
             {.style = note}),
        number("item-list", list_,
               {.labelText = "List price ($) — optional",
                .helperText = "MSRP / catalog; often above your charge",
                .prefixText = "$ "},
               money),
        switchRow("item-show-list", "Show list & discount on invoice",
                  "When list is higher than charge, print list struck + % off", showList_,
                  [this](bool on) { setState([&] { showList_ = on; }); }, theme),
    };
    // Worked out afresh on each build from the current text, so it follows unsaved edits and
    // nothing has to be kept in step. Empty text means no box at all.
    const std::string hint = pricebookPricingHint(cost_->text(), charge_->text(), list_->text(),
                                                  margin_->text(), fromMargin_);
    if (!hint.empty()) {
      content.push_back(Container({.key = ValueKey("item-hint"),
                                   .padding = EdgeInsets::all(10),
                                   .decoration = BoxDecoration{
                                       .color = theme.primary().withOpacity(0.08),
                                       .borderRadius = BorderRadius::circular(8)},
                                   .child = Text(hint, {.style = theme.bodySmall()})}));
    }
    content.push_back(Container(
        {.padding = EdgeInsets::all(10),
         .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                     .border = Border::all({.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(8)},
         .child = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                       .spacing = 8,
                       .children = {Icon(Icons::info,
                                         {.size = 18, .color = theme.secondaryText()}),
                                    Expanded({.child = Text(
                                                  "Labor & delivery: add separate pricebook items "
                                                  "(e.g. Labor hourly, Delivery flat). On the "
                                                  "invoice, stack material + labor + delivery. "
                                                  "Mileage can also bill from Finance → Mileage.",
                                                  {.style = note})})}})}));

    // The Cancel callback runs after build has returned, so it keeps a pointer to the context
    // instead of a reference to the parameter.
    BuildContext* ctx = &context;
    // While a save runs, the Save button gets an empty callback, so a second press cannot start
    // another write. Cancel stays usable, which is why _save checks mounted() after waiting.
    return AlertDialog({
        .title = Text(widget().item ? "Edit service item" : "New service item"),
        .content = Form({.key = form_,
                          .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 12,
                                           .children = std::move(content)})}),
        .actions = {TextButton({.key = ValueKey("item-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("item-save"),
                                  .onPressed = saving_ ? std::function<void()>()
                                                       : [this] { _save(); },
                                  .child = Text(saving_ ? "Saving…" : "Save")})},
        .width = 480,
        .maxContentHeightFactor = 0.8,
    });
  }

 private:
  // A row whose whole width flips the switch.
  static Widget switchRow(const char* key, const std::string& title, const std::string& subtitle,
                          bool value, std::function<void(bool)> changed, const WexloomTheme& theme) {
    // The tap on the row and the switch share one callback. The row passes the opposite of the
    // value it was built with, so the callback has to trigger a rebuild or a second tap would send
    // the same value again.
    TextStyle sub = theme.bodySmall();
    sub.color = theme.secondaryText();
    return ListTile({.key = ValueKey(key),
                     .title = Text(title),
                     .subtitle = Text(subtitle, {.style = sub}),
                     .trailing = Switch({.value = value, .onChanged = changed}),
                     .onTap = [changed, value] { changed(!value); }});
  }

  PricebookService& service() {
    return widget().service ? *widget().service : PricebookService::instance();
  }

  // Called once from initState. Without a loader the flag drops with no setState, since that call
  // comes before the first build.
  Task<> _loadParts() {
    if (!widget().loadParts) {
      partsLoading_ = false;
      co_return;
    }
    std::vector<base::Json> parts;
    try {
      // A failed load is treated as an empty list: parts stays empty, the progress bar still goes
      // away, and the item can be saved without the menu.
      parts = co_await widget().loadParts();
    } catch (...) {
      // Only the manual entry is left.
    }
    // The dialog may have been closed during the wait, and setState is only valid on a mounted
    // state.
    if (!mounted()) co_return;
    setState([&] {
      parts_ = std::move(parts);
      partsLoading_ = false;
    });
  }

  // Cost edits, margin edits, choosing a part and turning the switch on all end here. The charge
  // changes only when the switch is on and both inputs are above zero, but the rebuild happens
  // regardless, because the hint depends on the cost and margin too.
  void _recalculate() {
    if (fromMargin_)
      if (auto charge = pricebookChargeFromMargin(cost_->text(), margin_->text()))
        charge_->setText(charge->toString(2));
    setState([] {});
  }

  // Links a part and fills fields from its row. The cost is replaced each time, while list price
  // and name are filled only when blank, so text the user typed is kept.
  void _choosePart(std::optional<std::int64_t> id) {
    // Unlinking clears only the link. Cost, list price and name stay, ready to be edited by hand.
    if (!id) {
      setState([&] { partId_.reset(); });
      return;
    }
    // Points into parts_, so it is good only while that vector is unchanged; nothing in this
    // method alters it. There is no break, so the last of several rows with the same id would win.
    // The id is known to be set here, so a row without one cannot match.
    const base::Json* part = nullptr;
    for (const auto& p : parts_)
      if (partIdOf(p) == id) part = &p;
    if (!part) return;
    // Set without setState, because the _recalculate call at the end rebuilds the dialog for all
    // the changes made here.
    partId_ = id;
    cost_->setText(partMoney(*part, "cost").toString(2));
    const Money price = partMoney(*part, "price");
    // A part price of zero means no price and leaves the list field blank instead of filling in
    // 0.00.
    if (price > Money() && trimmedText(list_->text()).empty()) list_->setText(price.toString(2));
    if (trimmedText(name_->text()).empty()) {
      auto name = textOf(*part, "description");
      // The part number stands in only when the description is missing or null. A result that
      // trims to nothing leaves the name blank.
      if (!name) name = textOf(*part, "part_number");
      const std::string trimmed = trimmedText(name.value_or(""));
      if (!trimmed.empty()) name_->setText(trimmed);
    }
    // Comes last because it reads the cost field set above. With the switch on, a part costing 60
    // at a margin of 40 sets the charge to 100.00.
    _recalculate();
  }

  // Keeps an empty text from being stored as a description, so that none has a single form.
  static std::optional<std::string> orNone(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
  }

  // Checks the name, then the form, then writes and closes. Each failure leaves the dialog open
  // with the text intact, so the user can correct it and press Save again.
  Task<> _save() {
    const std::string name = trimmedText(name_->text());
    if (name.empty()) {
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text("Name is required."), .duration = std::chrono::seconds(4)})));
      co_return;
    }
    // currentState() is empty while no form is attached, and that counts as not valid. Validation
    // has to come before the parsing below, which would quietly turn unreadable text into zero or
    // none.
    if (!form_.currentState() || !form_.currentState()->validate()) co_return;
    // All text is read before the first await, so typing during the save cannot mix old and new
    // values in one write.
    const Money charge = parseNumber(charge_->text()).value_or(Money());
    const auto hours = parseNumber(hours_->text());
    const Money cost = parseNumber(cost_->text()).value_or(Money());
    const auto margin = parseNumber(margin_->text());
    const auto list = parseNumber(list_->text());
    const std::string category = trimmedText(category_->text());
    const std::string description = trimmedText(description_->text());
    // Set before the service call so the rebuilt dialog has Save disabled for the whole wait.
    setState([&] { saving_ = true; });
    try {
      // Only a new item turns a blank category into "General"; an edit stores the category as
      // typed, apart from the trimming.
      if (!widget().item) {
        co_await service().createItem({.name = name,
                                       .category = category.empty() ? "General" : category,
                                       .description = orNone(description),
                                       .unitType = unitType_,
                                       .basePrice = charge,
                                       .laborHours = hours,
                                       .materialCost = cost,
                                       .partId = partId_,
                                       .marginPercent = margin,
                                       .listPrice = list,
                                       .showListOnInvoice = showList_});
      } else {
        // Starting from a copy of the original keeps what the dialog does not show, such as the id
        // and the active flag.
        ServiceItem edited = *widget().item;
        edited.name = name;
        edited.category = category;
        edited.description = orNone(description);
        edited.unitType = unitType_;
        edited.basePrice = charge;
        edited.laborHours = hours;
        edited.materialCost = cost;
        edited.partId = partId_;
        edited.marginPercent = margin;
        edited.listPrice = list;
        edited.showListOnInvoice = showList_;
        co_await service().updateItem(std::move(edited));
      }
    } catch (...) {
      // The message is taken first, while the exception is current. If the dialog has been closed
      // meanwhile there is no state to reset and no context for a message, so the failure ends
      // here.
      const std::string error = base::describeError(std::current_exception());
      if (!mounted()) co_return;
      setState([&] { saving_ = false; });
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text("Save failed: " + error)})));
      co_return;
    }
    // If Cancel closed the dialog during the save, popping again could close whatever lies beneath
    // it. The true result is what makes the screen reload.
    if (mounted()) Navigator::pop(context(), true);
  }

  // The controllers hold raw text, not numbers, so half-typed input survives rebuilds.
  std::shared_ptr<TextEditingController> name_ = TextEditingController::create(),
                                         category_ = TextEditingController::create(),
                                         description_ = TextEditingController::create(),
                                         charge_ = TextEditingController::create(),
                                         hours_ = TextEditingController::create(),
                                         cost_ = TextEditingController::create(),
                                         margin_ = TextEditingController::create(),
                                         list_ = TextEditingController::create();
  // Gives _save access to the form's state, which exists only once the form has been built.
  GlobalKey<FormState> form_;
  // This and the flags below start at the values for a new item; initState overwrites them for an
  // edit.
  ServiceUnitType unitType_ = ServiceUnitType::flat;
  std::optional<std::int64_t> partId_;
  bool showList_ = false;
  bool fromMargin_ = false;
  bool saving_ = false;
  // True from the start, so that the first build shows the progress bar instead of a menu with no
  // parts.
  bool partsLoading_ = true;
  std::vector<base::Json> parts_;
};

// Defined down here because make_shared needs the complete state class, which follows the widget.
std::shared_ptr<StateBase> ItemDialog::createState() const {
  return std::make_shared<ItemDialogState>();
}

// Holds the loaded items and the chosen category, and owns each flow that changes them. The
// dialogs return their answers to coroutines here, which do the writing or the reload.
class PricebookScreenState : public State<PricebookScreen> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Service Pricebook",
            .actions = {IconButton({.key = ValueKey("pricebook-defaults"),
                                    .onPressed = [this] { _loadTradeDefaults(); },
                                    .tooltip = "Load trade defaults",
                                    .child = Icon(Icons::download)}),
                        IconButton({.key = ValueKey("pricebook-new"),
                                    .onPressed = [this] { _openItem(std::nullopt); },
                                    .tooltip = "New service item",
                                    .child = Icon(Icons::add)})},
            .leading = IconButton({.key = ValueKey("pricebook-back"),
                                   .onPressed =
                                       [ctx] {
                                         // With a router the way back is left to it. Otherwise the
                                         // navigator pops only if there is a page to return to, so
                                         // Back on the first page does nothing.
                                         if (auto* router = Router::maybeOf(*ctx)) {
                                           router->safePop();
                                         } else if (Navigator::canPop(*ctx)) {
                                           Navigator::pop(*ctx);
                                         }
                                       },
                                   .tooltip = "Back",
                                   .child = Icon(Icons::arrow_back)}),
        }),
        .body = body(context),
    });
  }

 private:
  // An injected service takes precedence over the shared instance, the same choice the item dialog
  // makes.
  PricebookService& service() {
    return widget().service ? *widget().service : PricebookService::instance();
  }

  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Tested before the empty list, because items_ is also empty until the first load ends and
    // would otherwise show the empty state too early.
    if (loading_) return Center(CircularProgressIndicator());
    if (items_.empty()) return emptyState(theme);

    // Collected from the loaded items in the order they first appear, without duplicates. Distinct
    // names matter below: the chip and section keys are built from them, and a repeated section
    // would list its items twice.
    std::vector<std::string> categories;
    for (const auto& item : items_)
      if (std::find(categories.begin(), categories.end(), item.category) == categories.end())
        categories.push_back(item.category);

    std::vector<Widget> chips{Chip({.key = ValueKey("pricebook-chip-all"),
                                    .label = Text("All"),
                                    .selected = !category_,
                                    .onSelected = [this](bool) { _choose(std::nullopt); }})};
    // The category is copied into the callback because c only refers to a loop element. The
    // selected flag is ignored, so tapping the chosen chip again reloads that category; only "All"
    // clears the choice.
    for (const auto& c : categories)
      chips.push_back(Chip({.key = ValueKey("pricebook-chip-" + c),
                            .label = Text(c),
                            .selected = category_ == c,
                            .onSelected = [this, c](bool) { _choose(c); }}));

    // Sections by plain byte order of the category, capitals first.
    std::vector<std::string> sections = categories;
    // Sorts a copy, so the chips keep the order of first appearance. Byte order puts "Labor"
    // before "delivery", since capitals have lower codes.
    std::sort(sections.begin(), sections.end());
    TextStyle header = theme.titleSmall();
    header.fontWeight = 700;
    std::vector<Widget> rows;
    // Goes through all the items once per section. Each item matches exactly one section, and
    // inside a section the loaded order is kept.
    for (const auto& section : sections) {
      rows.push_back(Padding({.key = ValueKey("pricebook-section-" + section),
                              .padding = EdgeInsets::fromLTRB(16, 16, 16, 4),
                              .child = Text(section, {.style = header})}));
      for (const auto& item : items_)
        if (item.category == section) rows.push_back(tile(theme, item));
    }

    // The chips scroll sideways in their own strip, and Expanded gives the list the remaining
    // height, so the chips stay in place while the list scrolls.
    return Column({
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = {SingleChildScrollView(
                         {.key = ValueKey("pricebook-chips"),
                          .scrollDirection = Axis::horizontal,
                          .padding = EdgeInsets::fromLTRB(12, 8, 12, 0),
                          .child = Row({.spacing = 8, .children = std::move(chips)})}),
                     Expanded({.child = ListView({.key = ValueKey("pricebook-list"),
                                                  .padding = EdgeInsets::fromLTRB(0, 0, 0, 24),
                                                  .children = std::move(rows)})})},
    });
  }

  Widget tile(const WexloomTheme& theme, const ServiceItem& item) {
    const std::string id = std::to_string(item.id);
    TextStyle title = theme.bodyLarge();
    // An inactive item is struck through and grayed, and its price loses the accent color, but its
    // menu stays complete so that it can be activated again.
    if (!item.isActive) {
      title.decoration = TextDecoration::lineThrough;
      title.color = theme.secondaryText();
    }
    TextStyle sub = theme.bodySmall();
    sub.color = theme.secondaryText();
    TextStyle price = theme.bodyMedium();
    price.fontWeight = 600;
    price.color = item.isActive ? theme.primary() : theme.secondaryText();
    TextStyle small = theme.bodySmall();
    small.fontSize = 11;
    small.color = theme.secondaryText();

    const std::string subtitle = subtitleOf(item);
    // The menu callbacks hold copies of the item and its active flag. A reload replaces items_, so
    // a reference into that vector could dangle while the menu is open.
    return ListTile({
        .key = ValueKey("pricebook-item-" + id),
        .title = Text(item.name, {.style = title}),
        .subtitle = subtitle.empty() ? Widget()
                                     : Text(subtitle, {.style = sub,
                                                       .maxLines = 2,
                                                       .overflow = TextOverflow::ellipsis}),
        .trailing = Row({
            .mainAxisSize = MainAxisSize::min,
            .spacing = 4,
            .children =
                {Column({.crossAxisAlignment = CrossAxisAlignment::end,
                         .mainAxisSize = MainAxisSize::min,
                         .children = {Text(currency(item.basePrice) + priceSuffix(item.unitType),
                                           {.style = price}),
                                      Text(std::string(serviceUnitTypeShortLabel(item.unitType)),
                                           {.style = small})}}),
                 PopupMenuButton({.key = ValueKey("pricebook-menu-" + id),
                                  .itemBuilder =
                                      [active = item.isActive](BuildContext&) {
                                        return std::vector<PopupMenuItem>{
                                            {"edit", Text("Edit")},
                                            {"toggle", Text(active ? "Deactivate" : "Activate")},
                                            {"delete", Text("Delete", {.style = TextStyle{
                                                                           .color = kDeleteRed}})}};
                                      },
                                  .onSelected =
                                      [this, item](const std::string& choice) {
                                        // The strings must match the values in the menu entries
                                        // above. They are distinct, so at most one branch runs.
                                        if (choice == "edit") _openItem(item);
                                        if (choice == "toggle") _toggle(item);
                                        if (choice == "delete") _delete(item);
                                      },
                                  .icon = Icon(Icons::more_vert)})},
        }),
    });
  }

  // Its two buttons start the same flows as the app bar's actions, so there is one path for each.
  Widget emptyState(const WexloomTheme& theme) {
    TextStyle secondary = theme.bodyMedium();
    secondary.color = theme.secondaryText();
    return Center(Padding({
        .padding = EdgeInsets::all(24),
        .child = Column({
            .mainAxisAlignment = MainAxisAlignment::center,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 12,
            .children = {Icon(kPriceIcon, {.size = 64, .color = theme.secondaryText()}),
                         Text("No service items yet", {.style = theme.titleMedium()}),
                         Text("Load market-average defaults for your trade, or add items "
                              "manually. Prices become available when building estimates and "
                              "invoices.",
                              {.style = secondary, .textAlign = TextAlign::center}),
                         FilledButton({.key = ValueKey("pricebook-empty-defaults"),
                                       .onPressed = [this] { _loadTradeDefaults(); },
                                       .child = Text("Load trade defaults")}),
                         OutlinedButton({.key = ValueKey("pricebook-empty-add"),
                                         .onPressed = [this] { _openItem(std::nullopt); },
                                         .child = Text("Add item manually")})},
        }),
    }));
  }

  // Fetches with the current category and swaps the list in only on success, so a failed reload
  // leaves the earlier items on screen. loading_ is not raised again, so later loads keep the old
  // list visible instead of flashing the spinner.
  Task<> _load() {
    std::vector<ServiceItem> items;
    try {
      // Inactive items stay listed (struck through) so they can be activated again.
      items = co_await service().listAllItems(category_);
    } catch (...) {
      reportFrameworkError(std::current_exception());
      co_return;
    }
    if (!mounted()) co_return;
    setState([&] {
      // Both change in one setState, so no build sees the spinner gone while the old list is still
      // in place.
      items_ = std::move(items);
      loading_ = false;
    });
  }

  // The category has to be set first, because _load reads it when it calls the service.
  void _choose(std::optional<std::string> category) {
    category_ = std::move(category);
    _load();
  }

  // A write, then a reload; a failure goes to the app's error hook without a reload.
  Task<> _afterWrite(base::Future<void> write) {
    try {
      // The caller has already made the service call; this waits for its result, so the reload
      // cannot run ahead of the write.
      co_await write;
    } catch (...) {
      reportFrameworkError(std::current_exception());
      co_return;
    }
    // With the screen gone there is no list to refresh, though the write itself has been done.
    if (mounted()) co_await _load();
  }

  void _toggle(const ServiceItem& item) { _afterWrite(service().toggleActive(item)); }

  // Takes the item by value, since the coroutine goes on after the menu callback that started it
  // has returned.
  Task<> _delete(ServiceItem item) {
    // The builder uses the dialog's own context for the pop, so the answer goes to this dialog.
    // Closing it without pressing a button gives none, which counts as no.
    auto yes = co_await showDialog<bool>(
        context(), {.builder = [name = item.name](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog(
              {.title = Text("Delete item?"),
               .content = Text("Remove \"" + name + "\" from pricebook?"),
               .actions = {TextButton({.key = ValueKey("pricebook-delete-cancel"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text("Cancel")}),
                           TextButton({.key = ValueKey("pricebook-delete-confirm"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                       .child = Text("Delete", {.style = TextStyle{
                                                                    .color = kDeleteRed}})})}});
        }});
    // Nothing is deleted without a clear yes, nor once the screen is gone.
    if (!yes.value_or(false) || !mounted()) co_return;
    co_await _afterWrite(service().deleteItem(item.id));
  }

  // None opens a blank dialog for a new item; an item opens it for editing.
  Task<> _openItem(std::optional<ServiceItem> item) {
    // Taken out of the widget first so that the builder, which may run again while the dialog is
    // open, does not depend on this state.
    PricebookService* svc = widget().service;
    PricebookPartsLoader parts = widget().loadParts;
    // A tap outside does not close this dialog, so typed values are not lost by accident.
    auto saved = co_await showDialog<bool>(
        context(), {.builder = [svc, parts, item](BuildContext&) {
                      return make<ItemDialog>(svc, parts, item);
                    },
                    .barrierDismissible = false});
    // Cancel gives false and a dismissal without a result gives none; both skip the reload because
    // nothing was written.
    if (saved.value_or(false) && mounted()) co_await _load();
  }

  // Runs in steps: choose a trade, confirm if the pricebook already holds items, add the defaults,
  // report the count, then reload. Stopping at either dialog leaves the pricebook as it was.
  Task<> _loadTradeDefaults() {
    auto trade = co_await showDialog<TradeType>(context(), {.builder = [](BuildContext& c) {
      BuildContext* ctx = &c;
      std::vector<Widget> options{Padding(
          {.padding = EdgeInsets::fromLTRB(24, 0, 24, 8),
           .child = Text("Choose your trade to load market-average pricing as a starting point. "
                         "You can edit or delete any item afterwards.")})};
      for (TradeType t : kTradeTypes) {
        // The custom trade is not offered as a source of defaults.
        if (t == TradeType::custom) continue;
        options.push_back(SimpleDialogOption(
            {.key = ValueKey("pricebook-trade-" + std::string(tradeTypeLabel(t))),
             .onPressed = [ctx, t] { Navigator::pop(*ctx, t); },
             .child = Text(std::string(tradeTypeLabel(t)))}));
      }
      return SimpleDialog({.title = Text("Load defaults for trade"),
                           .children = std::move(options)});
    }});
    if (!trade) co_return;
    try {
      // Asks the service instead of looking at items_, which reflects only the last load for the
      // chosen category and may not have been filled yet.
      const bool hasItems = co_await service().hasItems();
      // Once the screen is gone nobody can confirm; the chosen trade still loads.
      if (hasItems && mounted()) {
        auto yes = co_await showDialog<bool>(context(), {.builder = [](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog(
              {.title = Text("Add to existing pricebook?"),
               .content = Text("This will add the trade defaults to your existing items. Continue?"),
               .actions = {TextButton({.key = ValueKey("pricebook-add-cancel"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("pricebook-add-confirm"),
                                         .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                         .child = Text("Add items")})}});
        }});
        // Only an explicit yes goes on; closing the dialog without an answer stops here like
        // Cancel.
        if (!yes.value_or(false)) co_return;
      }
      // The same force value is passed whether or not a question was asked, because the
      // confirmation has been dealt with above.
      const int added = co_await service().seedFromTrade(*trade, /*force=*/true);
      // Without a screen there is nowhere to show the message and nothing to reload, but the items
      // have been added.
      if (!mounted()) co_return;
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar(
          {.content = Text("Added " + std::to_string(added) + " items for " +
                           std::string(tradeTypeLabel(*trade)) + ".")})));
    } catch (...) {
      // Covers the check, the confirmation and the adding alike. It returns before the reload, so
      // the list stays as it was last loaded.
      reportFrameworkError(std::current_exception());
      co_return;
    }
    // Outside the try block, since _load reports its own failures.
    co_await _load();
  }

  // The result of the last successful load; replaced as a whole, never edited in place.
  std::vector<ServiceItem> items_;
  bool loading_ = true;
  // None means all categories. It serves both as the filter for _load and as the mark for the
  // selected chip.
  std::optional<std::string> category_;
};

}  // namespace

// Keeps the service pointer without taking ownership. Null and an empty loader are both allowed:
// the first falls back to the shared service, the second leaves the item dialog without parts.
PricebookScreen::PricebookScreen(PricebookService* service, PricebookPartsLoader loadParts,
                                 ui::Key key)
    : ui::StatefulWidget(std::move(key)), service(service), loadParts(std::move(loadParts)) {}

std::shared_ptr<ui::StateBase> PricebookScreen::createState() const {
  return std::make_shared<PricebookScreenState>();
}

}  // namespace app
