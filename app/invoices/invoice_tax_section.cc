/*
 * Builds the tax, totals and terms widgets from one shared InvoiceTaxTerms and keeps no state of
 * its own. A handler writes the user's choice into that object first and then calls onChanged; the
 * owner has to rebuild in answer, and only then are the rows, the totals and the due date worked
 * out again. InvoiceTaxSection puts the rows for the work location and rate between the switch and
 * InvoiceTotalsBlock while tax is on, and InvoiceTermsSection edits the payment terms and due
 * date. The handlers hold the shared_ptr, so the terms stay alive as long as a handler can still
 * run.
 */
#include "app/invoices/invoice_tax_section.h"

#include <chrono>
#include <utility>

#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

// Drop-down value of the "Custom rate" entry. Profile entries use their id written as decimal
// text, so this must stay a value that no id can produce.
constexpr const char* kCustomRate = "";

// Hands the amount to the formatter as text instead of going through a double; the currency is
// fixed to US dollars, so 6.25 shows as "$6.25".
std::string currency(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

Key key(const std::string& name) {
  return ValueKey(name);
}

// A given openRoute replaces the router entirely. The result of the router's push is dropped, so
// nothing here learns when the opened page closes.
void openPath(const InvoiceTaxSectionProps& p, BuildContext& context, const std::string& path) {
  if (p.openRoute)
    p.openRoute(context, path);
  else
    (void)Router::of(context).push(path);
}

// The rows between the switch and the totals, shown while tax is on.
std::vector<Widget> situsAndRateRows(const InvoiceTaxSectionProps& p, BuildContext& context) {
  // Two ways to the same object: the reference is for reading during this build, while the
  // shared_ptr copy goes into the handlers, which run after this function has returned.
  const auto& theme = WexloomTheme::of(context);
  InvoiceTaxTerms& tax = *p.tax;
  auto tax_ = p.tax;
  auto changed = p.onChanged;
  // onChanged may be left unset, and calling an empty std::function throws, so the handlers go
  // through this check. Each one calls it last, because the redraw it sets off reads the state the
  // handler has just written.
  const auto notify = [changed] {
    if (changed) changed();
  };
  std::vector<Widget> rows;
  rows.push_back(Text("Work location (which tax applies)", {.style = theme.labelMedium()}));
  rows.push_back(SegmentedButton(
      {.key = key("tax-situs"),
       .segments = {{.value = "shop", .label = "Our shop", .icon = Icons::storefront},
                    {.value = "customer", .label = "Customer", .icon = Icons::home}},
       .selected = {tax.taxSitus == TaxLocationBasis::shop ? "shop" : "customer"},
       .onSelectionChanged = [tax_, notify](std::vector<std::string> chosen) {
         // The handler gets the whole selection as a list; front() on an empty one is undefined,
         // so an empty selection leaves the situs as it was.
         if (chosen.empty()) return;
         tax_->onTaxSitusChanged(TaxLocationBasis::fromString(chosen.front()));
         notify();
       }}));

  // The shop choice matters only when the shop's location decides the tax. Without any locations
  // there is nothing to pick from, so a button leading to the page for adding them takes the place
  // of the drop-down.
  if (tax.taxSitus == TaxLocationBasis::shop) {
    if (tax.shopLocations.empty()) {
      rows.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child =
               TextButton({.key = key("tax-add-locations"),
                           .onPressed = [p, &context] { openPath(p, context, "/shop-locations"); },
                           .child = Text("Add company locations")})}));
    } else {
      std::vector<DropdownMenuItem<std::int64_t>> items;
      for (const auto& location : tax.shopLocations)
        items.push_back({.value = location.id(), .child = Text(location.displayLabel())});
      rows.push_back(
          DropdownButton<std::int64_t>({.key = key("tax-shop-location"),
                                        .value = tax.shopLocationId,
                                        .items = std::move(items),
                                        .onChanged =
                                            [tax_, notify](std::optional<std::int64_t> id) {
                                              // This may do more than store the id: a profile tied
                                              // to the chosen shop can become the selected one,
                                              // which is why the whole section has to be redrawn
                                              // afterwards.
                                              tax_->onShopLocationChanged(id);
                                              notify();
                                            },
                                        .decoration = {.labelText = "Which shop location"},
                                        .isExpanded = true}));
    }
  }

  // Three cases: profiles fit the situs and the drop-down is shown; profiles exist but none fit,
  // and a hint says so; there are no profiles at all, and neither row appears.
  const auto candidates = tax.profilesForSitus();
  if (!candidates.empty()) {
    std::vector<DropdownMenuItem<std::string>> items = {
        {.value = kCustomRate, .child = Text("Custom rate")}};
    // Stays on "Custom rate" unless the selected id turns up among the candidates, so the
    // drop-down's value is one of its own items even when the selected profile belongs to the
    // other situs.
    std::string shown = kCustomRate;
    for (const auto& profile : candidates) {
      const std::string id = profile.id ? std::to_string(*profile.id) : "";
      // A profile without an id could not be told apart once chosen, so it is not offered. The
      // skip also means that the comparison below never matches two missing ids.
      if (id.empty()) continue;
      if (profile.id == tax.selectedTaxProfileId) shown = id;
      items.push_back({.value = id, .child = Text(profileOptionLabel(profile))});
    }
    rows.push_back(
        DropdownButton<std::string>({.key = key("tax-profile"),
                                     .value = shown,
                                     .items = std::move(items),
                                     .onChanged =
                                         [tax_, notify](std::optional<std::string> chosen) {
                                           // No id means a custom rate, both for a cleared
                                           // drop-down and for the "Custom rate" entry. std::stoll
                                           // throws on text that is not a number, so the other
                                           // items must keep decimal ids as their values.
                                           std::optional<std::int64_t> id;
                                           if (chosen && !chosen->empty()) id = std::stoll(*chosen);
                                           tax_->onProfileChosen(id);
                                           notify();
                                         },
                                     .decoration = {.labelText = "Tax profile (work area)"},
                                     .isExpanded = true}));
  } else if (!tax.taxProfiles.empty()) {
    rows.push_back(
        Text("No profiles marked for " + toLowerText(situsLabel(tax.taxSitus)) +
                 ". Add one in Tax Settings, or choose Custom rate.",
             {.key = key("tax-no-profiles"),
              .style = theme.bodySmall().merge(TextStyle{.color = theme.secondaryText()})}));
  }

  // What follows depends on the id first and the profile second. Without an id the rate can be
  // typed; with an id whose profile is found, its rates are listed read-only; with an id that
  // finds no profile, neither is shown.
  const TaxProfile* selected = tax.selectedTaxProfile();
  if (!tax.selectedTaxProfileId) {
    // The field works in percent, so 8.25 means 8.25 %, while profile rates are fractions such as
    // 0.0825. The typed text lives in the controller that the terms own, so the change handler has
    // nothing to store and only asks for a redraw.
    rows.push_back(NumberFormField(
        {.key = key("tax-rate"),
         .controller = tax.taxRateController,
         .decoration = {.labelText = "Combined rate", .suffixText = "%"},
         .rules = {.kind = NumberKind::percent,
                   .required = true,
                   .check = [](double percent) -> std::optional<std::string> {
                     // The limit itself is still accepted; only a rate above it gives the error.
                     if (percent > InvoiceTaxTerms::kMaxCustomRatePercent)
                       return std::string(InvoiceTaxTerms::kRateTooHigh);
                     return std::nullopt;
                   }},
         .onChanged = [notify](const std::string&) { notify(); }}));
  } else if (selected) {
    std::vector<Widget> details = {
        Text(taxabilityLabel(*selected) + " · " + situsLabel(selected->locationBasis),
             {.style = theme.bodySmall().merge(TextStyle{.color = theme.secondaryText()})})};
    // One line per rate, the name taking the free width. A profile with the rates 0.0625 and 0.02
    // lists "6.25%" and "2%".
    for (const auto& line : selected->rates)
      details.push_back(Row({.children = {Expanded({.child = Text(line.name)}),
                                          Text(TaxService::rateLabel(line.rate))}}));
    rows.push_back(Column({.key = key("tax-profile-details"),
                           .crossAxisAlignment = CrossAxisAlignment::stretch,
                           .mainAxisSize = MainAxisSize::min,
                           .spacing = 4,
                           .children = std::move(details)}));
  }
  return rows;
}

// The expanded label pushes the amount to the right edge. The label comes first and the amount
// second, an order the tests rely on when they read a row by index.
Widget totalsRow(const std::string& rowKey, const std::string& label, Money amount,
                 TextStyle labelStyle, TextStyle amountStyle) {
  return Row({.key = key(rowKey),
              .children = {Expanded({.child = Text(label, {.style = labelStyle})}),
                           Text(currency(amount), {.style = amountStyle})}});
}

}  // namespace

// The totals are copied into the builder, because it runs later than this call, once there is a
// context to take the theme from.
Widget InvoiceTotalsBlock(const InvoiceTotals& totals, Key blockKey) {
  return Builder(
      {.key = std::move(blockKey), .builder = [totals](BuildContext& context) {
         const auto& theme = WexloomTheme::of(context);
         const TextStyle small = theme.bodySmall().merge(TextStyle{.color = theme.secondaryText()});
         const TextStyle smallAmount = theme.bodySmall();
         std::vector<Widget> rows;
         // With tax off the block shrinks to the "Total" row, without subtotal or divider.
         if (totals.taxEnabled) {
           rows.push_back(
               totalsRow("totals-subtotal", "Subtotal", totals.subtotal, small, smallAmount));
           // The row dereferences taxable, so showsTaxable() may be true only when there is a
           // value.
           if (totals.showsTaxable())
             rows.push_back(
                 totalsRow("totals-taxable", "Taxable", *totals.taxable, small, smallAmount));
           // A breakdown of one line or none gives a single row, with the label and amount taken
           // from the totals themselves, so a custom rate needs no breakdown. It shares the key
           // "totals-tax-0" with the first row of a longer breakdown.
           if (totals.breakdown.size() <= 1) {
             rows.push_back(totalsRow("totals-tax-0", totals.singleTaxRowLabel(), totals.taxAmount,
                                      small, smallAmount));
           } else {
             // With two rates or more each gets its own row, and their sum follows: $6.25 and
             // $2.00 are followed by a "Tax total" of $8.25.
             for (std::size_t i = 0; i < totals.breakdown.size(); ++i) {
               const auto& line = totals.breakdown[i];
               rows.push_back(totalsRow("totals-tax-" + std::to_string(i),
                                        line.name + " (" + TaxService::rateLabel(line.rate) + ")",
                                        line.amount, small, smallAmount));
             }
             rows.push_back(
                 totalsRow("totals-tax-total", "Tax total", totals.taxAmount, small, smallAmount));
           }
           rows.push_back(Divider({.height = 12}));
         }
         rows.push_back(totalsRow(
             "totals-total", "Total", totals.total, theme.titleMedium(),
             theme.titleMedium().merge(TextStyle{.color = theme.primary(), .fontWeight = 700})));
         return Container({.key = key("invoice-totals"),
                           .padding = EdgeInsets::all(12),
                           .decoration = BoxDecoration{.color = theme.primary().withOpacity(0.08),
                                                       .borderRadius = BorderRadius::circular(12)},
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .spacing = 6,
                                            .children = std::move(rows)})});
       }});
}

Widget InvoiceTaxSection(InvoiceTaxSectionProps props) {
  return Builder(
      {.key = props.key, .builder = [p = std::move(props)](BuildContext& context) {
         const auto& theme = WexloomTheme::of(context);
         InvoiceTaxTerms& tax = *p.tax;
         auto tax_ = p.tax;
         auto changed = p.onChanged;
         const TaxProfile* selected = tax.selectedTaxProfile();
         // This row stays when tax is off, since it holds the switch that turns tax on again. Its
         // title is the selected profile's name, or the general tax label when no profile is
         // found.
         std::vector<Widget> rows = {Row(
             {.children = {
                  Switch({.key = key("tax-enabled"),
                          .value = tax.taxEnabled,
                          .onChanged =
                              [tax_, changed](bool on) {
                                // Only the flag changes. The situs, profile and rate are left
                                // alone, so switching tax back on brings the earlier choices back.
                                tax_->taxEnabled = on;
                                if (changed) changed();
                              },
                          .activeColor = theme.primary()}),
                  SizedBox({.width = 12}),
                  Expanded({.child = Text(selected ? selected->name : tax.taxLabel,
                                          {.style = theme.titleSmall()})}),
                  TextButton({.key = key("tax-profiles"),
                              .onPressed = [p, &context] { openPath(p, context, "/tax-settings"); },
                              .child = Text("Profiles")})}})};
         if (tax.taxEnabled)
           for (auto& row : situsAndRateRows(p, context)) rows.push_back(std::move(row));
         // Worked out on every build from the current subtotal and hints, so no stored total can
         // fall behind the terms.
         rows.push_back(InvoiceTotalsBlock(tax.totals(p.subtotal, p.hints)));
         return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 10,
                        .children = std::move(rows)});
       }});
}

namespace {

// Runs on after the button handler has returned, so the terms and the callback are taken by value:
// the coroutine keeps its own copies across the wait for the picker.
base::Future<void> overrideDueDate(BuildContext& context, std::shared_ptr<InvoiceTaxTerms> terms,
                                   std::function<void()> onChanged) {
  const auto now = base::DateTime::now();
  // The picker opens on the date the payment terms give and offers today up to 365 days ahead.
  auto picked =
      co_await showDatePicker(context, {.initialDate = dueDateFromTerms(terms->paymentTerms, now),
                                        .firstDate = now,
                                        .lastDate = now.add(std::chrono::hours(24 * 365))});
  // A picker closed without a date leaves the due date alone and reports no change.
  if (!picked) co_return;
  terms->dueDate = *picked;
  if (onChanged) onChanged();
}

}  // namespace

Widget InvoiceTermsSection(InvoiceTermsSectionProps props) {
  return Builder(
      {.key = props.key, .builder = [p = std::move(props)](BuildContext& context) {
         const auto& theme = WexloomTheme::of(context);
         auto terms = p.terms;
         auto changed = p.onChanged;
         std::vector<Widget> chips;
         for (const auto& option : paymentTermOptions()) {
           // The chips compare codes, so a stored code that is not among the options leaves all of
           // them unselected.
           const bool selected = terms->paymentTerms == option.code;
           // An own copy for the handler, which runs long after the loop has moved on.
           const std::string code = option.code;
           chips.push_back(
               Chip({.key = key(std::string("terms-") + option.code),
                     .label = Text(
                         option.label,
                         {.style = TextStyle{.color = selected ? std::optional<Color>(Colors::white)
                                                               : std::nullopt}}),
                     .selected = selected,
                     .onSelected =
                         [terms, changed, code](bool) {
                           // The handler ignores its bool, so tapping the selected chip selects
                           // the same terms again instead of clearing them. Choosing terms also
                           // drops a custom due date.
                           terms->selectTerms(code);
                           if (changed) changed();
                         },
                     .selectedColor = theme.primary()}));
         }
         const auto due = terms->effectiveDueDate(base::DateTime::now());
         // A due date set by hand offers the button that clears it; otherwise the date follows the
         // terms and "Override" is offered. The two are never shown together.
         Widget action =
             terms->dueDate
                 ? IconButton({.key = key("due-clear"),
                               .onPressed =
                                   [terms, changed] {
                                     terms->dueDate.reset();
                                     if (changed) changed();
                                   },
                               .tooltip = "Clear",
                               .child = Icon(Icons::close)})
                 : TextButton({.key = key("due-override"),
                               .onPressed =
                                   [terms, changed, &context] {
                                     // A press handler cannot wait, and there is no result to pick
                                     // up: the coroutine stores the date and reports the change
                                     // itself.
                                     base::unawaited(overrideDueDate(context, terms, changed));
                                   },
                               .child = Text("Override")});
         return Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}),
                           ListTile({.key = key("due-date"),
                                     .leading = Icon(Icons::calendar_today),
                                     .title = Text(intl::formatDate("yMMMd", due)),
                                     .subtitle = Text(terms->dueDateSubtitle(),
                                                      {.style = theme.bodySmall()}),
                                     .trailing = std::move(action)})}});
       }});
}

}  // namespace app
