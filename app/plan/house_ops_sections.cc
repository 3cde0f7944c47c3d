/*
 * Builds the cards of a house's site record from a bundle and a set of callbacks. The outer widget
 * wraps a builder that derives the rest on each build: today's log, the number of open punches and
 * the rows. Taps hand the affected record back to the owner, which does the writing and supplies a
 * new bundle; nothing is changed here. Row callbacks therefore carry copies of their records, and
 * an empty callback makes a tap do nothing.
 */
#include "app/plan/house_ops_sections.h"

#include <utility>

#include "app/models/two_product_ops.h"
#include "app/plan/house_board_view.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

using namespace ui;

namespace {

const IconData kSunIcon{0xe430};

// Compares the two days by their date text, so they match whenever they print as the same date.
bool onSameDay(const HouseDay& a, const HouseDay& b) {
  return HouseBuilderInfo::dateStr(a) == HouseBuilderInfo::dateStr(b);
}

Widget addButton(const std::string& key, const char* label,
                 const std::function<void()>& onPressed) {
  // Align keeps the button at its own width on the left, where the stretching column would
  // otherwise widen it.
  return Align(
      {.alignment = Alignments::centerLeft,
       .child = TextButton({.key = ValueKey(key),
                            .onPressed =
                                [onPressed] {
                                  // The wrapper is handed over even when the callback is empty, so
                                  // the button looks the same and the tap does nothing.
                                  if (onPressed) onPressed();
                                },
                            .child = Row({.mainAxisSize = MainAxisSize::min,
                                          .spacing = 4,
                                          .children = {Icon(Icons::add), Text(label)}})})});
}

// An order of 1250.5 with an empty status reads "$1250.50 · draft"; without an amount the subtitle
// is the status alone. An amount of 0 is still an amount and is shown.
Widget changeOrderRow(const WexloomTheme& theme, const HouseChangeOrder& order,
                      const std::function<void(const HouseChangeOrder&)>& onCycle) {
  const std::string k = "house-change-" + order.id;
  const std::string status = order.status.empty() ? "draft" : order.status;
  const std::string subtitle =
      order.amount ? ZivoZoreEngine::money(*order.amount) + " · " + status : status;
  // The tap comes long after this build, so the closure owns a copy instead of a reference into
  // the bundle.
  const HouseChangeOrder row = order;
  return ListTile(
      {.key = ValueKey(k),
       .title = Text(order.title),
       .subtitle =
           Text(subtitle, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
       .trailing = TextButton({.key = ValueKey(k + "-status"),
                               .onPressed =
                                   [row, onCycle] {
                                     if (onCycle) onCycle(row);
                                   },
                               .child = Text(status)})});
}

}  // namespace

std::optional<HouseDailyLog> houseLogOf(const std::vector<HouseDailyLog>& logs,
                                        const HouseDay& day) {
  // Several logs of one day are possible here; the first in list order wins.
  for (const auto& log : logs)
    if (onSameDay(log.logDate, day)) return log;
  return std::nullopt;
}

// Missing and empty notes differ: rain without notes gives "rain · Logged", rain with empty notes
// gives "rain". With empty notes and no weather the line is empty.
std::string houseDailyCloseSubtitle(const std::optional<HouseDailyLog>& todays) {
  if (!todays) return "What happened on this house today";
  std::string out;
  if (todays->weather && !todays->weather->empty()) out = *todays->weather;
  const std::string notes = todays->notes ? *todays->notes : "Logged";
  if (!notes.empty()) out += (out.empty() ? "" : " · ") + notes;
  return out;
}

Widget HouseOpsSections(HouseOpsSectionsProps p) {
  // Copied out first, because p is moved into the builder's closure in the same expression that
  // uses the key.
  Key key = p.key;
  return Builder(
      {.key = std::move(key),
       // Shared, so the builder holds the bundle once rather than a copy of its own.
       .builder = [shared = std::make_shared<const HouseOpsSectionsProps>(std::move(p))](
                      BuildContext& context) -> Widget {
         const HouseOpsSectionsProps& p = *shared;
         const auto& theme = WexloomTheme::of(context);
         const HousePlanBundle& b = p.bundle;

         // Worked out on each build, so a rebuild after midnight no longer shows yesterday's log
         // as today's.
         const auto todays = houseLogOf(b.dailyLogs, house_day::today());
         Widget daily =
             Card({.margin = EdgeInsets::all(0),
                   .child = ListTile({.key = ValueKey("house-daily-close"),
                                      .leading = Icon(kSunIcon),
                                      .title = Text("Daily close", {.style = theme.titleMedium()}),
                                      .subtitle = Text(houseDailyCloseSubtitle(todays),
                                                       {.style = theme.bodySmall().merge(
                                                            {.color = theme.secondaryText()})}),
                                      .trailing = Icon(Icons::edit),
                                      .onTap = p.onDailyClose})});

         // The add button heads the list, so it is there with or without orders; the hint stands
         // in for the rows when there are none.
         std::vector<Widget> orders{
             addButton("house-change-add", "Add change order", p.onAddChangeOrder)};
         if (b.changeOrders.empty())
           orders.push_back(HouseSectionHint("Extras the buyer or owner approved."));
         for (const auto& order : b.changeOrders)
           orders.push_back(changeOrderRow(theme, order, p.onCycleChangeOrder));

         // Counted while the rows are built and read by the card title further down, so the loop
         // has to run before the return.
         int open = 0;
         std::vector<Widget> punches{addButton("house-punch-add", "Add punch", p.onAddPunch)};
         if (b.punches.empty())
           punches.push_back(HouseSectionHint("After CO, walk the house and check these off."));
         for (const auto& punch : b.punches) {
           if (!punch.isDone) ++open;
           const HousePunch row = punch;
           const auto onToggle = p.onTogglePunch;
           // The tick writes the opposite of the stored flag, whatever the box reports.
           punches.push_back(
               CheckboxListTile({.key = ValueKey("house-punch-" + punch.id),
                                 .value = punch.isDone,
                                 .onChanged =
                                     [row, onToggle](std::optional<bool>) {
                                       if (onToggle) onToggle(row);
                                     },
                                 .title = Text(punch.title),
                                 .controlAffinity = ListTileControlAffinity::leading}));
         }
         // The occupancy date closes the list when it is known, below the punches.
         if (b.house.builder.coDate)
           punches.push_back(
               HouseSectionHint("CO " + housePhaseDaysText(*b.house.builder.coDate, std::nullopt),
                                "house-punch-co"));

         return Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {
                  std::move(daily),
                  HouseExpandCard("house-change-orders",
                                  "Change orders · " + std::to_string(b.changeOrders.size()),
                                  p.open, std::move(orders)),
                  HouseExpandCard("house-punches",
                                  "Punch / warranty · " + std::to_string(open) + " open", p.open,
                                  std::move(punches))}});
       }});
}

}  // namespace app
