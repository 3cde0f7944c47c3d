/*
 * Computes calendar dates in local time and builds the month or week picker on top of them. The
 * focused day decides which page is drawn, while the selected day decides the highlight and the
 * reported range, so paging leaves the selection alone. Header arrows and swipes meet in one step
 * function, which holds the focus within the calendar's limits. A tap selects first and then moves
 * the focus. The first selection is reported after the first frame, and later ones as they are
 * made.
 */
#include "app/wexloom_ui/widgets/wexloom_calendar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/binding.h"
#include "engine/core/localizations.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;
using base::DateTime;

// The conversion to local time comes first, so an instant held in UTC falls on the day the user
// sees.
DateTime startOfDay(const DateTime& d) {
  auto l = d.toLocal();
  return DateTime::local(l.year(), l.month(), l.day());
}
DateTime endOfDay(const DateTime& d) {
  auto l = d.toLocal();
  return DateTime::local(l.year(), l.month(), l.day(), 23, 59);
}
// Compares calendar fields, not elapsed time: 23:59 and 00:01 two minutes later are different
// days.
bool isSameDay(const DateTime& a, const DateTime& b) {
  auto x = a.toLocal(), y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}
// Day and time are dropped, so 31 January steps to 1 February and no 31 February has to be
// resolved.
DateTime nextMonth(const DateTime& d) {
  auto l = d.toLocal();
  return l.month() == 12 ? DateTime::local(l.year() + 1, 1, 1)
                         : DateTime::local(l.year(), l.month() + 1, 1);
}
DateTime previousMonth(const DateTime& d) {
  auto l = d.toLocal();
  return l.month() == 1 ? DateTime::local(l.year() - 1, 12, 1)
                        : DateTime::local(l.year(), l.month() - 1, 1);
}
// Adds elapsed time, so a clock change within the week shifts the local hour. Page cells are built
// with dayAfter instead.
DateTime nextWeek(const DateTime& d) {
  return d.add(std::chrono::hours(7 * 24));
}
DateTime previousWeek(const DateTime& d) {
  return d.add(-std::chrono::hours(7 * 24));
}

namespace {

// Local midnight `n` calendar days after `d`'s day (DST-safe: built from fields).
DateTime dayAfter(const DateTime& d, int n) {
  // Counting starts at noon because a day with a clock change may last 23 or 25 hours. From noon a
  // shift of one hour lands at 11:00 or 13:00, still on the wanted day, and startOfDay then brings
  // it to midnight.
  auto noon = DateTime::local(d.toLocal().year(), d.toLocal().month(), d.toLocal().day(), 12);
  return startOfDay(noon.add(std::chrono::hours(24 * n)));
}

// Month and day are not zero-padded, as in "calendar-day-2026-2-1"; lookups by key must use the
// same form.
std::string dayKey(const char* prefix, const DateTime& d) {
  auto l = d.toLocal();
  return std::string(prefix) + std::to_string(l.year()) + "-" + std::to_string(l.month()) + "-" +
         std::to_string(l.day());
}

}  // namespace

std::vector<DateTime> calendarPageDays(const DateTime& focused, bool weekView) {
  DateTime first = weekView
                       ? startOfDay(focused)
                       : DateTime::local(focused.toLocal().year(), focused.toLocal().month(), 1);
  // weekday() counts from 1 for Monday to 7 for Sunday. 1 January 2026 is a Thursday, 4, so the
  // offset is -3 and the page starts on 29 December 2025.
  DateTime monday = dayAfter(first, 1 - first.toLocal().weekday());
  std::vector<DateTime> days;
  if (weekView) {
    for (int i = 0; i < 7; ++i) days.push_back(dayAfter(monday, i));
    return days;
  }
  for (DateTime d = monday;; d = dayAfter(d, 7)) {
    // The first Monday may belong to the previous month, so the month test applies only after the
    // 1st; without d > first such a page would be empty. For January 2026 the weeks start on 29
    // December and 5, 12, 19 and 26 January, and 2 February ends the loop with 35 days.
    if (d > first && d.toLocal().month() != first.toLocal().month()) break;
    for (int i = 0; i < 7; ++i) days.push_back(dayAfter(d, i));
  }
  return days;
}

DateTime calendarFirstDay() {
  return DateTime::local(1970, 1, 1);
}
DateTime calendarLastDay() {
  return DateTime::local(2100, 1, 1);
}
bool isCalendarDayEnabled(const DateTime& day) {
  // Limits are compared by midnight, so the whole of 1 January 2100 counts as enabled, even at
  // 23:59.
  DateTime midnight = startOfDay(day);
  return !(midnight < calendarFirstDay()) && !(calendarLastDay() < midnight);
}

namespace {
DateTime clampToCalendar(const DateTime& d) {
  if (d < calendarFirstDay()) return calendarFirstDay();
  // The upper limit is tested by day, so a time later on the last day is returned unchanged. A
  // date past either end becomes the midnight of the limit.
  if (calendarLastDay() < startOfDay(d)) return calendarLastDay();
  return d;
}
}  // namespace

DateTime steppedFocus(const DateTime& focused, bool weekView, int direction) {
  // A direction of zero or below steps back. One week back from 5 January 1970 gives 29 December
  // 1969, which is then held to 1 January 1970, a day of that same week.
  DateTime next = direction > 0 ? (weekView ? nextWeek(focused) : nextMonth(focused))
                                : (weekView ? previousWeek(focused) : previousMonth(focused));
  return clampToCalendar(next);
}

namespace {

constexpr Color kOnAccent{0xfffafafa};
constexpr Color kDisabledDay{0xffbfbfbf};

std::string format(const char* pattern, const DateTime& d, const Locale& locale) {
  std::string tag = locale.languageCode;
  if (!locale.countryCode.empty()) tag += "-" + locale.countryCode;
  // If formatting with the locale's tag throws, the text is formatted without a tag, so the header
  // and weekday names still get a string.
  try {
    return intl::formatDate(pattern, d, tag);
  } catch (const std::exception&) {
    return intl::formatDate(pattern, d);
  }
}

// A round header button: the icon inset 10, with 4 on either side.
Widget headerButton(const char* key, IconData icon, std::optional<Color> color,
                    std::function<void()> onTap) {
  return GestureDetector(
      {.key = ValueKey(key),
       .onTap = std::move(onTap),
       .child = Padding({.padding = EdgeInsets::symmetric(4, 0),
                         .child = Padding({.padding = EdgeInsets::all(10),
                                           .child = Icon(icon, {.color = color})})})});
}

class CalendarHeaderWidget : public StatelessWidget {
 public:
  // The base class is initialised before props, so p.key is read before p is moved from.
  explicit CalendarHeaderWidget(CalendarHeaderProps p)
      : StatelessWidget(p.key), props(std::move(p)) {}
  Widget build(BuildContext& c) const override {
    // The caller's style is merged over the default, so size 17 stays unless the caller sets
    // another.
    TextStyle title = TextStyle{.fontSize = 17}.merge(props.titleTextStyle.value_or(TextStyle{}));
    auto locale = Localizations::localeOf(c);
    return Padding(
        {.padding = EdgeInsets::symmetric(0, 8),
         .child = Row({.children = {
                           SizedBox({.width = 16}),
                           Expanded({.child = Text(format("yMMMM", props.focusedDay, locale),
                                                   {.style = title})}),
                           headerButton("calendar-today", Icons::calendar_today, props.iconColor,
                                        props.onToday),
                           headerButton("calendar-previous", Icons::chevron_left, props.iconColor,
                                        props.onPrevious),
                           headerButton("calendar-next", Icons::chevron_right, props.iconColor,
                                        props.onNext),
                       }})});
  }
  CalendarHeaderProps props;
};

// Holds the page's focus and the selection as separate fields. Changes after initState go through
// setState so that the grid is rebuilt.
class WexloomCalendarStateImpl : public WexloomCalendarState {
 public:
  void initState() override {
    auto now = DateTime::now();
    focusedDay_ = now;
    selectedDay_ = now;
    selectedRange_ = {startOfDay(now), endOfDay(now)};
    std::weak_ptr<WexloomCalendarStateImpl> weak = selfAs<WexloomCalendarStateImpl>();
    // The report waits until the frame is done because it calls setState and the owner's callback,
    // which may want to rebuild while this widget is still being built. The weak pointer and the
    // mounted test cover a calendar removed before then. Selecting the range's start also changes
    // selectedDay_ from the present time to midnight.
    Binding::instance().addPostFrameCallback([weak] {
      if (auto self = weak.lock(); self && self->mounted())
        self->setSelectedDay(self->selectedRange_.start);
    });
  }

  void setSelectedDay(const DateTime& day) override {
    DateRange range{startOfDay(day), endOfDay(day)};
    // Both fields are set before the callback runs, so the state already agrees with the range it
    // receives. The focus stays where it is; tapDay moves it separately.
    setState([&] {
      selectedDay_ = day;
      selectedRange_ = range;
      if (widget().props.onRangeChanged) widget().props.onRangeChanged(range);
    });
  }

  Widget build(BuildContext& c) override {
    const auto& p = widget().props;
    auto locale = Localizations::localeOf(c);
    Widget header = CalendarHeader(
        {.focusedDay = focusedDay_,
         .onPrevious = [this] { step(-1); },
         .onNext = [this] { step(1); },
         .onToday = [this] { setState([&] { focusedDay_ = clampToCalendar(DateTime::now()); }); },
         .iconColor = p.iconColor,
         .titleTextStyle = p.titleTextStyle});

    auto days = calendarPageDays(focusedDay_, p.weekView);
    double rowHeight = p.rowHeight.value_or(p.weekView ? 60 : 50);
    std::vector<Widget> rows{weekdayNames(days, locale)};
    // calendarPageDays returns whole weeks, so days[i] stays in bounds for the full row of seven.
    for (std::size_t w = 0; w < days.size(); w += 7) {
      std::vector<Widget> cells;
      for (std::size_t i = w; i < w + 7; ++i)
        cells.push_back(Expanded({.child = dayCell(days[i], rowHeight)}));
      rows.push_back(SizedBox({.height = rowHeight, .child = Row({.children = cells})}));
    }
    // The movement is summed from the start of each drag, so that swipe still has a direction when
    // the drag ends with no velocity.
    Widget grid =
        GestureDetector({.key = ValueKey("calendar-grid"),
                         .onPanStart = [this](DragStartDetails) { drag_ = {}; },
                         .onPanUpdate =
                             [this](DragUpdateDetails d) {
                               drag_ = {drag_.dx + d.delta.dx, drag_.dy + d.delta.dy};
                             },
                         .onPanEnd = [this](DragEndDetails d) { swipe(d.velocity); },
                         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min,
                                          .children = rows})});
    // The header and the grid span the calendar's whole width, as the day columns share it.
    return Column({.mainAxisAlignment = MainAxisAlignment::center,
                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = {header, grid}});
  }

 private:
  // The names of the page's first seven days, which run from Monday.
  Widget weekdayNames(const std::vector<DateTime>& days, const Locale& locale) const {
    TextStyle style = TextStyle{.color = Color(0xff616161)}.merge(
        widget().props.weekdayTextStyle.value_or(TextStyle{}));
    std::vector<Widget> names;
    for (std::size_t i = 0; i < 7; ++i)
      names.push_back(
          Expanded({.child = Center(Text(format("E", days[i], locale), {.style = style}))}));
    return SizedBox({.height = 16, .child = Row({.children = names})});
  }

  // The looks are tried in order: disabled, selected or today, outside the month, ordinary. A
  // selected day of a neighbouring month is therefore drawn as selected, not greyed.
  Widget dayCell(const DateTime& day, double rowHeight) {
    const auto& p = widget().props;
    bool enabled = isCalendarDayEnabled(day);
    bool selected = isSameDay(day, selectedDay_);
    bool today = isSameDay(day, DateTime::now());
    // A week may span two months, so week view has no outside days.
    bool outside = !p.weekView && day.toLocal().month() != focusedDay_.toLocal().month();
    TextStyle style;
    std::optional<Color> fill;
    if (!enabled) {
      style = TextStyle{.color = kDisabledDay};
    } else if (selected || today) {
      style = TextStyle{.color = kOnAccent, .fontSize = 16}.merge(
          p.selectedDayTextStyle.value_or(TextStyle{}));
      // Today keeps a paler fill, at 60%, while another day is selected. The selected day, today
      // included, gets the full colour.
      fill = selected ? p.color : p.color.withOpacity(0.6);
    } else if (outside) {
      style =
          TextStyle{.color = Color(0xff9e9e9e)}.merge(p.outsideDayTextStyle.value_or(TextStyle{}));
    } else {
      style = p.dayTextStyle.value_or(TextStyle{});
    }
    // Several events on one day still give a single dot, and a disabled day gets none.
    bool hasEvent = enabled && std::any_of(p.eventDates.begin(), p.eventDates.end(),
                                           [&](const DateTime& e) { return isSameDay(e, day); });
    // The fill is a circle as wide as the row is high, less the cell's margins.
    double circle = std::max(0.0, rowHeight - 12);
    std::vector<Widget> layers{
        Padding({.padding = EdgeInsets::all(6),
                 .child = Center(Container(
                     {.alignment = Alignment{0, 0},
                      .decoration =
                          BoxDecoration{.color = fill,
                                        .borderRadius =
                                            fill ? std::optional(BorderRadius::circular(circle / 2))
                                                 : std::nullopt},
                      .width = circle,
                      .height = circle,
                      .child = Text(std::to_string(day.toLocal().day()), {.style = style})}))})};
    // The dot is light on a filled cell, where the accent colour would blend into the circle.
    // Radius 3.5 on a side of 7 makes it round.
    if (hasEvent) {
      layers.push_back(
          Align({.alignment = Alignment{0, 1},
                 .child = Container(
                     {.key = ValueKey(dayKey("job-day-marker-", day)),
                      .decoration = BoxDecoration{.color = selected || today ? kOnAccent : p.color,
                                                  .borderRadius = BorderRadius::circular(3.5)},
                      .width = 7,
                      .height = 7,
                      .margin = EdgeInsets::symmetric(0.3, 0)})}));
    }
    // The day is captured by value because the list it comes from is local to build. A disabled
    // day gets a null handler, which is what keeps it from being selected by a tap.
    return GestureDetector(
        {.key = ValueKey(dayKey("calendar-day-", day)),
         .onTap = enabled ? std::function<void()>([this, day] { tapDay(day); }) : nullptr,
         .child = Stack({.children = layers})});
  }

  void tapDay(const DateTime& day) {
    // A tap on the selected day ends here, with neither a report nor a change of focus.
    if (isSameDay(day, selectedDay_)) return;
    setSelectedDay(day);
    // A tapped day becomes the focused one, so a day of the next month turns the page.
    if (!isSameDay(day, focusedDay_)) setState([&] { focusedDay_ = day; });
  }

  // Only a mostly horizontal swipe turns the page: to the left for the next one.
  void swipe(Offset velocity) {
    // The release velocity decides when there is one, otherwise the summed drag does. With no
    // velocity, a drag of (-200, 0) goes to the next page, while (-60, 200) fails the test below
    // because 60 is not more than 200.
    Offset motion = velocity.dx != 0 || velocity.dy != 0 ? velocity : drag_;
    if (motion.dx == 0 || std::abs(motion.dx) <= std::abs(motion.dy)) return;
    step(motion.dx < 0 ? 1 : -1);
  }

  void step(int direction) {
    setState([&] { focusedDay_ = steppedFocus(focusedDay_, widget().props.weekView, direction); });
  }

  // Placeholder until initState sets the present day. It must stay declared before selectedDay_,
  // whose initialiser reads it.
  DateTime focusedDay_ = DateTime::fromMicrosecondsSinceEpoch(0);
  DateTime selectedDay_ = focusedDay_;
  DateRange selectedRange_;
  Offset drag_;
};

}  // namespace

Widget CalendarHeader(CalendarHeaderProps p) {
  return make<CalendarHeaderWidget>(std::move(p));
}

std::shared_ptr<StateBase> WexloomCalendarWidget::createState() const {
  return std::make_shared<WexloomCalendarStateImpl>();
}
Widget WexloomCalendar(WexloomCalendarProps p) {
  return make<WexloomCalendarWidget>(std::move(p));
}

}  // namespace app
