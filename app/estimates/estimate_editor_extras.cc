/*
 * Builds the deposit, quick-pick, photo and host-vehicle sections of an estimate form, plus two
 * dialogs for importing a materials takeoff. The section functions keep no state: each moves its
 * props into a Builder closure, draws from them, and reports taps and edits through the callbacks
 * in those props. A change therefore shows up only once the owner builds the widget again with new
 * props. The dialogs are coroutines that suspend until the user closes them. The import dialog
 * hands back the pasted text unparsed, and the other one lists rows that were rejected.
 */
#include "app/estimates/estimate_editor_extras.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/section_header.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/text.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "engine/widgets/toggles.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kCameraIcon{0xe3b0};  // camera_alt
const IconData kTruckIcon{0xe558};   // local_shipping
const Color kGreen{0xff059669};

// Hands the formatter the amount's decimal text instead of a double, so no binary floating-point
// step comes between the Money value and what is displayed.
std::string dollars(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

// "33%", the percent rounded to a whole number.
std::string percentLabel(double percent) {
  // llround sends halves away from zero, so 32.5 becomes "33%" and 32.4 becomes "32%".
  return std::to_string(static_cast<long long>(std::llround(percent))) + "%";
}

// Shared frame of the deposit box and the host vehicle card. The children are consumed by the
// call, and the key lands on the outer container, so it identifies the whole panel.
Widget outlinedPanel(BuildContext& context, Key key, std::vector<Widget> children) {
  const auto& theme = WexloomTheme::of(context);
  return Container({.key = std::move(key),
                    .padding = EdgeInsets::all(12),
                    .decoration = BoxDecoration{.border = Border::all({.color = theme.alternate()}),
                                                .borderRadius = BorderRadius::circular(12)},
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 8,
                                     .children = std::move(children)})});
}

}  // namespace

// Describes how a total divides into a deposit and a balance. The type strings are the same ones
// the deposit chips report, and percent is on a 0 to 100 scale, so 25 means a quarter. Only the
// argument matching the type is read: percent is ignored for "amount", and amount is ignored for
// "percent".
std::optional<std::string> depositSplitText(Money total, const std::string& type, double percent,
                                            double amount) {
  Money due;
  if (type == "percent") {
    // Multiplying before dividing leaves a single rounding step, at Money::kPlaces. For a total of
    // 200 and 25 percent this is 200 * 25 = 5000, then 5000 / 100 = 50 due. The result is
    // dereferenced without a check because the divisor is the constant 100.
    due = *Money::divide(total * Money::fromDouble(percent), Money::fromInt(100), Money::kPlaces);
  } else if (type == "amount") {
    // Keeps the deposit between zero and the total. With a total of 500, an amount of 800 is cut
    // to 500 and an amount of -20 is raised to 0. The cap is applied first and the floor last, so
    // a negative total still yields a deposit of zero.
    due = std::max(Money(), std::min(Money::fromDouble(amount), total));
  } else {
    // "none" ends up here, as does any unrecognised type, and the empty result means there is no
    // sentence to show.
    return std::nullopt;
  }
  // The balance is found by subtraction, not by computing a second percentage, so deposit and
  // balance add up to the total exactly before formatting.
  return dollars(due) + " due up front, " + dollars(total - due) + " on completion.";
}

// Draws the deposit type chips and, below them, the one control that fits the current type. The
// split sentence arrives ready-made in the props; nothing is calculated here, so the owner has to
// refresh it whenever the type, percent, amount or total changes.
Widget EstimateDepositBox(EstimateDepositBoxProps p) {
  // The builder may run many times on the same captured props. The lambda is not mutable, which
  // makes p const inside it, so callbacks and strings are copied out on each build and never moved
  // out.
  return Builder({.builder = [p = std::move(p)](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(TintedSectionHeader({.colour = kGreen,
                                            .icon = Icons::account_balance_wallet,
                                            .title = "Deposit",
                                            .subtitle = "Billed automatically when the customer "
                                                        "accepts.",
                                            .subtitleMaxLines = 1,
                                            .top = 0}));
    // The first string of each pair does three jobs: it is compared with p.type, passed to onType,
    // and used as the suffix of the chip's key. It must stay in step with the comparisons below
    // and in depositSplitText.
    const std::pair<const char*, const char*> types[] = {
        {"none", "No deposit"}, {"percent", "Percentage"}, {"amount", "Fixed amount"}};
    std::vector<Widget> chips;
    for (const auto& [key, label] : types) {
      // The handler ignores the chip's bool and always sends its own type. Tapping the chip that
      // is already selected reports the same type again instead of clearing the choice; going back
      // to no deposit takes a tap on "No deposit".
      chips.push_back(
          Chip({.key = ValueKey(std::string("deposit-type-") + key),
                .label = Text(label),
                .selected = p.type == key,
                .onSelected = [onType = p.onType, type = std::string(key)](bool) { onType(type); },
                .selectedColor = theme.primary().withOpacity(0.18)}));
    }
    children.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    if (p.type == "percent") {
      // Fits the value to the slider's range for drawing only: a percent of 0 is drawn as 5, but
      // p.percent is unchanged and onPercent is not called by the clamp.
      const double shown = std::clamp(p.percent, 5.0, 100.0);
      // The range of 95 split into 19 divisions gives steps of 5 points, so changing min or max
      // means changing divisions too. The fixed-width label keeps the slider from resizing as the
      // number goes from "5%" to "100%".
      children.push_back(
          Row({.children = {Expanded({.child = Slider({.key = ValueKey("deposit-percent"),
                                                       .value = shown,
                                                       .min = 5,
                                                       .max = 100,
                                                       .divisions = 19,
                                                       .label = percentLabel(shown),
                                                       .onChanged = p.onPercent,
                                                       .activeColor = theme.primary()})}),
                            SizedBox({.width = 48,
                                      .child = Text(percentLabel(shown),
                                                    {.key = ValueKey("deposit-percent-label"),
                                                     .style = theme.titleSmall(),
                                                     .textAlign = TextAlign::right})})}}));
    } else if (p.type == "amount") {
      // The typed text lives in the controller supplied by the owner, so it survives rebuilds of
      // this box. The rules ask for a money value and reject a blank, but set no upper limit;
      // holding the amount to the total happens in depositSplitText.
      children.push_back(
          NumberFormField({.key = ValueKey("deposit-amount"),
                           .controller = p.amountController,
                           .decoration = {.labelText = "Amount due up front", .prefixText = "$"},
                           .rules = {.kind = NumberKind::money, .required = true},
                           .onChanged = p.onAmount}));
    }
    if (p.splitText)
      children.push_back(
          Text(*p.splitText, {.key = ValueKey("deposit-split"),
                              .style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    return outlinedPanel(context, ValueKey("estimate-deposit"), std::move(children));
  }});
}

// Shows a row of tappable suggestions with a heading and an Edit button. Selection is matched by
// text, so two identical picks would both be highlighted, and with no selection none is. An empty
// list still shows the heading and the button, which leaves the user a way to add picks.
Widget EstimateQuickPickStrip(EstimateQuickPickStripProps p) {
  return Builder({.builder = [p = std::move(p)](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> chips;
    for (std::size_t i = 0; i < p.picks.size(); ++i) {
      const std::string& pick = p.picks[i];
      const bool chosen = p.selected && *p.selected == pick;
      // Keys use the position, so picks with equal text still get distinct keys. The tap handler
      // captures its own copy of the string, although pick is a reference here, and so does not
      // depend on the list in the props staying alive.
      chips.push_back(InkWell(
          {.key = ValueKey("quick-pick-" + std::to_string(i)),
           .onTap = [onPick = p.onPick, pick] { onPick(pick); },
           .borderRadius = BorderRadius::circular(18),
           .child = Container(
               {.padding = EdgeInsets::symmetric(6, 12),
                .decoration =
                    BoxDecoration{.color = theme.primary().withOpacity(chosen ? 0.22 : 0.08),
                                  .border = Border::all(
                                      {.color = theme.primary().withOpacity(chosen ? 1.0 : 0.35),
                                       .width = chosen ? 2.0 : 1.0}),
                                  .borderRadius = BorderRadius::circular(18)},
                .child = Text(pick, {.style = theme.bodyMedium().merge(
                                         {.color = theme.primaryText(),
                                          .fontWeight = chosen ? 700 : 400})})})}));
    }
    // Only the chips sit inside the horizontal scroller, so the heading and Edit button stay in
    // place however long the row becomes.
    return Column(
        {.key = ValueKey("estimate-quick-picks"),
         .crossAxisAlignment = CrossAxisAlignment::stretch,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 6,
         .children = {
             Row({.children = {Expanded({.child = Text("Quick pick",
                                                       {.style = theme.labelMedium().merge(
                                                            {.color = theme.secondaryText()})})}),
                               TextButton(
                                   {.key = ValueKey("quick-pick-edit"),
                                    .onPressed = p.onEdit,
                                    .child = Row({.mainAxisSize = MainAxisSize::min,
                                                  .spacing = 4,
                                                  .children = {Icon(Icons::edit, {.size = 14}),
                                                               Text("Edit")}})})}}),
             SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                    .child = Row({.spacing = 8, .children = std::move(chips)})}),
         }});
  }});
}

// Shows thumbnails of photos chosen but not yet uploaded, with an add button that is present even
// when there are none. The list belongs to the owner; adding and removing are only requested
// through onAdd and onRemove.
Widget EstimatePendingPhotos(EstimatePendingPhotosProps p) {
  return Builder({.builder = [p = std::move(p)](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    if (!p.photos.empty()) {
      std::vector<Widget> thumbs;
      for (std::size_t i = 0; i < p.photos.size(); ++i) {
        // The index in the key and in onRemove refers to the list as it was for this build. After
        // photo 0 of three is removed, the former photo 1 becomes photo 0, so the owner must
        // rebuild before another index is trusted to match. The remove button comes after the
        // image in the stack so that it lies on top of it.
        thumbs.push_back(SizedBox(
            {.key = ValueKey("pending-photo-" + std::to_string(i)),
             .width = 88,
             .height = 88,
             .child = Stack(
                 {.children = {
                      PositionedFill(
                          ClipRRect({.borderRadius = BorderRadius::circular(10),
                                     .child = ImageMemory(
                                         p.photos[i].preview,
                                         {.width = 88, .height = 88, .fit = BoxFit::cover})})),
                      Positioned(
                          {.top = 2,
                           .right = 2,
                           .child = InkWell(
                               {.key = ValueKey("pending-photo-remove-" + std::to_string(i)),
                                .onTap = [onRemove = p.onRemove, i] { onRemove(i); },
                                .borderRadius = BorderRadius::circular(11),
                                .child = Container(
                                    {.decoration = BoxDecoration{.color = Color(0xb3000000),
                                                                 .shape = BoxShape::circle},
                                     .width = 22,
                                     .height = 22,
                                     .child = Center(Icon(
                                         Icons::close, {.size = 14, .color = Colors::white}))})})}),
                  }})}));
      }
      children.push_back(
          SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                 .child = Row({.spacing = 8, .children = std::move(thumbs)})}));
    }
    // The number is how many photos are already waiting, not the number of the next one: with two
    // photos the button reads "Add another photo (2)".
    const std::string label = p.photos.empty()
                                  ? "Add photo"
                                  : "Add another photo (" + std::to_string(p.photos.size()) + ")";
    children.push_back(
        Align({.alignment = Alignments::centerLeft,
               .child = OutlinedButton(
                   {.key = ValueKey("pending-photo-add"),
                    .onPressed = p.onAdd,
                    .child = Row({.mainAxisSize = MainAxisSize::min,
                                  .spacing = 6,
                                  .children = {Icon(kCameraIcon, {.size = 18}), Text(label)}})})}));
    children.push_back(Text("Photos upload when you save the estimate.",
                            {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    return Column({.key = ValueKey("estimate-photos"),
                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 8,
                   .children = std::move(children)});
  }});
}

// Offers a switch for quoting a host vehicle and, while it is on, the build picker, the supply
// choice and a preview of the quote wording. The card edits nothing itself; each control calls
// back with the new value, and the preview follows when the owner passes an updated block.
Widget EstimateHostVehicleCard(EstimateHostVehicleCardProps p) {
  return Builder({.builder = [p = std::move(p)](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // A block that exists but is not included looks the same as no block at all. This test also
    // guards the dereference of p.block below, so the details must stay inside the branch that
    // depends on it.
    const bool on = p.block && p.block->included;
    std::vector<Widget> children;
    children.push_back(SwitchListTile(
        {.key = ValueKey("host-vehicle-switch"),
         .value = on,
         .onChanged = p.onSwitch,
         .title = Text("Truck / chassis / tractor"),
         .subtitle =
             Text(p.boms.empty() ? "Turn this on from a machine build page to quote preferred specs"
                                 : "Include preferred spec, customer-supplied option, and prep",
                  {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
         .secondary = Icon(kTruckIcon, {.color = theme.primary()})}));
    if (on) {
      const HostVehicleSpec& block = *p.block;
      if (!p.boms.empty()) {
        // 0 stands for no BOM: BOM ids start at 1.
        std::vector<DropdownMenuItem<std::int64_t>> items{{0, Text("This quote only")}};
        // Starting from 0 means the dropdown's value always matches one of its items. If the block
        // names a BOM that is not in the list, the picker falls back to "This quote only" without
        // altering the block.
        std::int64_t shown = 0;
        for (const auto& bom : p.boms) {
          items.push_back({bom.id, Text(bom.name)});
          if (block.bomId && *block.bomId == bom.id) shown = bom.id;
        }
        children.push_back(
            DropdownButton<std::int64_t>({.key = ValueKey("host-vehicle-bom"),
                                          .value = shown,
                                          .items = std::move(items),
                                          .onChanged =
                                              [onBom = p.onBom](std::optional<std::int64_t> id) {
                                                // Turns the placeholder 0, or no value, into
                                                // nullopt, so onBom receives either a real BOM id or
                                                // nothing and the placeholder never leaves this
                                                // card.
                                                if (!id || *id == 0) return onBom(std::nullopt);
                                                onBom(*id);
                                              },
                                          .decoration = {.labelText = "Machine / build"},
                                          .isExpanded = true}));
      }
      // The choice is offered only when the block permits a customer-supplied unit. When it does
      // not, block.supplyChoice keeps whatever value it had and is simply not shown.
      if (block.allowCustomerSupplied) {
        children.push_back(Text("Who supplies the unit?", {.style = theme.labelMedium()}));
        const std::pair<HostSupplyChoice, const char*> choices[] = {
            {HostSupplyChoice::ask, "Ask the customer"},
            {HostSupplyChoice::companyProvided, "We supply to spec"},
            {HostSupplyChoice::customerSupplied, "Customer supplies"}};
        for (const auto& [choice, label] : choices) {
          // One handler serves both the row and its radio button, so tapping the label or the
          // circle reports the same choice. The init-capture copies the value out of the
          // structured binding, which lets the handler outlive the loop.
          const auto pick = [onSupply = p.onSupply, choice = choice] { onSupply(choice); };
          children.push_back(InkWell(
              {.key = ValueKey("host-vehicle-supply-" + std::string(hostSupplyChoiceKey(choice))),
               .onTap = pick,
               .child = Row({.children = {Radio({.value = std::any(choice),
                                                 .selected = block.supplyChoice == choice,
                                                 .onSelected = pick}),
                                          Expanded({.child = Text(label)})}})}));
        }
      }
      // The block is combined with the policy before the wording is made, so the preview depends
      // on both. It is worked out again on each build, and nothing is added when there are no
      // paragraphs.
      const auto paragraphs = block.resolved(p.policy).quoteParagraphs();
      if (!paragraphs.empty()) {
        std::string text;
        for (const auto& paragraph : paragraphs) {
          // The newline goes in front of later paragraphs instead of after each one, so "A" and
          // "B" become "A\nB" with no trailing blank line.
          if (!text.empty()) text += "\n";
          text += paragraph;
        }
        children.push_back(
            Text(text, {.key = ValueKey("host-vehicle-quote-text"),
                        .style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
      }
    }
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
         .child = outlinedPanel(context, ValueKey("estimate-host-vehicle"), std::move(children))});
  }});
}

// Asks the user to paste CSV and returns it exactly as typed; checking columns and quantities is
// left to the caller. The controller is captured by copy in the builder and also held by the
// coroutine, which is why its text can still be read once the dialog has closed.
base::Future<std::optional<std::string>> showTakeoffDialog(BuildContext& context) {
  auto controller = TextEditingController::create();
  // The dialog yields true only from the Import button. Cancel yields false, and closing without a
  // result is treated as false too.
  const bool imported =
      (co_await showDialog<bool>(
           context,
           {.builder =
                [controller](BuildContext& c) {
                  // The buttons pop through the dialog's own context, not the caller's, so the
                  // route being closed is found from inside the dialog.
                  BuildContext* ctx = &c;
                  const auto& theme = WexloomTheme::of(c);
                  return AlertDialog(
                      {.key = ValueKey("takeoff-dialog"),
                       .title = Text("Import materials takeoff"),
                       .content = Column(
                           {.crossAxisAlignment = CrossAxisAlignment::stretch,
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 12,
                            .children =
                                {Text("Paste CSV with part_number (or sku), qty, optional "
                                      "unit_price and description. From Smartsheet / MS Project "
                                      "exports or a spreadsheet.",
                                      {.style = theme.bodySmall()}),
                                 TextField(
                                     {.key = ValueKey("takeoff-text"),
                                      .controller = controller,
                                      .decoration = {.hintText = "part_number,qty,unit_price\n"
                                                                 "A-100,2,45.00",
                                                     .borderRadius = BorderRadius::circular(8),
                                                     .focusedBorderColor = theme.primary()},
                                      .autofocus = true,
                                      .maxLines = 10,
                                      .textInputAction = TextInputAction::newline})}}),
                       .actions = {TextButton({.key = ValueKey("takeoff-cancel"),
                                               .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                               .child = Text("Cancel")}),
                                   FilledButton({.key = ValueKey("takeoff-import"),
                                                 .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                                 .child = Text("Import")})},
                       .width = 560});
                }}))
          .value_or(false);
  // Callers can tell two cases apart: nullopt means the user backed out, while an empty string
  // means Import was pressed with nothing in the field.
  if (!imported) co_return std::nullopt;
  co_return controller->text();
}

// Takes the summary and the rows by value because a coroutine can suspend while the dialog is
// open, and references to the caller's objects might not last that long. They are then moved into
// the builder, which keeps them for every rebuild.
base::Future<void> showTakeoffSkippedDialog(BuildContext& context, std::string summary,
                                            std::vector<TakeoffImportLine> skipped) {
  (void)co_await showDialog<bool>(
      context,
      {.builder = [summary = std::move(summary), skipped = std::move(skipped)](BuildContext& c) {
        BuildContext* ctx = &c;
        const auto& theme = WexloomTheme::of(c);
        // This heading is added whatever the list holds, so the dialog makes sense only when at
        // least one row was skipped.
        std::vector<Widget> rows{Text("These rows were not added:", {.style = theme.bodyMedium()})};
        for (std::size_t i = 0; i < skipped.size(); ++i) {
          const auto& line = skipped[i];
          // A row with part number "A-100" and no error reads "A-100 — not added"; a blank part
          // number is replaced so the line still has a subject. The key uses the position because
          // part numbers can be blank or repeated.
          rows.push_back(Text((line.partNumber.empty() ? "(no part number)" : line.partNumber) +
                                  " — " + line.error.value_or("not added"),
                              {.key = ValueKey("takeoff-skipped-" + std::to_string(i)),
                               .style = theme.bodySmall()}));
        }
        // The summary serves as the title, and the height factor limits how tall a long list of
        // rows can make the dialog. OK pops without a value, since the awaited result is
        // discarded.
        return AlertDialog({.key = ValueKey("takeoff-summary"),
                            .title = Text(summary),
                            .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 6,
                                               .children = std::move(rows)}),
                            .actions = {TextButton({.key = ValueKey("takeoff-summary-ok"),
                                                    .onPressed = [ctx] { Navigator::pop(*ctx); },
                                                    .child = Text("OK")})},
                            .width = 480,
                            .maxContentHeightFactor = 0.6});
      }});
}

}  // namespace app
