/*
 * Keeps a map from local dates to jobs and draws the dots, the day's count and the cards from it.
 * Opening the screen, turning a page and "Today" each start a load of three months from SQLite;
 * the rows are grouped by local start date and written into the map, which keeps the dates of
 * earlier loads. Loads can overlap, so each takes a number, and an older answer arriving late
 * skips the dates of its range that a newer one wrote. Selecting a day or switching between week
 * and month only redraws.
 */
#include "app/calendar/job_calendar_screen.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/jobs/jobs_calendar_tabs.h"
#include "app/jobs/jobs_load_error.h"
#include "app/services/identity/app_area.h"
#include "app/services/identity/role_access_service.h"
#include "app/utils/local_datetime.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/calendar_view.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/http/http_client.h"

namespace app {

using base::DateTime;

// The local year and month alone decide the range: any moment in July 2026 gives 1 June to 1
// September, and 15 January 2026 gives 1 December 2025 to 1 March 2026.
JobCalendarRange jobCalendarRange(const DateTime& day) {
  const DateTime local = day.toLocal();
  // Month fields carry over: month 0 is December of the year before, month 13 January after.
  return {DateTime::local(local.year(), local.month() - 1, 1),
          DateTime::local(local.year(), local.month() + 2, 1)};
}

// Searches for word stems in a lower-cased copy, so "canceled" matches as well as "Cancelled". The
// first match wins: "in_progress" passes the finished and cancelled tests and takes the primary
// colour. An empty or unknown status ends at orange.
ui::Color jobCalendarStatusColor(const std::string& status, ui::Color primary) {
  std::string s = status;
  // std::tolower is undefined for negative values, which a plain char can hold, hence the unsigned
  // char parameter.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto has = [&s](const char* part) { return s.find(part) != std::string::npos; };
  if (has("complet") || has("invoic")) return ui::Colors::green;
  if (has("cancel")) return ui::Colors::grey;
  if (has("progress") || has("active")) return primary;
  return ui::Colors::orange;
}

// A row without a job id still gets a path, with nothing after "jobID=". Encoding keeps "Fish &
// Chips" in one parameter, as a bare "&" would start the next one.
std::string jobCalendarJobPath(const GetJobsForMapRow& row) {
  return "/clientOskendelWithMaterials?jobID=" + http::encodeComponent(row.jobId().value_or("")) +
         "&clientID=" + http::encodeComponent(row.clientId()) +
         "&jobTitle=" + http::encodeComponent(row.title());
}

namespace {

using namespace ui;

const IconData kToday{0xe8df};

// Local midnight of the day's date: the day map's key.
DateTime dayKey(const DateTime& day) {
  // Without the conversion a UTC value would give the UTC date: 05:30 UTC on 6 March is 23:30 on 5
  // March in Chicago and belongs under the 5th.
  const DateTime l = day.toLocal();
  return DateTime::local(l.year(), l.month(), l.day());
}

// Starts from the raw column, since rows may hold milliseconds or microseconds. Grouping and the
// time on the card both use this, so they agree.
DateTime scheduledMoment(const GetJobsForMapRow& row) {
  return dateTimeFromSqliteEpoch(readEpochMs(row.data["scheduled_date"]));
}

std::string keyDate(const DateTime& day) {
  const DateTime l = day.toLocal();
  return std::to_string(l.year()) + "-" + std::to_string(l.month()) + "-" + std::to_string(l.day());
}

// Changes to the fields that should show go through setState. The plain writes, in initState and
// onPageChanged, are followed by _loadRange, whose own setState causes the redraw.
class JobCalendarScreenState : public State<JobCalendarScreen> {
 public:
  void initState() override {
    focused_ = selected_ = DateTime::now();
    // The returned task is dropped, so nothing waits for the load. A failing query is caught
    // inside it and ends up in error_.
    _loadRange(focused_);
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const Color primary = theme.primary();
    // The format button names the view it switches to: it reads "Week" while the month is shown.
    const bool month = format_ == CalendarFormat::month;

    Widget appBar = AppBar({
        .leading = IconButton({.key = ValueKey("job-calendar-back"),
                               .onPressed = [this] { Router::of(this->context()).safePop(); },
                               .tooltip = "Back",
                               .child = Icon(Icons::arrow_back)}),
        .title = Text("Job Calendar"),
        .actions =
            {TextButton({.key = ValueKey("job-calendar-format"),
                         .onPressed = [this] { _toggleFormat(); },
                         .child = Text(month ? "Week" : "Month",
                                       {.style = TextStyle{.color = primary}})}),
             IconButton({.key = ValueKey("job-calendar-today"),
                         .onPressed = [this] { _today(); },
                         .tooltip = "Today",
                         .child = Icon(kToday)})},
    });

    TextStyle todayText = theme.bodyMedium();
    todayText.color = primary;
    todayText.fontWeight = 700;
    TextStyle selectedText = theme.bodyMedium();
    selectedText.color = Colors::white;
    Widget calendar = CalendarView({
        .key = ValueKey("job-calendar-view"),
        .firstDay = DateTime::local(2020, 1, 1),
        .lastDay = DateTime::local(2035, 1, 1),
        .focusedDay = focused_,
        .calendarFormat = format_,
        .startingDayOfWeek = StartingDayOfWeek::monday,
        .headerStyle = {.titleCentered = true, .formatButtonVisible = false},
        .calendarStyle = {.outsideDaysVisible = false,
                          .todayColor = primary.withOpacity(0.15),
                          .todayTextStyle = todayText,
                          .selectedColor = primary,
                          .selectedTextStyle = selectedText},
        .calendarBuilders = {.markerBuilder = [this, primary](BuildContext&, const DateTime& day) {
          return _markers(day, primary);
        }},
        .selectedDayPredicate = [this](const DateTime& day) { return ui::isSameDay(day, selected_); },
        .onDaySelected =
            [this](const DateTime& day, const DateTime& focused) {
              // No load is needed: a day that can be tapped is on the page shown, whose load
              // covers the months around it.
              setState([&] {
                selected_ = day;
                focused_ = focused;
              });
            },
        .onPageChanged =
            [this](const DateTime& focused) {
              // selected_ is left alone, so after paging the heading and the list still show the
              // day chosen before.
              focused_ = focused;
              _loadRange(focused);
            },
    });

    // Refers into dayMap_ or to a shared empty list, so it serves this build only; _listArea
    // copies what must last longer.
    const auto& jobs = _eventsForDay(selected_);
    std::vector<Widget> dayLine = {
        Expanded({.child = Text(dateTimeFormat("EEEE, MMMM d", selected_),
                                {.key = ValueKey("job-calendar-day"),
                                 .style = theme.titleMedium()})})};
    if (!jobs.empty()) {
      dayLine.push_back(Text(std::to_string(jobs.size()) + (jobs.size() == 1 ? " job" : " jobs"),
                             {.key = ValueKey("job-calendar-count"),
                              .style = theme.bodyMedium().merge(
                                  TextStyle{.color = theme.secondaryText()})}));
    }

    // Stays null without edit rights for the jobs area, which leaves the add button out. The
    // button on an empty day does not depend on this check.
    Widget fab;
    if (RoleAccessService::instance().canEdit(AppArea::navJobs)) {
      fab = FloatingActionButton({.key = ValueKey("job-calendar-add"),
                                  .onPressed = [this] { _addJobOnSelectedDay(); },
                                  .tooltip = "Schedule a job",
                                  .child = Icon(Icons::add)});
    }

    return Scaffold({
        .appBar = appBar,
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {calendar, Divider({.height = 1}),
                                     Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 8),
                                              .child = Row({.children = std::move(dayLine)})}),
                                     Expanded({.child = _listArea(context, jobs)})}}),
        .floatingActionButton = fab,
    });
  }

 private:
  // Shows at most four dots, in the order of the day's list: a day with six jobs shows its first
  // four. A day without jobs gives a null widget.
  Widget _markers(const DateTime& day, Color primary) {
    const auto& jobs = _eventsForDay(day);
    if (jobs.empty()) return nullptr;
    std::vector<Widget> dots;
    for (std::size_t i = 0; i < jobs.size() && i < 4; ++i) {
      dots.push_back(Container(
          {.key = ValueKey("job-calendar-dot-" + keyDate(day) + "-" + std::to_string(i)),
           .decoration = BoxDecoration{.color = jobCalendarStatusColor(jobs[i].status(), primary),
                                       .shape = BoxShape::circle},
           .width = 5,
           .height = 5,
           .margin = EdgeInsets::symmetric(0.5, 0)}));
    }
    return Row({.mainAxisAlignment = MainAxisAlignment::center,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(dots)});
  }

  Widget _listArea(BuildContext& context, const std::vector<GetJobsForMapRow>& jobs) {
    const auto& theme = WexloomTheme::of(context);
    // The error is tested first because a failed load leaves loading_ set, and the spinner would
    // otherwise hide the message. The empty text comes last, as a missing entry says nothing while
    // a load is running.
    if (error_) return JobsLoadError("job-calendar", *error_);
    if (loading_) return Center(CircularProgressIndicator());
    if (jobs.empty()) {
      return Center(Column({
          .mainAxisSize = MainAxisSize::min,
          .spacing = 12,
          .children = {Icon(Icons::calendar_today, {.size = 48, .color = theme.secondaryText()}),
                       Text("No jobs scheduled.", {.style = theme.bodyLarge()}),
                       FilledButton({.key = ValueKey("job-calendar-schedule"),
                                     .onPressed = [this] { _addJobOnSelectedDay(); },
                                     .child = Row({.mainAxisSize = MainAxisSize::min,
                                                   .spacing = 8,
                                                   .children = {Icon(Icons::add),
                                                                Text("Schedule a job")}})})},
      }));
    }
    // The item builder can run after this build, when a later load may have rewritten or erased
    // the day's entry in dayMap_, so it works on its own copy.
    auto rows = jobs;
    return ListViewBuilder({.key = ValueKey("job-calendar-list"),
                            .padding = EdgeInsets::fromLTRB(12, 0, 12, 88),
                            .itemCount = static_cast<int>(rows.size()),
                            .itemBuilder = [this, rows](BuildContext& c,
                                                        int i) { return _card(c, rows[i], i); },
                            .itemExtent = 84});
  }

  Widget _card(BuildContext& context, const GetJobsForMapRow& row, int index) {
    const auto& theme = WexloomTheme::of(context);
    const Color color = jobCalendarStatusColor(row.status(), theme.primary());
    // The list gives its cards a fixed extent, so each text is held to one line; a missing name or
    // address adds no line.
    std::vector<Widget> lines = {Text(row.title(), {.style = theme.titleMedium(),
                                                    .maxLines = 1,
                                                    .overflow = TextOverflow::ellipsis})};
    const TextStyle small = theme.bodySmall().merge(TextStyle{.color = theme.secondaryText()});
    const auto name = row.displayName().value_or("");
    if (!name.empty()) lines.push_back(Text(name, {.style = small, .maxLines = 1,
                                                   .overflow = TextOverflow::ellipsis}));
    const auto address = row.fullAddress().value_or("");
    if (!address.empty())
      lines.push_back(Text(address, {.style = small, .maxLines = 1,
                                     .overflow = TextOverflow::ellipsis}));

    Widget chip = Container(
        {.padding = EdgeInsets::symmetric(8, 2),
         .decoration = BoxDecoration{.color = color.withOpacity(0.15),
                                     .borderRadius = BorderRadius::circular(10)},
         .child = Text(row.status(), {.key = ValueKey("job-calendar-status-" + std::to_string(index)),
                                      .style = theme.labelSmall().merge(TextStyle{.color = color})})});
    // Built now and captured by value, because row is only a reference and the tap comes later.
    const std::string path = jobCalendarJobPath(row);
    return Padding(
        {.padding = EdgeInsets::symmetric(0, 4),
         .child = InkWell(
             {.key = ValueKey("job-calendar-card-" + std::to_string(index)),
              .onTap = [this, path] { (void)Router::of(this->context()).push(path); },
              .borderRadius = BorderRadius::circular(10),
              .child = Container(
                  {.decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                               .border = Border::all({.color = color.withOpacity(0.35)}),
                                               .borderRadius = BorderRadius::circular(10)},
                   .child = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .children = {
                                     Container({.key = ValueKey("job-calendar-bar-" + std::to_string(index)),
                                                .decoration = BoxDecoration{
                                                    .color = color,
                                                    .borderRadius = BorderRadius{.topLeft = 10,
                                                                                 .bottomLeft = 10}},
                                                .width = 5}),
                                     Expanded({.child = Padding(
                                                   {.padding = EdgeInsets::symmetric(12, 8),
                                                    .child = Column(
                                                        {.mainAxisAlignment = MainAxisAlignment::center,
                                                         .crossAxisAlignment = CrossAxisAlignment::start,
                                                         .spacing = 2,
                                                         .children = std::move(lines)})})}),
                                     Padding({.padding = EdgeInsets::fromLTRB(0, 8, 12, 8),
                                              .child = Column(
                                                  {.mainAxisAlignment = MainAxisAlignment::center,
                                                   .crossAxisAlignment = CrossAxisAlignment::end,
                                                   .spacing = 6,
                                                   .children = {Text(dateTimeFormat("jm", scheduledMoment(row)),
                                                                     {.style = theme.bodyMedium()}),
                                                                chip}})}),
                                 }})})})});
  }

  // Any moment of a day finds that day's jobs, since dayKey reduces it to local midnight. find()
  // adds no entry for an unknown date, and the static empty list gives the returned reference
  // something lasting to refer to.
  const std::vector<GetJobsForMapRow>& _eventsForDay(const DateTime& day) const {
    static const std::vector<GetJobsForMapRow> none;
    auto it = dayMap_.find(dayKey(day));
    return it == dayMap_.end() ? none : it->second;
  }

  // Loads the three months around day. A load rewrites every date of its range, so a job moved
  // or removed since an earlier load leaves its old date; dates outside the range (the start
  // dates of longer jobs) only have their listed jobs brought up to date.
  Task<> _loadRange(DateTime day) {
    // Taken before the query starts, so the numbers order loads by when they were asked for, not
    // by when they answer.
    const int load = ++loads_;
    // The map is not cleared, so the dots already known stay visible while the query runs.
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    const JobCalendarRange range = jobCalendarRange(day);
    std::vector<GetJobsForMapRow> rows;
    std::optional<std::string> failure;
    try {
      rows = co_await SQLiteManager::instance().getJobsForMap(
          range.start.microsecondsSinceEpoch(), range.end.microsecondsSinceEpoch());
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // The user may have left the screen during the query, and setState must not run on a state
    // that is no longer in the tree.
    if (!mounted()) co_return;
    // A failed load changes nothing in the map, so dates loaded earlier keep their jobs.
    if (failure) {
      // Only the newest load's failure is worth showing.
      if (load == loads_) setState([&] { error_ = std::move(failure); });
      co_return;
    }
    // Keys are local midnights like those of dayMap_, and rows of one date keep the query's order.
    std::map<DateTime, std::vector<GetJobsForMapRow>> grouped;
    for (auto& row : rows) grouped[dayKey(scheduledMoment(row))].push_back(std::move(row));
    setState([&] {
      // Steps by calendar date instead of adding 24 hours: a day on which the clocks change has 23
      // or 25, and a fixed step would then miss local midnight and the map's keys. Day fields
      // carry over too, so 31 January is followed by 1 February.
      for (DateTime d = range.start; d < range.end;
           d = DateTime::local(d.year(), d.month(), d.day() + 1)) {
        // A date not written before reads as 0, below the first load's 1. Example: load 1 covers
        // February to April and load 2 March to May; if 2 answers first, 1 writes February only.
        if (writtenBy_[d] > load) continue;  // a newer load already wrote this date
        writtenBy_[d] = load;
        auto found = grouped.find(d);
        // No rows is an answer too: erasing the entry removes the dots of a job that was moved or
        // deleted.
        if (found == grouped.end())
          dayMap_.erase(d);
        else
          dayMap_[d] = std::move(found->second);
      }
      for (auto& [d, list] : grouped) {
        // Dates in the range are settled above, either rewritten or left to a newer load; merging
        // them here would bring older rows back.
        if (!(d < range.start) && d < range.end) continue;
        // A job from 20 January to 10 February comes with a range that starts on 1 February, but
        // other jobs of 20 January may not. Rows are therefore matched by job id and replaced or
        // added, and the rest of the list stays.
        auto& kept = dayMap_[d];
        for (auto& row : list) {
          auto same = std::find_if(kept.begin(), kept.end(), [&row](const GetJobsForMapRow& k) {
            return k.jobId() == row.jobId();
          });
          if (same == kept.end())
            kept.push_back(std::move(row));
          else
            *same = std::move(row);
        }
      }
      loading_ = false;
    });
  }

  // Needs no load: the range around focused_ serves both views, including a week that crosses into
  // the next month.
  void _toggleFormat() {
    setState([&] {
      format_ = format_ == CalendarFormat::week ? CalendarFormat::month : CalendarFormat::week;
    });
  }

  // Reads the clock on each tap, so it is right after midnight too. It loads even when today is
  // already shown, which also tries again after a failed load.
  void _today() {
    setState([&] { focused_ = selected_ = DateTime::now(); });
    _loadRange(focused_);
  }

  // The planner gets milliseconds as text, so 1500000 microseconds go out as "1500". The initial
  // selection and "Today" carry the current time of day, not midnight.
  void _addJobOnSelectedDay() {
    const std::int64_t ms = selected_.microsecondsSinceEpoch() / 1000;
    (void)Router::of(context()).pushNamed("clientJobPlanner", {},
                                          {{"prefillDate", std::to_string(ms)}});
  }

  CalendarFormat format_ = CalendarFormat::week;
  // Decides the page shown and the range loaded, while selected_ decides the day listed and the
  // date given to the planner; paging lets the two drift apart.
  DateTime focused_ = DateTime::now();
  DateTime selected_ = DateTime::now();
  // Keyed by dayKey. A date without jobs has no entry, so the lists in here are not empty.
  std::map<DateTime, std::vector<GetJobsForMapRow>> dayMap_;
  // The load that last rewrote each date. It outlives the date's entry in dayMap_, so a newer "no
  // jobs" still outranks an older answer.
  std::map<DateTime, int> writtenBy_;
  bool loading_ = true;
  std::optional<std::string> error_;
  int loads_ = 0;
};

}  // namespace

std::shared_ptr<StateBase> JobCalendarScreen::createState() const {
  return std::make_shared<JobCalendarScreenState>();
}

ui::Widget makeJobCalendarScreen() {
  return make<JobCalendarScreen>();
}

}  // namespace app
