/*
 * Draws a house's phases as a three-column board and supplies the date, status and crew text that
 * goes with it. HouseBoardView calls boardColumn once per column; that picks the phases whose
 * status maps to its key and wraps each one in a draggable card. A card carries a copy of its
 * whole record, and the column it is dropped on passes that copy and its own key to onStatus.
 * Nothing here changes a phase, so a card moves only when the caller builds the view again with
 * new records.
 */
#include "app/plan/house_board_view.h"

#include <any>
#include <memory>

#include "app/models/two_product_ops.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// The year is left out, so the same day in two different years reads alike.
std::string monthDay(const HouseDay& d) { return intl::formatDate("MMM d", d, "en"); }

// The separator goes in only once something has been written, so an empty first part leaves no
// leading separator. An empty later part still gets one: "a", "", "b" joined by ", " gives "a, ,
// b".
std::string joined(const std::vector<std::string>& parts, const std::string& by) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : by) + part;
  return out;
}

// Compares the calendar fields alone; anything finer that a HouseDay may hold plays no part.
bool sameDay(const HouseDay& a, const HouseDay& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

}  // namespace

std::string housePhaseDaysText(const std::optional<HouseDay>& start,
                               const std::optional<HouseDay>& end) {
  // An end date without a start also ends here, so the end is then not shown.
  if (!start) return "No dates";
  // The test for a missing end must come first, because sameDay dereferences it.
  if (!end || sameDay(*start, *end)) return monthDay(*start);
  return monthDay(*start) + " – " + monthDay(*end);
}

std::string houseNextStatus(const std::string& status) {
  // Stepping from the column rather than the raw status means a status that is not itself a column
  // key still advances from where its card is shown.
  const std::string column = ZivoZoreEngine::boardColumn(status);
  if (column == "planned") return "in_progress";
  if (column == "in_progress") return "done";
  return "planned";
}

// These captions are spelled out again in HouseBoardView, so a change to one belongs in both
// places.
std::string houseColumnLabel(const std::string& status) {
  const std::string column = ZivoZoreEngine::boardColumn(status);
  if (column == "in_progress") return "Doing";
  if (column == "done") return "Done";
  return "Planned";
}

// The outer loop runs over the ids, which sets the order. With ids 7, 3, 9 and crew rows only for
// 3 and 7, the result is the name of 7, then of 3; the unmatched 9 is skipped. An id listed twice
// gives its name twice.
std::vector<std::string> houseCrewNames(const HousePhaseRecord& phase,
                                        const std::vector<TechniciansRow>& crew) {
  std::vector<std::string> names;
  for (const std::int64_t id : phase.technicianIds)
    for (const auto& row : crew)
      if (row.id() == id) {
        names.push_back(row.fullName());
        // Stops at the first matching row, so a repeated crew row does not repeat the name.
        break;
      }
  return names;
}

namespace {

// Long columns do not grow past this: the scroll area in each one takes the height left under its
// caption.
constexpr double kBoardHeight = 420;

// boardCard calls this twice, for the card in the column and for the one under the finger, so the
// two look the same.
Widget cardBody(const WexloomTheme& theme, const HousePhaseRecord& phase,
                const std::vector<TechniciansRow>& crew) {
  const TextStyle small = theme.bodySmall().merge({.color = theme.secondaryText()});
  std::vector<Widget> lines{
      Text(phase.title, {.style = theme.bodyMedium().merge({.fontWeight = 700})}),
      Text(housePhaseDaysText(phase.startDate, phase.endDate), {.style = small})};
  std::vector<std::string> money;
  // Tests presence, not size: a budget of zero still gets its "Plan" entry, while an absent one
  // leaves no gap or separator.
  if (phase.budget) money.push_back("Plan " + ZivoZoreEngine::money(*phase.budget));
  if (phase.actualCost) money.push_back("Spent " + ZivoZoreEngine::money(*phase.actualCost));
  if (!money.empty()) lines.push_back(Text(joined(money, " · "), {.style = small}));
  if (const auto names = houseCrewNames(phase, crew); !names.empty())
    lines.push_back(Text(joined(names, ", "), {.style = small}));
  return Container({.padding = EdgeInsets::all(10),
                    .decoration = BoxDecoration{.color = theme.primaryBackground(),
                                                .border = Border::all({.color = theme.alternate()}),
                                                .borderRadius = BorderRadius::circular(8)},
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 2,
                                     .children = std::move(lines)})});
}

Widget boardCard(const WexloomTheme& theme, const HouseBoardViewProps& p,
                 const HousePhaseRecord& phase) {
  // Used both as the resting child and, faded, as what stays in the column during a drag.
  Widget body = cardBody(theme, phase, p.crew);
  const auto onOpen = p.onOpen;
  // The handlers run after this call returns, so they hold copies rather than references to phase
  // and p.
  const HousePhaseRecord copy = phase;
  // The drag data has to stay a HousePhaseRecord, since the column's any_cast matches that exact
  // type.
  return LongPressDraggable(
      {.key = ValueKey("house-card-" + phase.id),
       .data = copy,
       .feedback = SizedBox(
           {.width = 160,
            .child = Card({.elevation = 6,
                           .borderRadius = BorderRadius::circular(8),
                           .margin = EdgeInsets::all(0),
                           .child = cardBody(theme, phase, p.crew)})}),
       .childWhenDragging = Opacity({.opacity = 0.35, .child = body}),
       .onTap = [onOpen, copy] {
         // Calling an empty std::function throws, so a board without onOpen simply ignores taps.
         if (onOpen) onOpen(copy);
       },
       .child = body});
}

Widget boardColumn(const HouseBoardViewProps& p, const std::string& key,
                   const std::string& label) {
  // Filtered once per call and shared, so a redraw on hover reuses the list instead of sorting
  // phases into columns again. Cards keep the order of p.phases.
  auto phases = std::make_shared<std::vector<HousePhaseRecord>>();
  for (const auto& phase : p.phases)
    if (ZivoZoreEngine::boardColumn(phase.status) == key) phases->push_back(phase);
  const auto onStatus = p.onStatus;
  return DragTarget(
      {.key = ValueKey("house-board-" + key),
       .onWillAccept =
           [key](const std::any& data) {
             // The pointer form of any_cast yields null for foreign drag data instead of throwing.
             const auto* phase = std::any_cast<HousePhaseRecord>(&data);
             // A card is refused by the column it already sits in, so putting it back writes no
             // status.
             return phase && ZivoZoreEngine::boardColumn(phase->status) != key;
           },
       .onAccept =
           [key, onStatus](const std::any& data) {
             // This form of any_cast throws on another type, so it counts on onWillAccept having
             // turned such data away. The status handed on is the column key.
             if (onStatus) onStatus(std::any_cast<HousePhaseRecord>(data), key);
           },
       .builder = [p, key, label, phases](BuildContext& c, bool hovering) -> Widget {
         const auto& theme = WexloomTheme::of(c);
         // Built afresh on each run, because the list is moved into the Column below.
         std::vector<Widget> items;
         if (phases->empty())
           items.push_back(Padding({.padding = EdgeInsets::all(8),
                                    .child = Text("Drop a phase here",
                                                  {.style = theme.bodySmall().merge(
                                                       {.color = theme.secondaryText()})})}));
         for (const auto& phase : *phases) items.push_back(boardCard(theme, p, phase));
         return Container(
             {.decoration =
                  BoxDecoration{
                      .color = hovering ? theme.primary().withOpacity(0.08)
                                        : theme.secondaryBackground(),
                      .border = Border::all({.color = hovering ? theme.primary() : theme.alternate()}),
                      .borderRadius = BorderRadius::circular(12)},
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {Padding({.padding = EdgeInsets::fromLTRB(10, 10, 10, 6),
                                         .child = Text(label + " · " +
                                                           std::to_string(phases->size()),
                                                       {.style = theme.titleSmall()})}),
                                Expanded({.child = SingleChildScrollView(
                                              {.padding = EdgeInsets::fromLTRB(8, 0, 8, 8),
                                               .child = Column(
                                                   {.crossAxisAlignment =
                                                        CrossAxisAlignment::stretch,
                                                    .spacing = 8,
                                                    .children = std::move(items)})})})}})});
       }});
}

}  // namespace

// The three keys must match what ZivoZoreEngine::boardColumn returns, as the phases are filtered
// by comparing the two.
Widget HouseBoardView(HouseBoardViewProps p) {
  return SizedBox(
      {.key = p.key,
       .height = kBoardHeight,
       .child = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .spacing = 8,
                     .children = {Expanded({.child = boardColumn(p, "planned", "Planned")}),
                                  Expanded({.child = boardColumn(p, "in_progress", "Doing")}),
                                  Expanded({.child = boardColumn(p, "done", "Done")})}})});
}

}  // namespace app
