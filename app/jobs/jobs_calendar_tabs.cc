/*
 * Draws a calendar with the chosen day's jobs listed under it, and passes taps on a job back to
 * the page. Each tab gives its list the start of the chosen range; the list turns that day into a
 * microsecond window, queries the local database and redraws when the rows arrive. The chosen day
 * is held by the caller, so a tap on the calendar goes out through onRangeChanged and returns as
 * new props, which start another query. Queries may overlap, and a counter in the list's state
 * settles which answer counts.
 */
#include "app/jobs/jobs_calendar_tabs.h"

#include <exception>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/jobs/jobs_load_error.h"
#include "app/utils/job_display.h"
#include "app/utils/local_datetime.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

// Converts to local time before taking the date, so the instant 23:30 UTC on 3 March gives the
// window of 4 March in Berlin. Every instant of one local day yields the same window.
JobDayWindow jobDayWindow(const base::DateTime& day) {
  const base::DateTime local = day.toLocal();
  const base::DateTime start = base::DateTime::local(local.year(), local.month(), local.day());
  // Built from the calendar fields, so the next midnight is found on 23- and 25-hour days too.
  const base::DateTime next = base::DateTime::local(local.year(), local.month(), local.day() + 1);
  // The end is the first instant of the following day, not the last of this one. For 29 March 2026
  // in Berlin the two lie 23 hours apart, 82,800,000,000 microseconds; adding 24 hours would reach
  // 01:00 on the 30th.
  return {start.microsecondsSinceEpoch(), next.microsecondsSinceEpoch()};
}

namespace {

using namespace ui;

const IconData kPlayArrow{0xe037};
const IconData kDirections{0xe52e};

// Keyed by position, not by job, so after a new query the same key can stand for another job. The
// state therefore keeps no fields and reads its row from widget() at each build.
class JobDayRow : public StatefulWidget {
 public:
  JobDayRow(GetJobsCopyRow row, int index, JobDayRowActions actions)
      : StatefulWidget(ValueKey("job-day-row-" + std::to_string(index))),
        row(std::move(row)),
        index(index),
        actions(std::move(actions)) {}
  std::shared_ptr<StateBase> createState() const override;

  GetJobsCopyRow row;
  int index;
  JobDayRowActions actions;
};

class JobDayRowState : public State<JobDayRow> {
 public:
  Widget build(BuildContext& context) override {
    const auto& row = widget().row;
    const int index = widget().index;
    const auto& actions = widget().actions;
    const auto& theme = WexloomTheme::of(context);
    // The values the callbacks need are copied into locals, because a tap comes after build has
    // returned and the widget behind these references may have been replaced by then.
    const std::string clientId = row.clientId();
    const std::optional<std::string> jobId = row.jobId();
    const std::string title = row.title();
    const std::string listTitle = jobListTitle(row.displayName(), row.scheduledDate(), title);
    const std::string hours = jobEstimatedHoursLabel(row.estimatedHours());

    // A job listed as "Acme" for 4 March at 9:30 reads "Acme: 3/4 9:30 AM". The hours label
    // follows after a space, which is added only when there is a label.
    std::string firstLine = listTitle + ": " +
                            dateTimeFormat("M/d h:mm a", dateTimeFromSqliteEpoch(row.scheduledDate()));
    if (!hours.empty()) firstLine += " " + hours;

    ButtonStyle round;
    // The colour is captured by value, so the style holds no reference to the theme once build is
    // over.
    round.backgroundColor = [c = theme.primary()](const WidgetStates&) { return c; };
    round.foregroundColor = [](const WidgetStates&) { return Colors::white; };
    round.padding = EdgeInsets::all(0);
    // Half of the 50 by 50 size, which makes the button a circle.
    round.borderRadius = BorderRadius::circular(25);
    round.fixedSize = Size{50, 50};
    Widget play = SizedBox({.width = 50, .height = 50, .child = IconButton({.key = ValueKey("job-day-start-" + std::to_string(index)),
                              .onPressed =
                                  [a = actions, clientId, jobId, listTitle] {
                                    // Calling an empty std::function throws, so an action the page
                                    // left unset makes the button do nothing.
                                    if (a.startScheduledJob)
                                      a.startScheduledJob(clientId, jobId, listTitle);
                                  },
                              .style = round,
                              .tooltip = "Start Job",
                              .child = Icon(kPlayArrow, {.color = Colors::white})})});

    // Captures this, unlike the other callbacks, because the reply is shown through this state's
    // context.
    Widget directions = IconButton(
        {.key = ValueKey("job-day-directions-" + std::to_string(index)),
         .onPressed = [this, clientId, listTitle] { _directions(clientId, listTitle); },
         .tooltip = "Directions",
         .child = Icon(kDirections, {.color = theme.primary()})});

    // Both texts are cut to one line with an ellipsis, since the list gives each row a fixed
    // height of 76 and a wrapped name would not fit.
    Widget lines = Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .mainAxisSize = MainAxisSize::min,
         .children = {
             Text(firstLine, {.style = theme.bodyLarge(), .maxLines = 1,
                              .overflow = TextOverflow::ellipsis}),
             Row({.children = {
                      // Takes the press so it does not open the job.
                      IconButton({.onPressed = [] {}, .child = Icon(Icons::chevron_right)}),
                      Expanded({.child = Text(jobClientLabel(row.displayName()),
                                              {.style = theme.bodyMedium().merge(
                                                   TextStyle{.color = theme.secondaryText()}),
                                               .maxLines = 1,
                                               .overflow = TextOverflow::ellipsis})}),
                      directions}}),
         }});

    return InkWell(
        {.onTap =
             [a = actions, clientId, jobId, title] {
               // Passes the stored title, which may be empty, while the start button passes the
               // list title. A job without a title for the client Acme opens with "" and starts
               // with "Acme".
               if (a.openJobDetail) a.openJobDetail(clientId, jobId, title);
             },
         .child = Padding({.padding = EdgeInsets::symmetric(12, 6),
                           .child = Row({.spacing = 12,
                                         .children = {play, Expanded({.child = lines})}})})});
  }

  // Takes its strings by value: the coroutine can outlast the call that started it, and references
  // to the caller's strings could dangle after the first suspension.
  Task<> _directions(std::string clientId, std::string label) {
    // A copy, so a rebuild that replaces the widget during the await cannot destroy the function
    // being run.
    auto open = widget().actions.openDirections;
    if (!open) co_return;
    auto error = co_await open(clientId, label);
    // No text means success and shows nothing. The row may have left the tree while waiting, so
    // mounted() is checked before context() is used.
    if (!error || !mounted()) co_return;
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(*error)})));
  }
};

std::shared_ptr<StateBase> JobDayRow::createState() const {
  return std::make_shared<JobDayRowState>();
}

struct JobDayListProps {
  Key key;
  std::optional<base::DateTime> day;  // the chosen day's start; none lists nothing
  JobDayRowActions actions;
};

class JobDayList : public StatefulWidget {
 public:
  explicit JobDayList(JobDayListProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<StateBase> createState() const override;
  JobDayListProps props;
};

// Has three looks: an error, a spinner before the first answer, or the list. While a later query
// runs, the previous rows stay on screen.
class JobDayListState : public State<JobDayList> {
 public:
  void initState() override { _query(); }
  // Every rebuild of the page asks again, so a job moved elsewhere shows where it now is.
  void didUpdateWidget(const JobDayList&) override { _query(); }

  Widget build(BuildContext&) override {
    // Tested before the rows, because rows_ still holds the last good answer after a failure. An
    // empty answer is a list with no items, not a spinner.
    if (error_) return JobsLoadError("job-day", *error_);
    if (!rows_) {
      return Center(SizedBox({.width = 50, .height = 50, .child = CircularProgressIndicator()}));
    }
    const auto& rows = *rows_;
    auto actions = widget().props.actions;
    // The builder captures copies of the rows and actions, so it stays consistent if rows_ is
    // replaced before it is called again.
    return ListViewBuilder({.key = ValueKey("job-day-list"),
                            .itemCount = static_cast<int>(rows.size()),
                            .itemBuilder =
                                [rows, actions](BuildContext&, int i) {
                                  return make<JobDayRow>(rows[i], i, actions);
                                },
                            .itemExtent = 76});
  }

 private:
  Task<> _query() {
    // Numbers this query. If days 4 and 5 are tapped quickly as queries 2 and 3 and the answer to
    // 3 comes first, query 2 later finds 2 != 3 and is dropped.
    const int generation = ++generation_;
    // Both bounds are set together or both stay empty, as when no day is chosen.
    std::optional<std::int64_t> start, end;
    if (widget().props.day) {
      const JobDayWindow window = jobDayWindow(*widget().props.day);
      start = window.startUs;
      end = window.endUs;
    }
    std::vector<GetJobsCopyRow> rows;
    std::optional<std::string> failure;
    try {
      rows = co_await SQLiteManager::instance().getJobsCopy(start, end);
    } catch (const std::exception& e) {
      // The text is copied out because e ends with this block. A failure then passes the same
      // generation check as a result, so a late error from an old query cannot cover a newer list.
      failure = e.what();
    }
    // Only the newest query decides what the list shows.
    if (!mounted() || generation != generation_) co_return;
    setState([&] {
      // Assigned on success too, which clears an earlier error. The next line tests error_ because
      // failure has been moved from.
      error_ = std::move(failure);
      if (!error_) rows_ = std::move(rows);
    });
  }

  // Empty until a query first succeeds, and kept through later failures.
  std::optional<std::vector<GetJobsCopyRow>> rows_;
  std::optional<std::string> error_;
  int generation_ = 0;
};

std::shared_ptr<StateBase> JobDayList::createState() const {
  return std::make_shared<JobDayListState>();
}

// Serves the week tab's heading only. Without a range the heading shows today, while the list is
// given no day.
base::DateTime chosenDay(const JobsCalendarTabProps& p) {
  return p.range ? p.range->start : base::DateTime::now();
}

}  // namespace

// The builder holds its own copy of the props, since it runs after this function returns. Expanded
// gives the list the height left under the calendar and heading.
ui::Widget JobsWeekTab(JobsCalendarTabProps p) {
  return Builder({.key = p.key, .builder = [p](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return Column({
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children =
            {WexloomCalendar({.key = ValueKey("jobs-week-calendar"),
                              .weekView = true,
                              .color = theme.primary(),
                              .onRangeChanged = p.onRangeChanged,
                              .rowHeight = 60,
                              .eventDates = p.eventDays}),
             Padding({.padding = EdgeInsets::fromLTRB(16, 8, 16, 8),
                      .child = Text(dateTimeFormat("EEEE, MMM d", chosenDay(p)),
                                    {.key = ValueKey("jobs-week-day"),
                                     .style = theme.titleMedium()})}),
             Expanded({.child = make<JobDayList>(JobDayListProps{
                           .key = ValueKey("jobs-week-list"),
                           .day = p.range ? std::optional(p.range->start) : std::nullopt,
                           .actions = p.actions})})},
    });
  }});
}

// Same flow as the week tab, with lower calendar rows and no written-out day. The list has its own
// key, separate from the week tab's.
ui::Widget JobsMonthTab(JobsCalendarTabProps p) {
  return Builder({.key = p.key, .builder = [p](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return Column({
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = {WexloomCalendar({.key = ValueKey("jobs-month-calendar"),
                                      .weekView = false,
                                      .color = theme.primary(),
                                      .onRangeChanged = p.onRangeChanged,
                                      .rowHeight = 50,
                                      .eventDates = p.eventDays}),
                     Expanded({.child = make<JobDayList>(JobDayListProps{
                                   .key = ValueKey("jobs-month-list"),
                                   .day = p.range ? std::optional(p.range->start) : std::nullopt,
                                   .actions = p.actions})})},
    });
  }});
}

}  // namespace app
