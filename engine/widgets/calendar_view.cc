/*
 * Shows one page of a calendar, a month or a week, and lets chevrons, swipes and taps move it. The
 * page is not stored: it is derived from a single focused day, which is kept within the allowed
 * range. Turning a page or tapping a day first updates that focused day and then calls the owner
 * back, and the owner may answer with new properties. New properties move the page when the
 * focused day or the range they give differs from the one given before.
 */
#include "engine/widgets/calendar_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/core/localizations.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/material.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/text.h"

namespace ui {

// Compares calendar dates, not instants: 00:10 and 23:50 of one local day are the same day.
bool isSameDay(const base::DateTime& a, const base::DateTime& b) {
  return CalendarDay::of(a.toLocal()) == CalendarDay::of(b.toLocal());
}

// Zero-padded, so 5 March 2026 gives "calendar-day-2026-03-05". That is 23 characters, well within
// the buffer.
Key calendarDayKey(const base::DateTime& day) {
  CalendarDay d = CalendarDay::of(day.toLocal());
  char text[32];
  std::snprintf(text, sizeof text, "calendar-day-%04d-%02d-%02d", d.year, d.month, d.day);
  return ValueKey(std::string(text));
}

namespace {

// A swipe at least this long turns the page.
constexpr double kSwipeDistance = 60;

// Numbers months in one run so that paging is plain addition. March 2026 is 2026 * 12 + 2 = 24314.
int monthIndex(const CalendarDay& d) {
  return d.year * 12 + (d.month - 1);
}

// Inverse of monthIndex, and it carries over the year: December 2026 is 24323, one more is 24324,
// which gives 2027 and month 1. The index must not be negative, since C++ division and remainder
// round towards zero.
CalendarDay firstOfMonth(int index) {
  return {index / 12, index % 12 + 1, 1};
}

class CalendarViewWidget : public StatefulWidget {
 public:
  // The key is read for the base before p is moved, because bases are initialised first.
  explicit CalendarViewWidget(CalendarViewProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  CalendarViewProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class CalendarViewState : public State<CalendarViewWidget> {
 public:
  void initState() override { focused_ = clamp(CalendarDay::of(widget().props.focusedDay)); }

  void didUpdateWidget(const CalendarViewWidget& old) override {
    // Compared with the day given before, not with focused_. A rebuild that repeats the same day
    // and the same ordered range therefore leaves the user on the page they turned to, even if the
    // owner ignores onPageChanged. A changed bound goes back to the given day, clamped anew.
    CalendarDay given = CalendarDay::of(widget().props.focusedDay);
    if (given != CalendarDay::of(old.props.focusedDay) || first() != CalendarDay::of(old.props.firstDay) ||
        last() != CalendarDay::of(old.props.lastDay))
      focused_ = clamp(given);
  }

  Widget build(BuildContext& c) override {
    const auto& p = widget().props;
    std::vector<Widget> rows;
    if (p.headerVisible) rows.push_back(header(c));
    rows.push_back(weekdayNames(c));
    auto [start, end] = pageRange(focused_);
    // The range is a whole number of weeks, so stepping by seven lands exactly on end. A month
    // gives four to six rows.
    for (CalendarDay week = start; week < end; week = week.addDays(7)) {
      std::vector<Widget> cells;
      for (int i = 0; i < 7; ++i)
        cells.push_back(Expanded({.child = SizedBox({.height = p.rowHeight,
                                                     .child = dayCell(c, week.addDays(i))})}));
      rows.push_back(Row({.children = std::move(cells)}));
    }
    // The horizontal movement is summed over the drag and judged once at its end, so a drag turns
    // at most one page. Going back before letting go cancels it.
    GestureDetectorPrimitiveProps swipe;
    swipe.gestures.panAxis = Axis::horizontal;
    swipe.gestures.onPanStart = [this](DragStartDetails) { dragged_ = 0; };
    swipe.gestures.onPanUpdate = [this](DragUpdateDetails d) { dragged_ += d.delta.dx; };
    swipe.gestures.onPanEnd = [this](DragEndDetails) {
      // Reads the total and clears it in one step, so nothing carries into the next drag.
      double by = std::exchange(dragged_, 0);
      // Dragging left brings the next page: -120 turns by 1, 150 turns by -1, and -30 is too
      // short.
      if (std::abs(by) >= kSwipeDistance) turnPage(by < 0 ? 1 : -1);
    };
    return makePrimitive(std::move(swipe),
                         {Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = std::move(rows)})});
  }

 private:
  CalendarDay first() const { return CalendarDay::of(widget().props.firstDay); }
  // Never before first(), because std::clamp is undefined when its lower bound exceeds the upper.
  // A lastDay before firstDay leaves a range of one day.
  CalendarDay last() const { return std::max(first(), CalendarDay::of(widget().props.lastDay)); }
  // std::clamp returns a reference to one of its arguments; returning by value copies the day
  // before the temporary bounds are gone.
  CalendarDay clamp(CalendarDay d) const { return std::clamp(d, first(), last()); }
  bool monthFormat() const { return widget().props.calendarFormat == CalendarFormat::month; }

  // The first day of the week that holds d.
  CalendarDay weekStart(const CalendarDay& d) const {
    // Days to step back, from ISO weekdays. Wednesday 4 March 2026 is 3: a Monday start goes back
    // 2 days to 2 March, a Sunday start goes back 3 to 1 March. For a Sunday start, the remainder
    // turns Sunday's 7 into 0.
    int offset = widget().props.startingDayOfWeek == StartingDayOfWeek::monday ? d.weekday() - 1
                                                                                : d.weekday() % 7;
    return d.addDays(-offset);
  }

  // The days a page shows, [start, end), whole weeks.
  std::pair<CalendarDay, CalendarDay> pageRange(const CalendarDay& focused) const {
    if (!monthFormat()) {
      CalendarDay start = weekStart(focused);
      return {start, start.addDays(7)};
    }
    // March 2026 with a Monday start begins on 23 February. The 31st lies in the week of 30 March,
    // so end is 6 April and the page has 42 days.
    CalendarDay start = weekStart({focused.year, focused.month, 1});
    CalendarDay lastOfMonth{focused.year, focused.month, daysInMonth(focused.year, focused.month)};
    return {start, weekStart(lastOfMonth).addDays(7)};
  }

  // The page by pages from the focused one: its first day, or none when it lies outside the range.
  std::optional<CalendarDay> pageFocus(int by) const {
    // Starts from the first of the month, so a focus on the 31st cannot run past the end of a
    // shorter month.
    if (monthFormat()) {
      CalendarDay start = firstOfMonth(monthIndex(focused_) + by);
      CalendarDay end{start.year, start.month, daysInMonth(start.year, start.month)};
      // A page counts if at least one of its days is in range. With a range from 10 February,
      // February passes and its focus is clamped from the 1st to the 10th.
      if (end < first() || last() < start) return std::nullopt;
      return clamp(start);
    }
    CalendarDay start = weekStart(focused_).addDays(7 * by);
    // Same overlap test for a week, whose last day is start plus six.
    if (start.addDays(6) < first() || last() < start) return std::nullopt;
    return clamp(start);
  }

  bool samePage(const CalendarDay& a, const CalendarDay& b) const {
    // The first day shown identifies the page, because the first days of two months never fall in
    // the same week.
    return pageRange(a).first == pageRange(b).first;
  }

  void turnPage(int by) {
    auto next = pageFocus(by);
    // At the edge of the range a swipe ends here, without a rebuild or a callback.
    if (!next) return;
    // The focus moves before the callback, so an owner that hands the same day back finds the page
    // already there.
    setState([&] { focused_ = *next; });
    if (widget().props.onPageChanged) widget().props.onPageChanged(next->toDateTime());
  }

  void select(const CalendarDay& day) {
    // Must be worked out before focused_ changes, or the two pages would always match.
    bool turned = !samePage(day, focused_);
    setState([&] { focused_ = day; });
    // Callbacks may replace this widget: read it afresh for each.
    if (widget().props.onDaySelected) widget().props.onDaySelected(day.toDateTime(), day.toDateTime());
    // Comes after the selection and reports the tapped day itself, whereas turnPage reports the
    // first day of the page within range.
    if (turned && widget().props.onPageChanged) widget().props.onPageChanged(day.toDateTime());
  }

  Widget header(BuildContext& c) {
    const auto& p = widget().props;
    const ThemeData& theme = Theme::of(c);
    const auto& l = Localizations::localeOf(c);
    bool spanish = l.languageCode == "es";
    Widget title;
    if (p.calendarBuilders.headerTitleBuilder)
      title = p.calendarBuilders.headerTitleBuilder(c, focused_.toDateTime());
    // Reached without a title builder or when it returned null.
    if (!title)
      title = Text(calendarMonthYear(c, focused_.year, focused_.month),
                   {.style = p.headerStyle.titleTextStyle.value_or(theme.textTheme.titleMedium),
                    .maxLines = 1,
                    .overflow = TextOverflow::ellipsis});
    title = Align({.alignment = p.headerStyle.titleCentered ? Alignments::center
                                                            : Alignments::centerLeft,
                   .child = title});
    auto page = [this](int by) {
      // An empty function disables the chevron, so the button looks inactive exactly when turnPage
      // would do nothing.
      return pageFocus(by) ? std::function<void()>([this, by] { turnPage(by); })
                           : std::function<void()>();
    };
    Widget format;
    // Without a listener the button is left out, since the format belongs to the owner and could
    // not change here.
    if (p.headerStyle.formatButtonVisible && p.onFormatChanged) {
      CalendarFormat other = monthFormat() ? CalendarFormat::week : CalendarFormat::month;
      const char* label = other == CalendarFormat::month ? (spanish ? "Mes" : "Month")
                                                         : (spanish ? "Semana" : "Week");
      // Only asks for the other format; the page changes once the owner passes a new
      // calendarFormat.
      format = OutlinedButton({.onPressed = [this, other] { widget().props.onFormatChanged(other); },
                               .style = {.padding = EdgeInsets::symmetric(12, 4)},
                               .child = Text(label)});
    }
    // nonNull drops the format entry when there is no such button. The expanded title takes the
    // spare width and keeps the next chevron at the far end.
    return Padding(
        {.padding = EdgeInsets::symmetric(4, 8),
         .child = Row({.children = nonNull({
                           IconButton({.onPressed = page(-1),
                                       .tooltip = spanish ? "Anterior" : "Previous",
                                       .child = Icon(Icons::chevron_left)}),
                           Expanded({.child = title}),
                           format,
                           IconButton({.onPressed = page(1),
                                       .tooltip = spanish ? "Siguiente" : "Next",
                                       .child = Icon(Icons::chevron_right)}),
                       })})});
  }

  bool weekend(int isoWeekday) const {
    const auto& days = widget().props.calendarStyle.weekendDays;
    return std::find(days.begin(), days.end(), isoWeekday) != days.end();
  }

  // A weekend day's text: the given style, else the base with the on-surface colour at 60 %.
  TextStyle weekendStyle(BuildContext& c, TextStyle base) const {
    if (widget().props.calendarStyle.weekendTextStyle) return *widget().props.calendarStyle.weekendTextStyle;
    // The same muted colour as the weekday names, so by default weekend numbers match that row.
    base.color = Theme::of(c).colorScheme.onSurface.withOpacity(0.6);
    return base;
  }

  Widget weekdayNames(BuildContext& c) {
    const auto& p = widget().props;
    const ThemeData& theme = Theme::of(c);
    TextStyle style = theme.textTheme.bodySmall;
    style.color = theme.colorScheme.onSurface.withOpacity(0.6);
    std::vector<Widget> names;
    int firstWeekday = p.startingDayOfWeek == StartingDayOfWeek::monday ? 1 : 7;
    for (int i = 0; i < 7; ++i) {
      // Wraps within 1 to 7. A Sunday start gives (6 + 0) % 7 + 1 = 7, then (6 + 1) % 7 + 1 = 1,
      // which is Monday.
      const int weekday = (firstWeekday - 1 + i) % 7 + 1;
      names.push_back(Expanded(
          {.child = SizedBox({.height = p.daysOfWeekHeight,
                              .child = Center(Text(calendarShortWeekday(c, weekday),
                                                   {.style = weekend(weekday)
                                                                 ? weekendStyle(c, style)
                                                                 : style}))})}));
    }
    return Row({.children = std::move(names)});
  }

  Widget dayCell(BuildContext& c, const CalendarDay& day) {
    const auto& p = widget().props;
    const auto& b = p.calendarBuilders;
    const ThemeData& theme = Theme::of(c);
    const ColorScheme& cs = theme.colorScheme;
    // The year is compared too, so that a day counts as inside only in the very month in focus. In
    // a week no day is outside, even where two months meet.
    bool outside = monthFormat() && (day.month != focused_.month || day.year != focused_.year);
    // Leaves an empty box without key or tap area. The Expanded around it still holds the column,
    // so the other days stay under their names.
    if (outside && !p.calendarStyle.outsideDaysVisible) return SizedBoxShrink();
    // Both bounds are included.
    bool enabled = !(day < first()) && !(last() < day);
    base::DateTime at = day.toDateTime();
    base::DateTime focused = focused_.toDateTime();
    // The predicate is not asked about days out of range, so these never show as selected.
    bool selected = enabled && p.selectedDayPredicate && p.selectedDayPredicate(at);
    bool today = day == CalendarDay::of(p.currentDay.value_or(base::DateTime::now()).toLocal());

    Widget content;
    // Tried from the most specific to the most general, each only while there is no content. A
    // selected day that is also today falls through to todayBuilder if selectedBuilder returns
    // null.
    if (selected && b.selectedBuilder) content = b.selectedBuilder(c, at, focused);
    if (!content && today && b.todayBuilder) content = b.todayBuilder(c, at, focused);
    if (!content && outside && b.outsideBuilder) content = b.outsideBuilder(c, at, focused);
    if (!content && b.defaultBuilder) content = b.defaultBuilder(c, at, focused);
    // With the default row height of 52 the circle is capped at 36; a row of 40 gives 28.
    if (!content) {
      // Room under the circle for the markers.
      double circle = std::min(36.0, p.rowHeight * 0.7);
      TextStyle style = theme.textTheme.bodyMedium;
      if (weekend(day.weekday())) style = weekendStyle(c, style);
      std::optional<Color> fill;
      // Comes after the weekend style so that its faded colour wins, and before selection, which
      // overrides both.
      if (!enabled || outside) style.color = cs.onSurface.withOpacity(0.38);
      if (selected) {
        fill = p.calendarStyle.selectedColor.value_or(cs.primary);
        style.color = cs.onPrimary;
        // Replaces the whole style, not just the colour. Selection is tested before today, so a
        // selected today takes the selected look.
        if (p.calendarStyle.selectedTextStyle) style = *p.calendarStyle.selectedTextStyle;
      } else if (today) {
        fill = p.calendarStyle.todayColor.value_or(cs.primary.withOpacity(0.25));
        if (p.calendarStyle.todayTextStyle) style = *p.calendarStyle.todayTextStyle;
      }
      content = Center(Container(
          {.alignment = Alignments::center,
           .decoration = BoxDecoration{.color = fill, .shape = BoxShape::circle},
           .width = circle,
           .height = circle,
           .child = Text(std::to_string(day.day), {.style = style})}));
    }

    Widget markers;
    // Once a marker builder is set, eventCount is not consulted, even for days where the builder
    // returns null.
    if (b.markerBuilder) {
      markers = b.markerBuilder(c, at);
    } else if (p.eventCount) {
      // Six events with a maximum of 4 give 4 dots; a negative count gives none.
      int shown = std::min(std::max(0, p.eventCount(at)), p.calendarStyle.markersMaxCount);
      std::vector<Widget> dots;
      for (int i = 0; i < shown; ++i)
        dots.push_back(Container({.decoration = BoxDecoration{
                                      .color = p.calendarStyle.markerColor.value_or(cs.onSurface),
                                      .shape = BoxShape::circle},
                                  .width = p.calendarStyle.markerSize,
                                  .height = p.calendarStyle.markerSize,
                                  .margin = EdgeInsets::symmetric(0.5, 0)}));
      if (!dots.empty())
        markers = Row({.mainAxisAlignment = MainAxisAlignment::center,
                       .mainAxisSize = MainAxisSize::min,
                       .children = std::move(dots)});
    }

    // Markers lie over the content near the bottom edge, so they do not shift the number. Without
    // markers the null entry is dropped by nonNull.
    Widget cell = Stack({.children = nonNull({
                             PositionedFill(content),
                             markers ? Positioned({.left = 0, .right = 0, .bottom = 2,
                                                   .child = Center(markers)})
                                     : nullptr,
                         })});
    // An out-of-range day keeps its key but gets no tap handler, which is what keeps select within
    // the range. The day is captured by value because the argument is a temporary of the building
    // loop.
    return InkWell({.key = calendarDayKey(at),
                    .onTap = enabled ? std::function<void()>([this, day] { select(day); })
                                     : std::function<void()>(),
                    .borderRadius = BorderRadius::circular(8),
                    .child = cell});
  }

  // Always within [first(), last()]: initState, didUpdateWidget and pageFocus clamp it, and select
  // gets only days in range.
  CalendarDay focused_;
  // Changed without setState, since nothing drawn depends on it.
  double dragged_ = 0;
};

std::shared_ptr<StateBase> CalendarViewWidget::createState() const {
  return std::make_shared<CalendarViewState>();
}

}  // namespace

Widget CalendarView(CalendarViewProps p) {
  return make<CalendarViewWidget>(std::move(p));
}

}  // namespace ui
