/*
 * Draws one week as seven day columns of job blocks against a shared hour scale, and turns a drop
 * on a column into a move request. The build step derives one set of metrics from the entries'
 * start times, groups the entries by local date, sorts each day and hands each column a constant
 * bundle of inputs, from which the column lays out its header and blocks. A drop changes no entry
 * here: it goes to the move callback, and a block changes place when new entries are passed in.
 */
#include "app/dispatch/dispatch_week_timeline_widget.h"

#include <algorithm>
#include <memory>

#include "app/dispatch/dispatch_timeline_metrics.h"
#include "app/dispatch/dispatch_timeline_parts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

constexpr double kDayWidth = 96;
constexpr double kDayGap = 8;
constexpr double kDayHeaderHeight = 60;
constexpr double kWeekBlockInset = 3;
// A very short job still gets a block 20 high and a long one is cut to 48, so in this view a
// block's bottom edge does not mark the job's end.
constexpr double kWeekMinBlock = 20;
constexpr double kWeekMaxBlock = 48;

bool sameDate(const base::DateTime& a, const base::DateTime& b) {
  const auto x = a.toLocal(), y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

// The date `days` calendar days after the day's, at local midnight: counting 24-hour steps would
// land on the wrong date across a daylight-saving change at midnight.
base::DateTime plusDays(const base::DateTime& day, int days) {
  const auto d = day.toLocal();
  // The day number may fall below 1 or run past the month's end, and DateTime::local has to carry
  // it into the neighbouring month: day 2 minus 3 gives day -1, the second-last day of the month
  // before.
  return base::DateTime::local(d.year(), d.month(), d.day() + days);
}

// What one column needs, fixed when the week is built and held through a shared pointer to const,
// so copies of the widget share one entry list.
struct DayInputs {
  base::DateTime date;
  bool focused = false;
  std::vector<DispatchBoardEntry> entries;  // sorted by start
  int off = 0;                              // leave records covering the day
  DispatchTimelineMetrics metrics;
  std::function<void(const DispatchBoardEntry&)> onJobTap;
  std::function<void(base::DateTime)> onDayTap;
  DispatchMoveCallback onJobMoved;
};

class DayColumn : public StatefulWidget {
 public:
  DayColumn(std::shared_ptr<const DayInputs> in, Key key)
      : StatefulWidget(std::move(key)), in(std::move(in)) {}
  std::shared_ptr<const DayInputs> in;
  std::shared_ptr<StateBase> createState() const override;
};

class DayColumnState : public State<DayColumn> {
 public:
  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    const auto& in = *widget().in;
    // The focused day wins over today. Today is read from the clock at build time, so the
    // highlight moves on after midnight only when the column is built again.
    const Color fill = in.focused                                 ? wx.primary().withOpacity(0.15)
                       : sameDate(in.date, base::DateTime::now()) ? wx.success().withOpacity(0.1)
                                                                  : wx.alternate().withOpacity(0.3);
    std::string count = std::to_string(in.entries.size()) + " jobs";
    if (in.off > 0) count += " · " + std::to_string(in.off) + " off";
    const TextStyle small{.fontSize = 9};
    auto onDayTap = in.onDayTap;
    const auto date = in.date;
    Widget header = InkWell(
        {.key = ValueKey("week-day-" + intl::formatDate("yyyy-MM-dd", date)),
         .onTap =
             [onDayTap, date] {
               if (onDayTap) onDayTap(date);
             },
         .borderRadius = BorderRadius::circular(6),
         .child = Container(
             {.alignment = Alignments::center,
              .decoration = BoxDecoration{.color = fill, .borderRadius = BorderRadius::circular(6)},
              .height = kDayHeaderHeight,
              .child = Column(
                  {.mainAxisAlignment = MainAxisAlignment::center,
                   .mainAxisSize = MainAxisSize::min,
                   .children = {
                       Text(intl::formatDate("EEE", date),
                            {.style = wx.labelMedium().merge(TextStyle{.fontWeight = 700})}),
                       Text(intl::formatDate("d", date), {.style = wx.bodyMedium()}),
                       Text(count, {.style = wx.bodySmall().merge(small).merge(TextStyle{
                                        .color = in.off > 0 ? wx.warning() : wx.secondaryText()}),
                                    .maxLines = 1,
                                    .overflow = TextOverflow::ellipsis}),
                   }})})});
    const double height = in.metrics.totalHeight();
    // The drop offset is ignored: the column decides the date and the job keeps its own time of
    // day, so the height at which it is released makes no difference.
    Widget area =
        timeline::jobArea({.height = height,
                           .hoverOpacity = 0.08,
                           .onDrop = [this](const DispatchBoardEntry& e, Offset) { _dropOnDay(e); },
                           .children = _blocks(wx, height)});
    return timeline::column(kDayWidth, kDayGap, std::move(header), std::move(area));
  }

 private:
  std::vector<Widget> _blocks(const WexloomTheme& wx, double areaHeight) {
    const auto& in = *widget().in;
    std::vector<Widget> blocks;
    for (std::size_t i = 0; i < in.entries.size(); ++i) {
      const auto& e = in.entries[i];
      // The upper bound leaves room for a block of minimum height: in an area 600 high, top goes
      // no further than 580. The inner max keeps that bound from going negative in a tiny area,
      // since std::clamp needs a high bound that is not below the low one.
      const double top = std::clamp(in.metrics.topForTime(e.scheduledAt), 0.0,
                                    std::max(0.0, areaHeight - kWeekMinBlock));
      const double height = std::clamp(DispatchTimelineLayout::heightForJob(e.estimatedHours),
                                       kWeekMinBlock, kWeekMaxBlock);
      // At risk is tested first, so a job that is both at risk and without a technician gets the
      // error colour, not the warning one.
      const Color fill = e.planningStatus == "at_risk" ? wx.error().withOpacity(0.8)
                         : !e.technicianId             ? wx.warning().withOpacity(0.8)
                                                       : wx.primary().withOpacity(0.8);
      Widget block = Container(
          {.padding = EdgeInsets::symmetric(4, 2),
           .decoration = BoxDecoration{.color = fill, .borderRadius = BorderRadius::circular(5)},
           .child = timeline::blockContent(e, 8, height - 4)});
      auto onTap = in.onJobTap;
      blocks.push_back(Positioned(
          {.key = ValueKey("week-job-" + timeline::blockId(e, i)),
           .left = kWeekBlockInset,
           .top = top,
           .right = kWeekBlockInset,
           .height = height,
           .child = timeline::draggableBlock(
               {.block = block,
                .copy = Container(
                    {.decoration = BoxDecoration{.borderRadius = BorderRadius::circular(5),
                                                 .boxShadow = {BoxShadow{.offset = {0, 3},
                                                                         .blurRadius = 8}}},
                     .child = block}),
                .entry = e,
                .copyWidth = 86,
                .copyHeight = height,
                .leftBehindOpacity = 0.35,
                .onTap = [onTap, e] {
                  if (onTap) onTap(e);
                }})}));
    }
    return blocks;
  }

  // Takes the entry by value because the coroutine can outlive the drop event that passed it.
  // Failures are caught here, as the drop handler does not wait for the task.
  Task<> _dropOnDay(DispatchBoardEntry entry) {
    const auto& in = *widget().in;
    try {
      co_await DispatchWeekTimelineWidget::dropOnDay(in.onJobMoved, std::move(entry), in.date);
    } catch (...) {
      // The board tells the user; the view shows whatever it reloads.
      base::debugConsole("DispatchWeekTimeline._dropOnDay: " +
                         base::describeError(std::current_exception()));
    }
  }
};

std::shared_ptr<StateBase> DayColumn::createState() const {
  return std::make_shared<DayColumnState>();
}

}  // namespace

base::DateTime DispatchWeekTimelineWidget::weekStart(const base::DateTime& day) {
  // Weekdays count from Monday as 1, so a Thursday (4) steps back 3 days and a Sunday (7) steps
  // back 6, to the Monday before it and not the one after.
  const auto d = day.toLocal();
  return plusDays(d, -(d.weekday() - 1));
}

base::DateTime DispatchWeekTimelineWidget::dateOnly(const base::DateTime& time) {
  return plusDays(time, 0);
}

std::map<base::DateTime, std::vector<DispatchBoardEntry>> DispatchWeekTimelineWidget::byDay(
    const base::DateTime& day, const std::vector<DispatchBoardEntry>& entries) {
  std::map<base::DateTime, std::vector<DispatchBoardEntry>> days;
  const auto start = weekStart(day);
  // operator[] creates the empty list, so a day without jobs still has a key. These keys and those
  // from dateOnly are both local midnights built by plusDays, which is what makes an entry land in
  // its day's list.
  for (int i = 0; i < 7; ++i) days[plusDays(start, i)];
  // An entry from outside the week adds a key of its own, which build does not look up. Within a
  // day the entries keep their input order; sorting is left to build.
  for (const auto& e : entries) days[dateOnly(e.scheduledAt)].push_back(e);
  return days;
}

base::Future<void> DispatchWeekTimelineWidget::dropOnDay(const DispatchMoveCallback& onJobMoved,
                                                         DispatchBoardEntry entry,
                                                         const base::DateTime& day) {
  // Without a callback the drop does nothing, but the caller still gets a finished future to
  // await.
  if (!onJobMoved) return base::readyFuture();
  // A job at Tuesday 14:30 dropped on Thursday becomes Thursday 14:30; seconds are not carried
  // over.
  const auto at = entry.scheduledAt.toLocal(), date = day.toLocal();
  const auto start =
      base::DateTime::local(date.year(), date.month(), date.day(), at.hour(), at.minute());
  // What the call needs from the entry is read out before the entry is moved into it, since
  // arguments are evaluated in no fixed order.
  const auto technicianId = entry.technicianId;
  std::string label = entry.technicianName && !entry.technicianName->empty()
                          ? *entry.technicianName
                          : std::string(kWeekMoveAssignedLabel);
  const bool unassign = !technicianId;
  return onJobMoved(std::move(entry), start, technicianId, std::move(label), unassign);
}

Widget DispatchWeekTimelineWidget::build(BuildContext& context) const {
  const auto& wx = WexloomTheme::of(context);
  std::vector<base::DateTime> starts;
  // Taken from the whole input, so an entry outside the week also feeds the shared metrics.
  for (const auto& e : props.entries) starts.push_back(e.scheduledAt);
  const auto metrics = DispatchTimelineMetrics::covering(starts);
  const auto start = weekStart(props.day);
  auto days = byDay(props.day, props.entries);
  std::vector<Widget> columns;
  for (int i = 0; i < 7; ++i) {
    const auto date = plusDays(start, i);
    auto entries = std::move(days[date]);
    // Stable, so jobs that start at the same time keep their input order and do not swap places
    // between builds.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.scheduledAt < b.scheduledAt; });
    auto in = std::make_shared<const DayInputs>(
        DayInputs{.date = date,
                  .focused = sameDate(date, props.day),
                  .entries = std::move(entries),
                  .off = static_cast<int>(props.leaveIndex.onDay(date).size()),
                  .metrics = metrics,
                  .onJobTap = props.onJobTap,
                  .onDayTap = props.onDayTap,
                  .onJobMoved = props.onJobMoved});
    // The key is the column's position, 0 for Monday, not its date, so showing another week keeps
    // the same seven keys.
    columns.push_back(make<DayColumn>(std::move(in), ValueKey("week-column-" + std::to_string(i))));
  }
  const auto sunday = plusDays(start, 6);
  return Column(
      {.crossAxisAlignment = CrossAxisAlignment::stretch,
       .children = {
           timeline::titleAndHint(wx,
                                  "Week · " + intl::formatDate("MMM d", start) + " – " +
                                      intl::formatDate("MMM d, y", sunday),
                                  "Long-press a job and drop it on another day to "
                                  "reschedule. Tap a day header to focus that day."),
           Expanded({.child = timeline::scrollArea(
                         timeline::hourGutter(wx, metrics, props.day, kDayHeaderHeight + 4, 9),
                         std::move(columns))})}});
}

}  // namespace app
