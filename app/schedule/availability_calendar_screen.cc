/*
 * Shows who is off in a week or month calendar, with dots on the days and a list for the selected
 * day. A load takes the months around the focused day, reads the requests that overlap them and
 * spreads these over a map from local day to requests. Both the dots and the list look their day
 * up in that map. Paging and the Today button start new loads, which may overlap, so each takes a
 * number and gives up its result if a later one has begun. Names and leave policies are read along
 * the way and kept for later loads.
 */
#include "app/schedule/availability_calendar_screen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/calendar_view.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using base::DateTime;

namespace {

// Local midnight of the day, the form the day map uses for its keys. A lookup with the time of day
// left in would miss the entry.
DateTime dayKey(const DateTime& day) {
  const DateTime l = day.toLocal();
  return DateTime::local(l.year(), l.month(), l.day());
}

}  // namespace

// From the first of the month before to the last of the month after, so neighbouring pages have
// their dots before they are opened. For 15 January 2025 this is month 0 day 1, 1 December 2024,
// to month 3 day 0, 28 February 2025.
AvailabilityWindow availabilityWindow(const DateTime& day) {
  const DateTime l = day.toLocal();
  // Month fields carry over: month 0 is December of the year before; day 0 the month's last day
  // before.
  return {DateTime::local(l.year(), l.month() - 1, 1), DateTime::local(l.year(), l.month() + 2, 0)};
}

namespace {

// The local date of a moment as a count of days, with one time conversion: the day map meets
// thousands of request days, and walking them as local moments cost more than the read itself.
std::int64_t localDayNumber(const DateTime& moment) {
  std::int64_t us = moment.microsecondsSinceEpoch();
  // Division rounds toward zero, so a moment before 1970 with a fraction would land one second
  // late. For -1 microsecond the quotient is 0 and the remainder negative, which gives second -1.
  std::time_t secs = static_cast<std::time_t>(us / 1'000'000 - (us % 1'000'000 < 0 ? 1 : 0));
  std::tm tm{};
  localtime_r(&secs, &tm);
  // tm counts years from 1900 and months from 0, while chrono wants the plain numbers.
  const std::chrono::year_month_day date{std::chrono::year(tm.tm_year + 1900),
                                         std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                         std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
  // The local date is counted as a bare calendar date. Neighbouring dates therefore differ by
  // exactly 1, even where a clock change makes the local day 23 or 25 hours long.
  return std::chrono::sys_days(date).time_since_epoch().count();
}

}  // namespace

// Lists each request under each local day it covers, first and last day included, as far as the
// window reaches. Days without requests get no entry, and within a day the requests keep the order
// they came in.
AvailabilityDayMap availabilityDayMap(const std::vector<PtoRequest>& requests,
                                      const AvailabilityWindow& window) {
  const std::int64_t first = localDayNumber(window.from), last = localDayNumber(window.to);
  if (last < first) return {};
  // Both ends of the window count, hence the extra one.
  std::vector<std::vector<PtoRequest>> days(static_cast<std::size_t>(last - first + 1));
  for (const PtoRequest& r : requests) {
    // Clipping to the window keeps the index below in range. With a window of days 100 to 110, a
    // request from 98 to 102 fills slots 0 to 2; one that lies wholly outside gets from greater
    // than to, and the loop does not run.
    const std::int64_t from = std::max(first, localDayNumber(r.startsOn));
    const std::int64_t to = std::min(last, localDayNumber(r.endsOn));
    for (std::int64_t d = from; d <= to; ++d)
      days[static_cast<std::size_t>(d - first)].push_back(r);
  }
  const DateTime start = window.from.toLocal();
  const int year = start.year(), month = start.month(), day = start.day();
  AvailabilityDayMap map;
  // Days are visited in ascending order, so each new key belongs at the end of the map, and the
  // hint spares the search for its place.
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (days[i].empty()) continue;
    // The day number overflows into the next month by itself.
    map.emplace_hint(map.end(), DateTime::local(year, month, day + static_cast<int>(i)),
                     std::move(days[i]));
  }
  return map;
}

// Fills in just the callbacks that were left empty. Applying it twice changes nothing, which
// matters because the screen does so at the start and loadAvailabilityDays does so again.
static AvailabilityCalendarActions withDefaults(AvailabilityCalendarActions a) {
  if (!a.context) a.context = [] { return SyncContext::current(); };
  if (!a.requests) {
    a.requests = [](SyncContext ctx, DateTime from, DateTime to) {
      return PtoService::requestsOverlapping(std::move(ctx), from, to);
    };
  }
  return a;
}

// The parameters are taken by value because this is a coroutine: they must still exist when it
// resumes after the read. The same window serves the query and the map, so the days match what was
// asked for. A failed read reaches the caller as an exception.
base::Future<AvailabilityDayMap> loadAvailabilityDays(AvailabilityCalendarActions actions,
                                                      SyncContext ctx, DateTime day) {
  actions = withDefaults(std::move(actions));
  const AvailabilityWindow window = availabilityWindow(day);
  const std::vector<PtoRequest> requests =
      co_await actions.requests(std::move(ctx), window.from, window.to);
  co_return availabilityDayMap(requests, window);
}

namespace {

using namespace ui;

const IconData kToday{0xe8df};
const IconData kEventBusy{0xe615};
// Dots and list rows share these two colors: this one for pending requests, the other for requests
// in any other status.
const Color kPendingColor{0xffef6c00};
const Color kOffColor{0xff4b986c};

// Zero-padded, as in 2025-03-07, so each day yields one fixed text for the widget keys of its
// dots.
std::string dateKeyText(const DateTime& day) {
  const DateTime l = day.toLocal();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", l.year(), l.month(), l.day());
  return text;
}

class AvailabilityCalendarState : public State<AvailabilityCalendarScreen> {
 public:
  // The actions are completed first because load calls them without testing whether they are set.
  void initState() override {
    actions_ = withDefaults(widget().actions);
    focused_ = selected_ = DateTime::now();
    load(focused_);
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The format button names the view it switches to, so the month view offers "Week".
    const bool month = format_ == CalendarFormat::month;
    const Color primary = theme.primary();

    TextStyle formatText = theme.labelLarge();
    formatText.color = primary;
    Widget appBar = BaltruneAppBar(
        {.title = "Who is off",
         .actions = {TextButton({.key = ValueKey("availability-format"),
                                 .onPressed = [this] { toggleFormat(); },
                                 .child = Text(month ? "Week" : "Month", {.style = formatText})}),
                     IconButton({.key = ValueKey("availability-today"),
                                 .onPressed = [this] { today(); },
                                 .tooltip = "Today",
                                 .child = Icon(kToday)})},
         .leading = baltruneAppBarLeading(context)});

    TextStyle todayText = theme.bodyMedium();
    todayText.color = primary;
    todayText.fontWeight = 700;
    TextStyle selectedText = theme.bodyMedium();
    selectedText.color = Colors::white;
    TextStyle titleText = theme.titleMedium();
    Widget calendar = CalendarView({
        .key = ValueKey("availability-calendar"),
        .firstDay = DateTime::local(2020, 1, 1),
        .lastDay = DateTime::local(2035, 1, 1),
        .focusedDay = focused_,
        .calendarFormat = format_,
        .startingDayOfWeek = StartingDayOfWeek::monday,
        .headerStyle = {.titleCentered = true,
                        .formatButtonVisible = false,
                        .titleTextStyle = titleText},
        .calendarStyle = {.outsideDaysVisible = false,
                          .todayColor = primary.withOpacity(0.18),
                          .todayTextStyle = todayText,
                          .selectedColor = primary,
                          .selectedTextStyle = selectedText,
                          .weekendDays = {6, 7}},
        .calendarBuilders = {.markerBuilder = [this](BuildContext&,
                                                     const DateTime& day) { return dots(day); }},
        .eventCount =
            [this](const DateTime& day) { return static_cast<int>(eventsForDay(day).size()); },
        .selectedDayPredicate = [this](const DateTime& day) { return isSameDay(day, selected_); },
        .onDaySelected =
            [this](const DateTime& day, const DateTime& focused) {
              // Picking a day starts no read, because its requests are looked up in the map
              // already loaded.
              setState([&] {
                selected_ = day;
                focused_ = focused;
              });
            },
        .onPageChanged =
            [this](const DateTime& focused) {
              // Set without setState, as load calls setState itself before its first wait.
              focused_ = focused;
              load(focused);
            },
    });

    // The bar keeps its height while idle, so the page does not jump when a load ends.
    Widget progress = loading_
                          ? LinearProgressIndicator({.key = ValueKey("availability-loading"),
                                                     .color = primary,
                                                     .backgroundColor = primary.withOpacity(0.15),
                                                     .minHeight = 2})
                          : SizedBox({.height = 2});

    return Scaffold(
        {.appBar = appBar,
         .body =
             Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {calendar, progress,
                                  Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 8),
                                           .child = Text(dateTimeFormat("EEEE, MMMM d", selected_),
                                                         {.key = ValueKey("availability-day"),
                                                          .style = theme.titleMedium()})}),
                                  Expanded({.child = dayList(context)})}}),
         .backgroundColor = theme.primaryBackground()});
  }

 private:
  // Returns a reference into the current map, or to a shared empty list that outlives the call.
  // The reference holds as long as dayMap_ keeps that map, so code that needs the requests for
  // longer has to copy them.
  const std::vector<PtoRequest>& eventsForDay(const DateTime& day) const {
    static const std::vector<PtoRequest> none;
    auto it = dayMap_->find(dayKey(day));
    return it == dayMap_->end() ? none : it->second;
  }

  Widget dots(const DateTime& day) {
    const auto& events = eventsForDay(day);
    if (events.empty()) return SizedBox({});
    const std::string date = dateKeyText(day);
    std::vector<Widget> row;
    // At most four dots fit under a day: with six requests the first four get one, while the list
    // below still shows all six.
    for (std::size_t i = 0; i < events.size() && i < 4; ++i) {
      row.push_back(Container(
          {.key = ValueKey("availability-dot-" + date + "-" + std::to_string(i)),
           .decoration = BoxDecoration{.color = events[i].isPending() ? kPendingColor : kOffColor,
                                       .shape = BoxShape::circle},
           .width = 5,
           .height = 5,
           .margin = EdgeInsets::symmetric(0.75, 0)}));
    }
    return Row({.mainAxisAlignment = MainAxisAlignment::center,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(row)});
  }

  Widget dayList(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto& events = eventsForDay(selected_);
    if (events.empty()) {
      TextStyle style = theme.bodyMedium();
      style.color = theme.secondaryText();
      return Center(
          Text("Everyone is available.", {.key = ValueKey("availability-empty"), .style = style}));
    }
    // The rows hold what they show, so a later load cannot change a row under the list.
    auto rows = std::make_shared<const std::vector<PtoRequest>>(events);
    // Names and policies are shared and constant. A load swaps in new objects rather than changing
    // these, so the rows can hold on to the old ones.
    auto names = names_;
    auto policies = policies_;
    // The context is a plain member that a later load assigns over, so the rows get a copy of
    // their own.
    auto ctx = std::make_shared<const SyncContext>(ctx_);
    return ListViewBuilder(
        {.padding = EdgeInsets::fromLTRB(16, 0, 16, 24),
         .itemCount = static_cast<int>(rows->size()),
         .itemBuilder = [rows, names, policies, ctx](BuildContext& c, int i) {
           const PtoRequest& r = (*rows)[i];
           const auto& theme = WexloomTheme::of(c);
           const bool pending = r.isPending();
           TextStyle sub = theme.bodySmall();
           sub.color = theme.secondaryText();
           return Card(
               {.key = ValueKey("availability-request-" + std::to_string(r.id)),
                .color = theme.secondaryBackground(),
                .elevation = 0,
                .margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
                .child = ListTile(
                    {.leading = Icon(pending ? Icons::hourglass_empty : kEventBusy,
                                     {.color = pending ? kPendingColor : kOffColor}),
                     .title = Text(PtoService::nameFor(*ctx, r.userId, *names) + " \u00b7 " +
                                       ptoLeaveLabelFor(r.leaveType, *policies),
                                   {.style = theme.bodyLarge()}),
                     .subtitle = Text(ptoWholeHours(r.hours) + " hrs \u00b7 " + r.statusLabel(),
                                      {.style = sub})})});
         }});
  }

  // No read is needed here: the loaded window depends on the focused day and not on the view.
  void toggleFormat() {
    setState([&] {
      format_ = format_ == CalendarFormat::week ? CalendarFormat::month : CalendarFormat::week;
    });
  }

  // Reads again because paging may have moved the loaded window away from the current month.
  void today() {
    setState([&] { focused_ = selected_ = DateTime::now(); });
    load(focused_);
  }

  // Only the newest load may change what is shown: an older one finishing late belongs to a
  // page that is gone.
  Task<> load(DateTime day) {
    // Suppose load 1 is still waiting when a page change starts load 2. loads_ is then 2, so load
    // 1 finds that its number no longer matches and returns without touching the screen.
    const int load = ++loads_;
    setState([&] { loading_ = true; });
    try {
      SyncContext ctx = co_await actions_.context();
      AvailabilityDayMap map = co_await loadAvailabilityDays(actions_, ctx, day);
      // Worked on as a local copy, so a load that has been overtaken leaves the members alone. The
      // names are read while the stored map is empty and reused after that; the policies below
      // follow the same rule.
      auto names = names_;
      if (names->empty()) {
        names = std::make_shared<const std::map<std::string, std::string>>(
            co_await PtoService::displayNames(ctx));
      }
      auto policies = policies_;
      if (policies->empty()) {
        policies =
            std::make_shared<const std::vector<PtoPolicy>>(co_await PtoService::policies(ctx));
      }
      // Tested after the last wait. Nothing suspends between here and setState, so no newer load
      // can slip in between.
      if (load != loads_) co_return;
      // All results change in one step, so a frame cannot pair the new days with the names or
      // context of an earlier load.
      setState([&] {
        ctx_ = std::move(ctx);
        dayMap_ = std::make_shared<const AvailabilityDayMap>(std::move(map));
        names_ = std::move(names);
        policies_ = std::move(policies);
        loading_ = false;
      });
    } catch (...) {
      // An overtaken load fails silently and leaves the progress bar to the newer one, which is
      // still running or has already cleared it.
      if (load != loads_) co_return;
      const std::exception_ptr error = std::current_exception();
      // The day map is left as it was, so days loaded earlier stay visible next to the message.
      setState([&] { loading_ = false; });
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar(
          {.content = Text(ptoErrorMessage(error)), .duration = std::chrono::seconds(4)})));
    }
  }

  AvailabilityCalendarActions actions_;
  SyncContext ctx_;
  CalendarFormat format_ = CalendarFormat::week;
  DateTime focused_ = DateTime::now();
  DateTime selected_ = DateTime::now();
  // Starts as an empty map and not as null, so lookups made before the first load ends need no
  // test.
  std::shared_ptr<const AvailabilityDayMap> dayMap_ = std::make_shared<const AvailabilityDayMap>();
  std::shared_ptr<const std::map<std::string, std::string>> names_ =
      std::make_shared<const std::map<std::string, std::string>>();
  std::shared_ptr<const std::vector<PtoPolicy>> policies_ =
      std::make_shared<const std::vector<PtoPolicy>>();
  // True from the start, because the first load begins with the screen.
  bool loading_ = true;
  int loads_ = 0;
};

}  // namespace

AvailabilityCalendarScreen::AvailabilityCalendarScreen(AvailabilityCalendarActions actions,
                                                       ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> AvailabilityCalendarScreen::createState() const {
  return std::make_shared<AvailabilityCalendarState>();
}

}  // namespace app
