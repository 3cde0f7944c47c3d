/*
 * Draws one day as technician columns over a single hour scale. The widget's build picks a scale
 * that covers the entries' starts, groups the entries with columns(), sorts each group by start
 * and hands it to a TechColumn in a shared, constant ColumnInputs. The column's state turns the
 * entries into positioned blocks and drive hints. A drop runs back the other way: _handleDrop
 * measures the area, turns the copy's position into a half hour and awaits onJobMoved. Nothing
 * here changes an entry, so a moved block shows at its new place only once the widget is built
 * with new entries.
 */
#include "app/dispatch/dispatch_day_timeline_widget.h"

#include <algorithm>
#include <memory>

#include "app/dispatch/dispatch_timeline_metrics.h"
#include "app/dispatch/dispatch_timeline_parts.h"
#include "app/services/scheduling/dispatch_travel_helper.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "base/future.h"
#include "engine/core/binding.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

constexpr double kHour = DispatchTimelineMetrics::kHourHeight;
constexpr double kColumnWidth = 132;
constexpr double kColumnGap = 10;
// The hour gutter starts at this height plus 4, the spacing that timeline::column puts between
// header and area. The three values must change together, or the hour labels no longer line up
// with the hour lines.
constexpr double kHeaderHeight = 36;
constexpr double kBlockInset = 4;
// A half-hour job is 0.5 * 52 = 26 px high by its hours, so this limit raises it to 28.
constexpr double kMinBlock = 28;
constexpr double kLowestTopAboveBottom = 24;
// The car of the icon font (directions_car), drawn inside the hint's one paragraph.
constexpr const char* kCarGlyph = "\uE531";

// A missing, empty or blank name counts as no name. The text itself is not trimmed, so callers
// show it as it is stored.
bool hasName(const std::optional<std::string>& name) {
  return name && name->find_first_not_of(" \t\n") != std::string::npos;
}

// The sort is stable: jobs with the same start keep their given order, and with it their paint
// order and the index that keys a job without an id.
std::vector<DispatchBoardEntry> sortedByStart(std::vector<DispatchBoardEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.scheduledAt < b.scheduledAt; });
  return entries;
}

// Pixels from the top of the area, without the limits a block gets.
double rawTop(const DispatchBoardEntry& e, const DispatchTimelineMetrics& m) {
  return m.topForTime(e.scheduledAt);
}

Widget driveHint(const WexloomTheme& wx, int minutes) {
  return Center(Container(
      {.padding = EdgeInsets::symmetric(6, 2),
       .decoration = BoxDecoration{.color = wx.secondaryBackground(),
                                   .border = Border::all({wx.alternate(), 1}),
                                   .borderRadius = BorderRadius::circular(8)},
       .child = RichText(
           TextSpan{.children = {{.text = std::string(kCarGlyph) + " ",
                                  .style = TextStyle{.fontSize = 10,
                                                     .fontFamily = kMaterialIconsFamily}},
                                 {.text = DispatchTravelHelper::formatDriveLabel(minutes)}}},
           {.style = TextStyle{.color = wx.secondaryText(), .fontSize = 9}, .maxLines = 1})}));
}

// The hour lines of a job area, one every 52 px.
class HourLines : public CustomPainter {
 public:
  explicit HourLines(Color color) : color_(color) {}
  void paint(Canvas& canvas, Size size) override {
    // The first line lies at the very top and none at the bottom edge: an area of 16 hours (832
    // px) gets 16 lines, from 0 to 780.
    for (double y = 0; y < size.height; y += kHour)
      canvas.drawRect({0, y, size.width, 1}, {.color = color_});
  }
  // Each build of the column makes a new painter, so the colors are compared to tell whether the
  // lines really changed.
  bool shouldRepaint(const CustomPainter& old) const override {
    auto* o = dynamic_cast<const HourLines*>(&old);
    return !o || o->color_ != color_;
  }

 private:
  Color color_;
};

// What one column draws from. The entries must already be in start order, since the drive hints
// compare neighbours, and the metrics must be the same for all columns of a day so that equal
// times sit at equal heights.
struct ColumnInputs {
  DispatchTimelineColumn column;
  base::DateTime day;
  DispatchTimelineMetrics metrics;
  std::optional<TechnicianLeave> leave;
  std::function<void(const DispatchBoardEntry&)> onJobTap;
  DispatchMoveCallback onJobMoved;
};

// Stateful because its state owns the key by which a drop finds the job area; that key has to stay
// the same from one build to the next.
class TechColumn : public StatefulWidget {
 public:
  TechColumn(std::shared_ptr<const ColumnInputs> in, Key key)
      : StatefulWidget(std::move(key)), in(std::move(in)) {}
  std::shared_ptr<const ColumnInputs> in;
  std::shared_ptr<StateBase> createState() const override;
};

class TechColumnState : public State<TechColumn> {
 public:
  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    const auto& in = *widget().in;
    const auto& col = in.column;
    // Leave changes only the header's color and label. The column still draws its jobs and accepts
    // drops, so a rule about moving work to someone who is off belongs in onJobMoved.
    const bool onLeave = in.leave.has_value();
    std::string label = col.label;
    if (onLeave) label += " · " + in.leave->shortBadge();
    const Color headerFill =
        onLeave || col.unassigned ? wx.warning().withOpacity(0.16) : wx.primary().withOpacity(0.08);
    Widget header = Container(
        {.alignment = Alignments::center,
         .padding = EdgeInsets::symmetric(6, 0),
         .decoration =
             BoxDecoration{.color = headerFill, .borderRadius = BorderRadius::circular(6)},
         .height = kHeaderHeight,
         .child = Text(label, {.style = wx.labelMedium().merge(TextStyle{
                                   .color = onLeave ? std::optional(wx.warning()) : std::nullopt,
                                   .fontWeight = 700}),
                               .textAlign = TextAlign::center,
                               .maxLines = 1,
                               .overflow = TextOverflow::ellipsis})});
    const double height = in.metrics.totalHeight();
    Widget area = timeline::jobArea(
        {.height = height,
         .hoverOpacity = 0.06,
         .stackKey = area_,
         .onDrop = [this](const DispatchBoardEntry& e, Offset at) { _handleDrop(e, at); },
         .children = _children(wx, height)});
    return timeline::column(kColumnWidth, kColumnGap, std::move(header), std::move(area));
  }

 private:
  std::vector<Widget> _children(const WexloomTheme& wx, double height) {
    // The lines come first in the stack, so hints and blocks are painted over them.
    std::vector<Widget> children{PositionedFill(
        CustomPaint({.painter = std::make_shared<HourLines>(wx.alternate().withOpacity(0.6))}))};
    for (auto& w : _buildJobsWithTravel(widget().in->column.entries, wx, height))
      children.push_back(std::move(w));
    return children;
  }

  // Blocks in start order with a drive hint in each gap that has room for one.
  std::vector<Widget> _buildJobsWithTravel(const std::vector<DispatchBoardEntry>& sorted,
                                           const WexloomTheme& wx, double areaHeight) {
    const auto& m = widget().in->metrics;
    std::vector<Widget> out;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (i > 0) {
        const auto& prev = sorted[i - 1];
        // The hint belongs to the pair of this job and the one just before it. No estimate, or one
        // of zero minutes, gives no hint.
        const auto minutes = DispatchTravelHelper::driveMinutesBetween(prev, sorted[i]);
        if (minutes && *minutes > 0) {
          // The gap runs from the end of the earlier job by its hours to the raw top of this one.
          // On a scale from 5:00, a one-hour job at 8:00 ends at 156 + 52 = 208 and a job at 10:00
          // starts at 260, so the hint's top is 208 + 26 - 8 = 226. Overlapping or touching jobs
          // leave 4 px or less and get none.
          const double prevEnd =
              rawTop(prev, m) + DispatchTimelineLayout::heightForJob(prev.estimatedHours);
          const double top = rawTop(sorted[i], m);
          if (top > prevEnd + 4)
            out.push_back(
                Positioned({.key = ValueKey("timeline-hint-" + timeline::blockId(sorted[i], i)),
                            .left = 2,
                            .top = prevEnd + (top - prevEnd) / 2 - 8,
                            .right = 2,
                            .child = driveHint(wx, *minutes)}));
        }
      }
      out.push_back(_block(sorted[i], i, wx, areaHeight));
    }
    return out;
  }

  Widget _block(const DispatchBoardEntry& e, std::size_t index, const WexloomTheme& wx,
                double areaHeight) {
    const auto& in = *widget().in;
    const double raw = rawTop(e, in.metrics);
    double top = std::clamp(raw, 0.0, std::max(0.0, areaHeight - kLowestTopAboveBottom));
    // The height is cut to what is left below the start, then raised to the minimum. With a scale
    // of 5 to 21, a one-hour job at 20:30 has raw = 806 of 832 px: 26 px are left, the height
    // becomes 28 and the top moves up to 804.
    const double height = std::max(
        kMinBlock,
        std::min(DispatchTimelineLayout::heightForJob(e.estimatedHours), areaHeight - raw));
    // A job in the last half hour keeps its 28 px and ends at the bottom of the area.
    top = std::max(0.0, std::min(top, areaHeight - height));
    // The order of the tests sets which state shows: at risk wins over unassigned, and unassigned
    // over waiting for parts.
    Color fill = e.planningStatus == "at_risk"         ? wx.error().withOpacity(0.85)
                 : !e.technicianId                     ? wx.warning().withOpacity(0.85)
                 : e.planningStatus == "waiting_parts" ? wx.warning().withOpacity(0.7)
                                                       : wx.primary().withOpacity(0.85);
    Widget block = Container(
        {.padding = EdgeInsets::symmetric(6, 4),
         .decoration = BoxDecoration{.color = fill, .borderRadius = BorderRadius::circular(6)},
         .child = timeline::blockContent(e, 10, height - 8)});
    // The tap handler keeps its own copies of the callback and the entry, because `in` is only a
    // reference into the inputs of the current widget.
    auto onTap = in.onJobTap;
    // The lifted copy is 124 px wide, like the block, but at most 120 px high: an eight-hour job
    // of 416 px is dragged as a shorter card. Its top edge still stands for the start.
    return Positioned(
        {.key = ValueKey("timeline-job-" + timeline::blockId(e, index)),
         .left = kBlockInset,
         .top = top,
         .right = kBlockInset,
         .height = height,
         .child = timeline::draggableBlock({.block = block,
                                            .entry = e,
                                            .copyWidth = kColumnWidth - 2 * kBlockInset,
                                            .copyHeight = std::clamp(height, 28.0, 120.0),
                                            .copyOpacity = 0.92,
                                            .leftBehindOpacity = 0.25,
                                            .onTap = [onTap, e] {
                                              if (onTap) onTap(e);
                                            }})});
  }

  // The copy's top-left in the area's own coordinates gives the half hour.
  Task<> _handleDrop(DispatchBoardEntry entry, Offset feedbackTopLeft) {
    // The area is measured at the moment of the drop. Without a laid-out area there is nothing to
    // measure against, and the drop is ignored.
    auto* context = area_.currentContext();
    const auto rect = context ? laidOutRect(context->element()) : std::nullopt;
    if (!rect) co_return;
    const auto& in = *widget().in;
    // A copy let go above or below the area counts as dropped on its edge. With a scale from 5:00,
    // y = 130 is 150 minutes down, so the job starts at 7:30.
    const double y = std::clamp(feedbackTopLeft.dy - rect->top, 0.0, in.metrics.totalHeight());
    const base::DateTime start = in.metrics.timeFromYOffset(in.day, y);
    if (!in.onJobMoved) co_return;
    const auto& col = in.column;
    // The drop handler in build does not wait for this task, so a failed move has to end here.
    // After the co_await nothing reads the widget or its column, which may have been rebuilt while
    // the move ran.
    try {
      co_await in.onJobMoved(std::move(entry), start,
                             col.unassigned ? std::nullopt : col.technicianId, col.label,
                             col.unassigned);
    } catch (...) {
      // The board tells the user; the view shows whatever it reloads.
      base::debugConsole("DispatchDayTimeline._handleDrop: " +
                         base::describeError(std::current_exception()));
    }
  }

  // Set on the Stack inside timeline::jobArea through stackKey, and read by _handleDrop to find
  // where the area lies.
  GlobalKey<> area_;
};

std::shared_ptr<StateBase> TechColumn::createState() const {
  return std::make_shared<TechColumnState>();
}

}  // namespace

// Without a name or an id the label is just "Technician "; columns() calls this only for entries
// that have an id.
std::string dispatchTechnicianLabel(const DispatchBoardEntry& entry) {
  if (hasName(entry.technicianName)) return *entry.technicianName;
  return "Technician " + (entry.technicianId ? std::to_string(*entry.technicianId) : std::string());
}

std::vector<DispatchTimelineColumn> DispatchDayTimelineWidget::columns(
    const base::DateTime& day, const std::vector<DispatchBoardEntry>& entries,
    const std::vector<TechniciansRow>& technicians, const TechnicianLeaveIndex& leave) {
  // Keyed by technician id, so namesakes keep their own columns; the name only labels.
  std::vector<DispatchTimelineColumn> cols{{.label = kUnassignedColumnLabel, .unassigned = true}};
  // The pointer leads into cols and is good only until the next push_back.
  auto find = [&](std::int64_t id) -> DispatchTimelineColumn* {
    for (auto& c : cols)
      if (!c.unassigned && c.technicianId == id) return &c;
    return nullptr;
  };
  for (const auto& row : technicians) {
    const auto id = row.getField<std::int64_t>("id");
    // Rows without an id are skipped, and of several rows with the same id the first one sets the
    // label and the place.
    if (!id || find(*id)) continue;
    const auto name = row.getField<std::string>("full_name");
    cols.push_back(
        {.label = hasName(name) ? *name : "Technician " + std::to_string(*id), .technicianId = id});
  }
  for (const auto& e : entries) {
    if (!e.technicianId) {
      cols.front().entries.push_back(e);
      continue;
    }
    auto* col = find(*e.technicianId);
    if (!col) {
      cols.push_back({.label = dispatchTechnicianLabel(e), .technicianId = e.technicianId});
      // find returned null, so the pointer is taken from the column just added.
      col = &cols.back();
    }
    col->entries.push_back(e);
  }
  // Empty columns go last, once all entries are placed, because any later entry could still have
  // filled one.
  std::erase_if(cols, [&](const DispatchTimelineColumn& c) {
    return c.entries.empty() && (c.unassigned || !leave.isOff(c.technicianId, day));
  });
  return cols;
}

Widget DispatchDayTimelineWidget::build(BuildContext& context) const {
  const auto& wx = WexloomTheme::of(context);
  std::vector<base::DateTime> starts;
  for (const auto& e : props.entries) starts.push_back(e.scheduledAt);
  const auto metrics = DispatchTimelineMetrics::covering(starts);
  std::vector<Widget> columns;
  // The class name is needed because the local vector `columns` hides the static method. The loop
  // owns the returned list, so each column can be moved from.
  for (auto& col : DispatchDayTimelineWidget::columns(props.day, props.entries, props.technicians,
                                                      props.leaveIndex)) {
    // The key and the leave are read before col is moved into the inputs. A column that is not the
    // unassigned one has an id, so it can be dereferenced.
    const std::string key =
        col.unassigned ? std::string("unassigned") : "tech-" + std::to_string(*col.technicianId);
    auto leave =
        col.unassigned ? std::nullopt : props.leaveIndex.forTechOn(col.technicianId, props.day);
    col.entries = sortedByStart(std::move(col.entries));
    auto in = std::make_shared<const ColumnInputs>(ColumnInputs{.column = std::move(col),
                                                                .day = props.day,
                                                                .metrics = metrics,
                                                                .leave = std::move(leave),
                                                                .onJobTap = props.onJobTap,
                                                                .onJobMoved = props.onJobMoved});
    // Keyed by technician, so a column's state stays with its technician when other columns appear
    // or go.
    columns.push_back(make<TechColumn>(std::move(in), ValueKey("timeline-column-" + key)));
  }
  return Column(
      {.crossAxisAlignment = CrossAxisAlignment::stretch,
       .children = {
           timeline::titleAndHint(
               wx, "Timeline · " + intl::formatDate("EEEE, MMM d", props.day.toLocal()),
               "Long-press and drag jobs to reschedule. Tap for details."),
           Expanded({.child = timeline::scrollArea(
                         timeline::hourGutter(wx, metrics, props.day, kHeaderHeight + 4, 10),
                         std::move(columns))})}});
}

}  // namespace app
