/*
 * Builds the lot card and the expandable permit, inspection, draw and selection sections of a
 * house's builder view. HouseBuilderSections keeps its props in one shared bundle, and its builder
 * turns the bundle's records into rows and wraps each group in a HouseExpandCard. Rows change no
 * data: each callback hands a copy of the record to a handler from the props, and the caller does
 * the work. The one state written here is the set of open sections, which the four expandable
 * cards share.
 */
#include "app/plan/house_builder_sections.h"

#include <array>
#include <utility>
#include <vector>

#include "app/models/two_product_ops.h"
#include "app/plan/house_board_view.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kVillageIcon{0xe58a};

std::string joinDot(const std::vector<std::string>& parts) {
  return joinNonEmpty(parts, " · ");
}

// With no end date housePhaseDaysText gives its one-day form, such as "Mar 5", so dates here match
// those on the board.
std::string day(const HouseDay& d) {
  return housePhaseDaysText(d, std::nullopt);
}

// The fallback is for display only; the record passed to a handler keeps its empty status.
std::string shown(const std::string& status, const char* fallback) {
  return status.empty() ? fallback : status;
}

Widget subtitleText(const WexloomTheme& theme, const std::string& text) {
  return Text(text, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
}

// The status itself is the button's caption, so a press acts on the very word that shows the
// current state.
Widget statusButton(const std::string& key, const std::string& status,
                    std::function<void()> onPressed) {
  return TextButton(
      {.key = ValueKey(key), .onPressed = std::move(onPressed), .child = Text(status)});
}

// The label decides both the title and the hint. Without one, the title is "Community / lot" and
// the hint comes last, after any plan, CO or warranty text: a plan named "Aspen" alone is followed
// by the hint.
Widget lotCard(const WexloomTheme& theme, const HouseBuilderInfo& b,
               const std::function<void()>& onEditLot) {
  const std::string label = b.lotLabel();
  std::vector<std::string> parts;
  // The plan name must be both present and non-empty to count, so a blank one adds no part.
  if (b.planName && !b.planName->empty()) parts.push_back(*b.planName);
  if (b.coDate) parts.push_back("CO " + day(*b.coDate));
  if (const auto end = b.warrantyEnd()) parts.push_back("Warranty to " + day(*end));
  if (label.empty()) parts.emplace_back("Tap to set subdivision, lot, plan, and warranty");
  return Card({.margin = EdgeInsets::all(0),
               .child = ListTile({.key = ValueKey("house-lot"),
                                  .leading = Icon(kVillageIcon),
                                  .title = Text(label.empty() ? "Community / lot" : label,
                                                {.style = theme.titleMedium()}),
                                  .subtitle = subtitleText(theme, joinDot(parts)),
                                  .trailing = Icon(Icons::edit),
                                  .onTap = onEditLot})});
}

// The first of each pair is the value compared with and written to a permit's status; the second
// is only the caption. Changing a first value would stop stored permits from matching it.
constexpr std::array<std::pair<const char*, const char*>, 4> kPermitStatuses{
    {{"needed", "Needed"}, {"applied", "Applied"}, {"issued", "Issued"}, {"expired", "Expired"}}};

// Offers two separate edits: the dropdown sets the status, and a tap on the row edits the permit
// number.
Widget permitRow(const WexloomTheme& theme, const HousePermitRecord& permit,
                 const HouseBuilderSectionsProps& p) {
  const std::string k = "house-permit-" + permit.id;
  // Replaced only when the permit's status matches a listed one, so an empty or unknown status
  // shows as "Needed" and the dropdown's value is always among its items.
  std::string value = "needed";
  std::vector<DropdownItem> items;
  for (const auto& [v, label] : kPermitStatuses) {
    if (permit.status == v) value = v;
    items.push_back({.value = v, .child = Text(label)});
  }
  const bool numbered = permit.number && !permit.number->empty();
  // The callbacks outlive this call, so they capture copies of the record and handlers, not the
  // references passed in.
  const HousePermitRecord row = permit;
  const auto onSet = p.onSetPermitStatus;
  const auto onEdit = p.onEditPermitNumber;
  return ListTile(
      {.key = ValueKey(k),
       .title = Text(permit.title),
       .subtitle = subtitleText(theme, numbered ? *permit.number : "Tap to add the permit number"),
       .trailing = DropdownButton({.key = ValueKey(k + "-status"),
                                   .value = value,
                                   .items = std::move(items),
                                   .onChanged =
                                       [row, onSet](std::optional<std::string> chosen) {
                                         // Compares with the stored status, not the one displayed.
                                         // Choosing "issued" on an issued permit does nothing, but
                                         // for a permit with an empty status, shown as "Needed", a
                                         // choice of "needed" passes the test and is written.
                                         if (chosen && *chosen != row.status && onSet)
                                           onSet(row, *chosen);
                                       },
                                   .decoration = {.borderless = true}}),
       .onTap = [row, onEdit] {
         if (onEdit) onEdit(row);
       }});
}

// The button cycles the status and a tap on the row schedules. Both pass on just the record, so
// the next status or the new date is for the handler to settle.
Widget inspectionRow(const WexloomTheme& theme, const HouseInspectionRecord& inspection,
                     const HouseBuilderSectionsProps& p) {
  const std::string k = "house-inspection-" + inspection.id;
  const std::string status = shown(inspection.status, "needed");
  std::string subtitle = status;
  // An inspection with no status and a date of March 5 reads "needed · Mar 5"; without a date, the
  // status stands alone.
  if (inspection.scheduledDate) subtitle += " · " + day(*inspection.scheduledDate);
  const HouseInspectionRecord row = inspection;
  const auto onCycle = p.onCycleInspection;
  const auto onSchedule = p.onScheduleInspection;
  return ListTile({.key = ValueKey(k),
                   .title = Text(inspection.title),
                   .subtitle = subtitleText(theme, subtitle),
                   .trailing = statusButton(k + "-status", status,
                                            [row, onCycle] {
                                              if (onCycle) onCycle(row);
                                            }),
                   .onTap = [row, onSchedule] {
                     if (onSchedule) onSchedule(row);
                   }});
}

// Shows up to two buttons. A draw with an amount of 25000 and no invoice gets "Invoice" and
// "Advance"; once invoiceId is 12, the subtitle gains "Invoice 12" and only the second button is
// left.
Widget drawRow(const WexloomTheme& theme, const HouseDrawRecord& draw,
               const HouseBuilderSectionsProps& p) {
  const std::string k = "house-draw-" + draw.id;
  const std::string status = shown(draw.status, "planned");
  // An id of zero or below counts as no invoice, the same as an absent one.
  const bool invoiced = draw.invoiceId && *draw.invoiceId > 0;
  std::vector<std::string> parts;
  if (draw.percent) parts.push_back(std::to_string(*draw.percent) + "%");
  if (draw.amount) parts.push_back(ZivoZoreEngine::money(*draw.amount));
  // Added unconditionally, so the subtitle has text even for a draw with neither percent nor
  // amount.
  parts.push_back(status);
  if (invoiced) parts.push_back("Invoice " + std::to_string(*draw.invoiceId));
  const HouseDrawRecord row = draw;
  std::vector<Widget> buttons;
  // A missing amount is treated as zero, so a draw with nothing to bill offers no invoice button.
  if (!invoiced && draw.amount.value_or(0) > 0) {
    // Stays empty when the props have no handler, so the button receives an empty onPressed rather
    // than a function that does nothing.
    std::function<void()> invoice;
    if (p.onInvoiceDraw) invoice = [row, on = p.onInvoiceDraw] { on(row); };
    buttons.push_back(TextButton({.key = ValueKey(k + "-invoice"),
                                  .onPressed = std::move(invoice),
                                  .child = Text("Invoice")}));
  }
  std::function<void()> cycle;
  // The handler is checked here, once, which lets the lambda call its own copy without a test.
  if (p.onCycleDraw) cycle = [row, on = p.onCycleDraw] { on(row); };
  // Only the caption depends on the status: a draw marked "paid" reads "Paid", yet its button
  // still calls onCycleDraw.
  buttons.push_back(TextButton({.key = ValueKey(k + "-cycle"),
                                .onPressed = std::move(cycle),
                                .child = Text(status == "paid" ? "Paid" : "Advance")}));
  return ListTile(
      {.key = ValueKey(k),
       .title = Text(draw.title),
       .subtitle = subtitleText(theme, joinDot(parts)),
       .trailing = Row({.mainAxisSize = MainAxisSize::min, .children = std::move(buttons)})});
}

// The subtitle runs from the choice through the allowance and actual cost to the status. Both sums
// are tested for presence, so an allowance of zero is still shown.
Widget selectionRow(const WexloomTheme& theme, const HouseSelectionRecord& selection,
                    const HouseBuilderSectionsProps& p) {
  const std::string k = "house-selection-" + selection.id;
  const std::string status = shown(selection.status, "pending");
  std::vector<std::string> parts;
  if (selection.choice) parts.push_back(*selection.choice);
  if (selection.allowance) parts.push_back("Allow " + ZivoZoreEngine::money(*selection.allowance));
  if (selection.actualCost)
    parts.push_back("Actual " + ZivoZoreEngine::money(*selection.actualCost));
  parts.push_back(status);
  const HouseSelectionRecord row = selection;
  const auto onCycle = p.onCycleSelection;
  const auto onEdit = p.onEditSelection;
  return ListTile({.key = ValueKey(k),
                   .title = Text(selection.title),
                   .subtitle = subtitleText(theme, joinDot(parts)),
                   .trailing = statusButton(k + "-status", status,
                                            [row, onCycle] {
                                              if (onCycle) onCycle(row);
                                            }),
                   .onTap = [row, onEdit] {
                     if (onEdit) onEdit(row);
                   }});
}

}  // namespace

// Wrapping the text in a Builder lets it look up the theme from its own place in the tree, so
// callers need no context. An empty key leaves the text unkeyed.
Widget HouseSectionHint(const std::string& text, const std::string& key) {
  return Builder({.builder = [text, key](BuildContext& context) -> Widget {
    const auto& theme = WexloomTheme::of(context);
    return Align(
        {.alignment = Alignments::centerLeft,
         .child = Padding({.padding = EdgeInsets::fromLTRB(16, 0, 16, 12),
                           .child = Text(text, {.key = key.empty() ? Key() : ValueKey(key),
                                                .style = theme.bodyMedium().merge(
                                                    {.color = theme.secondaryText()})})})});
  }});
}

// One key serves as the tile's widget key and as its entry in the open set, so cards that share a
// set need different keys. The set is read when the card is built and updated as the user opens or
// closes it; if the caller keeps the same set, a rebuilt card starts as it was left.
Widget HouseExpandCard(const std::string& key, const std::string& title,
                       const HouseOpenSections& open, std::vector<Widget> children) {
  return Card({.margin = EdgeInsets::all(0),
               .child = ExpansionTile({.key = ValueKey(key),
                                       .title = Text(title),
                                       .initiallyExpanded = open && open->contains(key),
                                       .onExpansionChanged =
                                           [open, key](bool expanded) {
                                             // Without a set the card still works, but it starts
                                             // closed and its state is not recorded.
                                             if (!open) return;
                                             if (expanded)
                                               open->insert(key);
                                             else
                                               open->erase(key);
                                           },
                                       .children = std::move(children)})});
}

// Returns a changed copy and leaves the given permit as it was, so the caller has to store the
// result.
HousePermitRecord permitWithStatus(const HousePermitRecord& permit, const std::string& status) {
  HousePermitRecord out = permit;
  out.status = status;
  // The issue date is stamped only if there is none. A permit issued on Mar 5, then set to
  // "expired" and back to "issued", keeps Mar 5; moving to another status does not clear the date.
  if (status == "issued" && !permit.issuedAt) out.issuedAt = house_day::today();
  return out;
}

Widget HouseBuilderSections(HouseBuilderSectionsProps p) {
  // Taken out before p is moved into the shared bundle below, after which p's members can no
  // longer be relied on.
  Key key = p.key;
  return Builder(
      {.key = std::move(key),
       // Shared, so the builder holds the bundle once rather than a copy of its own.
       .builder = [shared = std::make_shared<const HouseBuilderSectionsProps>(std::move(p))](
                      BuildContext& context) -> Widget {
         // This p is the shared bundle, not the moved-from parameter of the same name. The builder
         // can run many times, so the bundle is const and rows copy what they need from it.
         const HouseBuilderSectionsProps& p = *shared;
         const auto& theme = WexloomTheme::of(context);
         const HousePlanBundle& b = p.bundle;
         // Makes the tail of a section title, such as " · 3". It counts records, so an empty
         // section reads "Permits · 0" even though it holds a hint row.
         const auto count = [](const auto& list) { return " · " + std::to_string(list.size()); };

         std::vector<Widget> permits;
         // The hint stands in for rows, so an empty section still opens to some text; the three
         // groups below do the same.
         if (b.permits.empty())
           permits.push_back(HouseSectionHint("Lay out a new build to seed permits."));
         for (const auto& permit : b.permits) permits.push_back(permitRow(theme, permit, p));

         std::vector<Widget> inspections;
         if (b.inspections.empty())
           inspections.push_back(HouseSectionHint("Lay out a new build to seed inspections."));
         for (const auto& inspection : b.inspections)
           inspections.push_back(inspectionRow(theme, inspection, p));

         std::vector<Widget> draws;
         // The 5 is fixed wording, not a count read from the bundle.
         if (b.draws.empty())
           draws.push_back(HouseSectionHint("Lay out a new build to seed a 5-draw schedule."));
         for (const auto& draw : b.draws) draws.push_back(drawRow(theme, draw, p));

         std::vector<Widget> selections;
         if (b.selections.empty())
           selections.push_back(HouseSectionHint("Lay out a new build to seed allowances."));
         for (const auto& selection : b.selections)
           selections.push_back(selectionRow(theme, selection, p));

         // The card keys below are also what the open set stores, so after renaming one, a section
         // remembered under the old key starts closed.
         return Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {
                  lotCard(theme, b.house.builder, p.onEditLot),
                  HouseExpandCard("house-permits", "Permits" + count(b.permits), p.open,
                                  std::move(permits)),
                  HouseExpandCard("house-inspections", "Inspections" + count(b.inspections), p.open,
                                  std::move(inspections)),
                  HouseExpandCard("house-draws", "Draws" + count(b.draws), p.open,
                                  std::move(draws)),
                  HouseExpandCard("house-selections", "Selections" + count(b.selections), p.open,
                                  std::move(selections))}});
       }});
}

}  // namespace app
