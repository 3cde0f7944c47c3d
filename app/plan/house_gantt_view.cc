/*
 * Turns a house's phases into a caption and a column of rows, with a bar for each phase that has a
 * start date. The phases' date pairs first fix one shared range, and each dated row then asks that
 * range for its bar as fractions of the track. Those fractions become pixels only during layout,
 * when the track's width is known. Day arithmetic goes through one day count taken from year,
 * month and day, so hours play no part in it.
 */
#include "app/plan/house_gantt_view.h"

#include <algorithm>
#include <string>

#include "app/models/two_product_ops.h"
#include "app/plan/house_board_view.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long civil(const HouseDay& d) {
  // The year is counted from March, which puts the leap day last: January and February belong to
  // the year before. 1 January 1970 becomes year 1969 with month index 10, so doy is 306 and doe
  // is 135080 in era 4; 4 * 146097 + 135080 - 719468 gives 0.
  int y = d.year();
  const unsigned m = static_cast<unsigned>(d.month());
  const unsigned day = static_cast<unsigned>(d.day());
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to land in the era
  // below; yoe then stays within 0 to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// Rebuilds the day from its date parts alone, so the range's ends carry nothing finer than a day.
HouseDay midnightOf(const HouseDay& d) { return house_day::of(d.year(), d.month(), d.day()); }

}  // namespace

int houseDaysBetween(const HouseDay& a, const HouseDay& b) {
  return static_cast<int>(civil(b) - civil(a));
}

// Takes the earliest start and the latest end in one pass; a start also counts as an end when its
// pair has no later one. A phase with only an end can move last but not first.
HouseGanttRange HouseGanttRange::of(const std::vector<Pair>& pairs) {
  std::optional<HouseDay> first, last;
  for (const auto& [start, end] : pairs) {
    if (start && (!first || houseDaysBetween(*first, *start) < 0)) first = midnightOf(*start);
    if (end && (!last || houseDaysBetween(*last, *end) > 0))
      last = midnightOf(*end);
    else if (start && (!last || houseDaysBetween(*last, *start) > 0))
      last = midnightOf(*start);
  }
  // With no dates at all the range is 1 to 14 January 2026, as any start would also have set last.
  if (!first) first = house_day::of(2026, 1, 1);
  if (!last) last = house_day::addDays(*first, 13);
  // Widens only a range that ends on or before its first day: a lone start on 4 May gives 4 to 10
  // May, while 4 to 5 May stays two days.
  if (houseDaysBetween(*first, *last) <= 0) last = house_day::addDays(*first, 6);
  return {*first, *last};
}

// Both ends count, hence the + 1. The floor of 1 keeps bar() from dividing by zero.
int HouseGanttRange::days() const { return std::max(1, houseDaysBetween(first, last) + 1); }

// In a range of 1 to 14 June, a phase from 4 to 6 June has offset 3 and span 3, so left and width
// are both 3 / 14, about 0.21. No start gives a bar of zero width; a missing end, or one before
// the start, gives one day.
HouseGanttRange::Bar HouseGanttRange::bar(const std::optional<HouseDay>& start,
                                          const std::optional<HouseDay>& end) const {
  if (!start) return {};
  const HouseDay& e = end ? *end : *start;
  const double total = days();
  const int offset = std::max(0, houseDaysBetween(first, *start));
  const int span = std::max(1, houseDaysBetween(*start, e) + 1);
  // The least width of 0.02 keeps short phases visible: one day in 200 would otherwise be 0.005 of
  // the track.
  return {std::clamp(offset / total, 0.0, 1.0), std::clamp(span / total, 0.02, 1.0)};
}

namespace {

std::string shortDay(const HouseDay& d) { return housePhaseDaysText(d, std::nullopt); }

Widget ganttRow(const WexloomTheme& theme, const HousePhaseRecord& phase,
                const HouseGanttRange& range,
                const std::function<void(const HousePhaseRecord&)>& onOpen) {
  Widget track;
  // An end date alone is not enough to place a bar, so such a phase gets the text too.
  if (!phase.startDate) {
    track = Align({.alignment = Alignments::centerLeft,
                   .child = Text("No dates", {.style = theme.bodySmall().merge(
                                                  {.color = theme.secondaryText()})})});
  } else {
    const auto bar = range.bar(phase.startDate, phase.endDate);
    const std::string column = ZivoZoreEngine::boardColumn(phase.status);
    const Color colour = column == "done"          ? theme.success()
                         : column == "in_progress" ? theme.primary()
                                                   : theme.secondaryText();
    const std::string id = phase.id;
    const Color ground = theme.alternate();
    // The builder runs at layout time, after this function has returned, so it captures copies
    // rather than the theme and phase references.
    track = LayoutBuilder({.builder = [bar, colour, id, ground](BuildContext&,
                                                                const BoxConstraints& c) {
      const double width = c.maxWidth;
      return ClipRRect(
          {.borderRadius = BorderRadius::circular(9),
           .child = Container(
               {        .decoration = BoxDecoration{.color = ground,
                                            .borderRadius = BorderRadius::circular(9)},
                .height = 18,
                .child = Stack({.clipBehavior = Clip::hardEdge,
                                .children = {Positioned(
                                    {.left = bar.left * width,
                                     .top = 0,
                                     .width = bar.width * width,
                                     .height = 18,
                                     .child = Container(
                                         {.key = ValueKey("house-gantt-bar-" + id),
                                          .decoration = BoxDecoration{
                                              .color = colour,
                                              .borderRadius = BorderRadius::circular(9)}})})}})})});
    }});
  }
  // The tap handler outlives the phase reference and therefore owns a copy. onOpen must hold a
  // function, since calling an empty std::function throws.
  const HousePhaseRecord copy = phase;
  return GestureDetector(
      {.key = ValueKey("house-gantt-row-" + phase.id),
       .onTap = [onOpen, copy] { onOpen(copy); },
       .child = Padding(
           {.padding = EdgeInsets::symmetric(0, 6),
            .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .spacing = 4,
                             .children = {Text(phase.title, {.style = theme.bodyMedium().merge(
                                                                 {.fontWeight = 600})}),
                                          SizedBox({.height = 18, .child = track})}})})});
}

}  // namespace

Widget HouseGanttView(HouseGanttViewProps p) {
  return Builder({.builder = [p](BuildContext& context) -> Widget {
    const auto& theme = WexloomTheme::of(context);
    if (p.phases.empty())
      return Text("Add phases with dates to see the timeline.", {.style = theme.bodyMedium()});
    std::vector<HouseGanttRange::Pair> pairs;
    // Undated phases go in as well: they leave the range alone but still get a row below.
    for (const auto& phase : p.phases) pairs.emplace_back(phase.startDate, phase.endDate);
    const HouseGanttRange range = HouseGanttRange::of(pairs);
    std::vector<Widget> rows{Text(shortDay(range.first) + " – " + shortDay(range.last) + " · " +
                                      std::to_string(range.days()) + " days",
                                  {.key = ValueKey("house-gantt-caption"),
                                   .style = theme.bodySmall().merge(
                                       {.color = theme.secondaryText()})})};
    for (const auto& phase : p.phases) rows.push_back(ganttRow(theme, phase, range, p.onOpen));
    return Column({.key = p.key,
                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 4,
                   .children = std::move(rows)});
  }});
}

}  // namespace app
