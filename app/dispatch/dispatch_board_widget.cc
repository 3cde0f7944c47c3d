/*
 * Shows one day's field jobs as a list, a day or week timeline, a list beside a map, or a capacity
 * calendar, and lets the user move, cover, announce and reorder them. Loading a day fetches jobs,
 * roster, leave and shop locations together into one result, which the views read through shared
 * filters held in the state. A second pass may then swap in location-enriched entries. User
 * actions go out through services, and those that change the schedule end in a reload instead of
 * patching the result. Since loads overlap and the board can close during a wait, coroutines check
 * a load counter, the mounted state or a shared liveness flag before touching the state.
 */
#include "app/dispatch/dispatch_board_widget.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "app/dispatch/capacity_calendar_panel.h"
#include "app/dispatch/dispatch_board_list.h"
#include "app/dispatch/dispatch_route_plan.h"
#include "app/dispatch/dispatch_day_timeline_widget.h"
#include "app/dispatch/dispatch_week_timeline_widget.h"
#include "app/schedule/sick_coverage_sheet.h"
#include "app/scheduling/schedule_job_sheet.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/technician_location_service.h"
#include "app/services/notify/job_status_notify_service.h"
#include "app/services/resources/capacity_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/sync_context.h"
#include "app/services/time_off/pto_service.h"
#include "app/utils/local_datetime.h"
#include "app/utils/unicode_text.h"
#include "app/widgets/brand.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/job_schedule_map_widget.h"
#include "app/widgets/sms_composer_launcher.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/keyboard.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

// The split view is offered and drawn only on a wide window. When the mode is split and the window
// is narrow, _body falls through to the plain list.
enum class ViewMode { list, timeline, split, capacity };

const IconData kRoadsideIcon{0xebf0};   // car_crash
const IconData kListIcon{0xe896};       // list
const IconData kTimelineIcon{0xe922};   // timeline
const IconData kCapacityIcon{0xe614};   // event_available
const IconData kSplitIcon{0xe871};      // dashboard
const IconData kRefreshIcon{0xe5d5};    // refresh
const IconData kRouteIcon{0xeacd};      // route

// Everything one load brings back, installed as a whole so that the views never mix two loads.
// Only entries is replaced afterwards, by the geo pass. techLocations maps a technician id to the
// ids of the shops that technician belongs to for the loaded day.
struct BoardResult {
  std::vector<DispatchBoardEntry> entries;
  TechnicianLeaveIndex leave;
  std::map<std::int64_t, std::set<std::int64_t>> techLocations;
  std::vector<TechniciansRow> technicians;
  std::vector<DispatchBoardEntry> weekEntries;
};

// Compares calendar fields only, so 08:00 and 23:59 on one date match while 23:59 and 00:01 the
// next morning do not.
bool sameDate(const base::DateTime& a, const base::DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

// Gives the segment value for a mode and must stay the inverse of the key lookup in _setMode. A
// new mode needs an entry in both, or picking it would land on the list.
std::string modeKey(ViewMode m) {
  switch (m) {
    case ViewMode::list: return "list";
    case ViewMode::timeline: return "timeline";
    case ViewMode::split: return "split";
    case ViewMode::capacity: return "capacity";
  }
  return "list";
}

class DispatchBoardState : public State<DispatchBoardWidget> {
 public:
  void initState() override {
    // Set before _load, which fetches whatever day this field holds.
    selectedDay_ = now();
    _load();
    _loadLocations();
    // A job rescheduled or moved on elsewhere in the app lands on the board as it is shown.
    reloadWhenNotified(*this, {TableChanges::of("jobs")}, [this] { return _load(true).future(); });
  }

  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    const double width = MediaQuery::sizeOf(context).width;
    // Width is read on each build, so resizing the window adds or removes the split option without
    // a reload.
    const bool wide = width >= kDispatchWideWidth;
    std::vector<Widget> column;
    // An embedded board draws its own title row here; a standalone one gets the same day buttons
    // in the app bar further down, plus the roadside button.
    if (widget().props.embedded) column.push_back(_tabHeader(context));
    if (!pins_.empty()) column.push_back(_techLocationStrip(context));
    column.push_back(_viewModeBar(context, wide));
    // The bars above take their natural height and the body gets the rest, which the scrolling
    // views and the map need as a bounded height.
    column.push_back(Expanded({.child = _body(context, wide)}));
    Widget content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = std::move(column)});
    (void)wx;
    if (!widget().props.embedded) {
      const bool today = sameDate(selectedDay_, now());
      content = Scaffold({.appBar = BaltruneAppBar({.key = ValueKey("dispatch-app-bar"),
                                                    .title = today ? "Dispatch \u00b7 Today" : "Dispatch Board",
                                                    .actions = _dayActions(context, true),
                                                    .leading = baltruneAppBarLeading(context)}),
                          .body = std::move(content)});
    }
    // F5 and Ctrl+R reload from anywhere on the board, the header's buttons included.
    auto reload = [this] { _load(); };
    // Shortcuts fire only while focus is somewhere below them, hence the autofocus node around the
    // whole content. A key press then reaches the bindings even before the user has clicked
    // anything.
    return CallbackShortcuts(
        {.bindings = {{SingleActivator{.key = LogicalKey::f5}, reload},
                      {SingleActivator{.key = LogicalKey::keyR, .control = true}, reload}},
         .child = Focus({.focusNode = keys_, .autofocus = true, .child = std::move(content)})});
  }

 private:
  // A clock passed in the props replaces the system clock. Use this rather than DateTime::now() so
  // that the titles, the Today button and the last-seen labels agree on the time.
  base::DateTime now() const { return widget().props.now ? widget().props.now() : base::DateTime::now(); }
  // The props may supply another service by pointer. The board only borrows it and never deletes
  // it.
  SchedulingService& scheduling() const {
    return widget().props.scheduling ? *widget().props.scheduling : SchedulingService::instance();
  }
  base::Future<SyncContext> ctx() const {
    return widget().props.context ? widget().props.context() : SyncContext::current();
  }

  // ---- header

  std::vector<Widget> _dayActions(BuildContext& context, bool page) {
    // The roadside handler runs long after this method has returned, so it captures a pointer to
    // the context instead of the local reference. Inside this method the name hides the member
    // function ctx().
    BuildContext* ctx = &context;
    const BoxConstraints size{.minWidth = 40, .minHeight = 40};
    auto button = [&](const char* key, const char* tooltip, IconData icon, std::function<void()> on) {
      return ConstrainedBox({.constraints = size,
                             .child = IconButton({.key = ValueKey(key),
                                                  .onPressed = std::move(on),
                                                  .tooltip = tooltip,
                                                  .child = Icon(icon)})});
    };
    std::vector<Widget> out;
    // Only the standalone page gets this button; the embedded header passes false and starts with
    // the route button.
    if (page)
      out.push_back(button("dispatch-roadside", "Roadside calls", kRoadsideIcon,
                           [ctx] { base::unawaited(Router::of(*ctx).push("/roadside")); }));
    out.push_back(button("dispatch-optimize", "Optimize routes", kRouteIcon,
                         [this] { base::unawaited(_optimizeDayRoutes()); }));
    out.push_back(button("dispatch-refresh", "Refresh", kRefreshIcon, [this] { _load(); }));
    out.push_back(button("dispatch-today", "Today", Icons::calendar_today,
                         [this] { _changeDay(now()); }));
    out.push_back(button("dispatch-previous-day", "Previous day", Icons::chevron_left,
                         [this] { _changeDay(sameTimeDaysAway(selectedDay_, -1)); }));
    out.push_back(Center(Text(intl::formatDate("MMMd", selectedDay_),
                              {.key = ValueKey("dispatch-day")})));
    out.push_back(button("dispatch-next-day", "Next day", Icons::chevron_right,
                         [this] { _changeDay(sameTimeDaysAway(selectedDay_, 1)); }));
    return out;
  }

  Widget _tabHeader(BuildContext& context) {
    const auto& wx = WexloomTheme::of(context);
    const bool today = sameDate(selectedDay_, now());
    std::vector<Widget> row{Expanded({.child = Text(today ? "Dispatch \u00b7 Today" : "Dispatch board",
                                                    {.key = ValueKey("dispatch-title"),
                                                     .style = wx.titleMedium().merge({.fontWeight = 700})})})};
    for (auto& w : _dayActions(context, false)) row.push_back(std::move(w));
    return Padding({.padding = EdgeInsets::fromLTRB(12, 8, 4, 0), .child = Row({.children = std::move(row)})});
  }

  // One chip per pin, whatever the shop filter says. The last-seen age is worked out while
  // building, so it moves on only when the board rebuilds.
  Widget _techLocationStrip(BuildContext& context) {
    const auto& wx = WexloomTheme::of(context);
    std::vector<Widget> chips;
    for (const auto& pin : pins_)
      chips.push_back(Chip({.label = Text(pin.name + " \u00b7 " + pin.lastSeenLabel(now()),
                                          {.style = wx.bodySmall()}),
                            .avatar = Container({.alignment = Alignments::center,
                                                 .decoration = BoxDecoration{.color = wx.primary(),
                                                                             .shape = BoxShape::circle},
                                                 .width = 22,
                                                 .height = 22,
                                                 .child = Text(pin.initials(),
                                                               {.style = TextStyle{.color = Colors::white,
                                                                                   .fontSize = 10,
                                                                                   .fontWeight = 700}})})}));
    return SizedBox({.key = ValueKey("dispatch-tech-strip"),
                     .height = 40,
                     .child = ListView({.scrollDirection = Axis::horizontal,
                                        .padding = EdgeInsets::symmetric(12, 4),
                                        .separatorBuilder = [](BuildContext&, int) { return SizedBox({.width = 8}); },
                                        .children = std::move(chips)})});
  }

  Widget _viewModeBar(BuildContext& context, bool wide) {
    const auto& wx = WexloomTheme::of(context);
    std::vector<ButtonSegment> segments{{.value = "list", .label = "List", .icon = kListIcon},
                                        {.value = "timeline", .label = "Timeline", .icon = kTimelineIcon},
                                        {.value = "capacity", .label = wide ? "Capacity" : "Cap", .icon = kCapacityIcon}};
    // Added last, so the other three segments keep their places when the window crosses the wide
    // limit.
    if (wide) segments.push_back({.value = "split", .label = "Split", .icon = kSplitIcon});
    std::vector<Widget> row{SegmentedButton({.key = ValueKey("dispatch-modes"),
                                             .segments = std::move(segments),
                                             .selected = {modeKey(mode_)},
                                             .onSelectionChanged = [this](std::vector<std::string> v) {
                                               // An empty selection is ignored, which leaves the
                                               // current mode in place instead of falling back to
                                               // the list.
                                               if (!v.empty()) _setMode(v.front());
                                             }})};
    // With no shop or a single one there is nothing to choose between, so the picker stays hidden.
    // Rows without an id are left out because the id is the item's value.
    if (shops_.size() > 1) {
      // The value 0 stands for no filter inside the dropdown only, since its items need a plain
      // integer.
      std::vector<DropdownMenuItem<std::int64_t>> items{{.value = 0, .child = Text("All locations")}};
      for (const auto& s : shops_)
        if (auto id = s.getField<std::int64_t>("id"))
          items.push_back({.value = *id, .child = Text(s.getField<std::string>("name").value_or(""))});
      row.push_back(DropdownButton<std::int64_t>({.key = ValueKey("dispatch-location"),
                                                  .value = locationFilter_.value_or(0),
                                                  .items = std::move(items),
                                                  .onChanged = [this](std::optional<std::int64_t> v) {
                                                    setState([&] {
                                                      // Turns the dropdown's 0, or no value at all, back
                                                      // into an empty optional. Choosing shop 3 stores 3;
                                                      // choosing "All locations" stores nothing. No reload
                                                      // is needed, as filtering happens during the build.
                                                      locationFilter_ = v && *v != 0 ? v : std::nullopt;
                                                    });
                                                  }}));
    }
    // Capacity is tested first, so its caption wins even while a shop filter is set.
    const std::string caption = mode_ == ViewMode::capacity
                                    ? "Capacity for techs, workstations, tools & specialty equipment."
                                : locationFilter_ ? "Showing crew & jobs for the selected shop/yard."
                                                  : "Day board for tech assignment. Job map is under Jobs \u2192 Map.";
    return Padding({.padding = EdgeInsets::fromLTRB(12, 8, 12, 4),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 6,
                                     .children = {Wrap({.spacing = 12, .runSpacing = 8, .children = std::move(row)}),
                                                  Text(caption, {.key = ValueKey("dispatch-caption"),
                                                                 .style = wx.bodySmall().merge(
                                                                     {.color = wx.secondaryText()})})}})});
  }

  // ---- body

  Widget _body(BuildContext& context, bool wide) {
    // Handled before the result is looked at, because the panel takes only the day, the shop
    // filter and the context. It therefore shows even while the board is loading or after its load
    // has failed.
    if (mode_ == ViewMode::capacity)
      return make<CapacityCalendarPanel>(selectedDay_, [this](base::DateTime d) { _changeDay(d); },
                                   locationFilter_, widget().props.context,
                                   ValueKey("dispatch-capacity"));
    // No result and no error means a load is running; no result with an error means it failed.
    // _failure dereferences error_, so it may be called only from this branch.
    if (!result_) {
      if (error_) return _failure(context);
      return Center(CircularProgressIndicator({.key = ValueKey("dispatch-loading")}));
    }
    const BoardResult& r = *result_;
    // Leave counts as content: a day without jobs still gets its normal view when somebody is off,
    // so the absence can be seen and covered.
    const bool anyoneOff = !r.leave.onDay(selectedDay_).empty();
    if (mode_ == ViewMode::split && wide) return _buildSplitView(context, r, anyoneOff);
    if (mode_ != ViewMode::timeline) {
      // Tests the unfiltered entries. If the filters hide every job of a busy day, the list is
      // still built and its filter switches stay within reach to turn them off again.
      if (r.entries.empty() && !anyoneOff) return _emptyDay(context);
      return _buildListView(r, _filter(r.entries), false);
    }
    // The week view is exempt, because an empty selected day says nothing about the other six.
    if (r.entries.empty() && !weekView_ && !anyoneOff) return _emptyDay(context);
    const auto& wx = WexloomTheme::of(context);
    // Each chip sets its own fixed value and ignores the selected flag it is handed, so tapping
    // the active chip changes nothing and one of the two is always selected.
    auto choice = [&](const char* key, const char* label, bool selected, bool week) {
      return Chip({.key = ValueKey(key),
                   .label = Text(label, {.style = TextStyle{.color = selected ? Colors::white : wx.primaryText()}}),
                   .avatar = selected ? Icon(Icons::check, {.size = 16, .color = Colors::white}) : Widget(),
                   .selected = selected,
                   .onSelected = [this, week](bool) { setState([&] { weekView_ = week; }); },
                   .selectedColor = wx.primary()});
    };
    // The week timeline reads weekEntries and the day timeline reads entries, both through the
    // same filters. Tapping a day in the week passes true to _changeDay, which opens that day in
    // the day timeline. Both send drags through moveCallback, so they get the same leave and skill
    // questions.
    Widget timeline =
        weekView_ ? make<DispatchWeekTimelineWidget>(DispatchWeekTimelineWidget::Props{
                        .day = selectedDay_,
                        .entries = _filter(r.weekEntries),
                        .leaveIndex = r.leave,
                        .onJobTap = [this](const DispatchBoardEntry& e) { _openScheduleSheet(e); },
                        .onDayTap = [this](base::DateTime d) { _changeDay(d, true); },
                        .onJobMoved = moveCallback()})
                  : make<DispatchDayTimelineWidget>(DispatchDayTimelineWidget::Props{
                        .day = selectedDay_,
                        .entries = _filter(r.entries),
                        .technicians = _techniciansForFilter(r.technicians),
                        .leaveIndex = r.leave,
                        .onJobTap = [this](const DispatchBoardEntry& e) { _openScheduleSheet(e); },
                        .onJobMoved = moveCallback()});
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {Padding({.padding = EdgeInsets::symmetric(12, 4),
                                         .child = Row({.spacing = 8,
                                                       .children = {choice("dispatch-day-chip", "Day", !weekView_, false),
                                                                    choice("dispatch-week-chip", "Week", weekView_, true)}})}),
                                Expanded({.child = std::move(timeline)})}});
  }

  Widget _failure(BuildContext& context) {
    const auto& wx = WexloomTheme::of(context);
    return Center(Padding(
        {.padding = EdgeInsets::all(24),
         .child = Column({.mainAxisSize = MainAxisSize::min,
                          .spacing = 12,
                          .children = {Text("Could not load the dispatch board.",
                                            {.style = wx.titleSmall().merge({.fontWeight = 700})}),
                                       Text(*error_, {.key = ValueKey("dispatch-error"),
                                                      .style = wx.bodySmall().merge({.color = wx.secondaryText()}),
                                                      .textAlign = TextAlign::center}),
                                       FilledButton({.key = ValueKey("dispatch-retry"),
                                                     .onPressed = [this] { _load(); },
                                                     .child = Text("Retry")})}})}));
  }

  Widget _emptyDay(BuildContext& context) {
    const auto& wx = WexloomTheme::of(context);
    std::vector<Widget> children{
        Icon(IconData{0xe615}, {.size = 48, .color = wx.secondaryText()}),
        Text("No jobs scheduled for " + intl::formatDate("yMMMd", selectedDay_) + ".",
             {.key = ValueKey("dispatch-empty-day"), .style = wx.bodyLarge(), .textAlign = TextAlign::center})};
    // The hint would be pointless in the timeline itself, so it is added for the other modes only.
    if (mode_ != ViewMode::timeline)
      children.push_back(Text("Try Timeline view to see the day by technician.",
                              {.style = wx.bodySmall().merge({.color = wx.secondaryText()})}));
    return Center(Column({.mainAxisSize = MainAxisSize::min, .spacing = 8, .children = std::move(children)}));
  }

  // Takes the already filtered entries but also hands over the full day as dayEntries. The two
  // switches only change state; the rebuild that follows filters again without fetching. The
  // compact form, used beside the map, has its own key so the two lists are told apart.
  Widget _buildListView(const BoardResult& r, std::vector<DispatchBoardEntry> entries, bool compact) {
    return make<DispatchListView>(DispatchListView::Props{
        .key = ValueKey(compact ? "dispatch-compact-list" : "dispatch-list-view"),
        .day = selectedDay_,
        .dayEntries = r.entries,
        .entries = std::move(entries),
        .technicians = _techniciansForFilter(r.technicians),
        .leave = r.leave,
        .unassignedOnly = unassignedOnly_,
        .atRiskOnly = atRiskOnly_,
        .compact = compact,
        .onUnassignedOnly = [this](bool on) { setState([&] { unassignedOnly_ = on; }); },
        .onAtRiskOnly = [this](bool on) { setState([&] { atRiskOnly_ = on; }); },
        .onTap = [this](const DispatchBoardEntry& e) { _openScheduleSheet(e); },
        .onOnMyWay = [this](const DispatchBoardEntry& e) { _announceMilestone(e, JobStatusMilestone::enRoute); },
        .onArrived = [this](const DispatchBoardEntry& e) { _announceMilestone(e, JobStatusMilestone::arrived); },
        .onCover = [this](const TechnicianLeave& l, const std::string& name) { _cover(l, name); }});
  }

  Widget _buildSplitView(BuildContext& context, const BoardResult& r, bool anyoneOff) {
    const auto& wx = WexloomTheme::of(context);
    auto entries = _filter(r.entries);
    Widget left = entries.empty() && !anyoneOff ? _emptyDay(context)
                                                : _buildListView(r, std::move(entries), true);
    // The flex values split the width left after the 1-pixel divider in the ratio 2 to 3: of 1001
    // pixels the list gets 400 and the map 600. The day is part of the map's key, so another day
    // builds a fresh map instead of reusing one that started on the old day.
    return Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded({.flex = 2, .child = std::move(left)}),
                             Container({.color = wx.alternate(), .width = 1}),
                             Expanded({.flex = 3,
                                       .child = make<JobScheduleMapWidget>(JobScheduleMapProps{
                                           .key = ValueKey("split-" + selectedDay_.toIso8601String()),
                                           .initialDay = selectedDay_,
                                           .showHeader = false,
                                           .showDayWeekToggle = false,
                                           .onPinTap = [this](const MapJobPin& pin) { _onMapPinTap(pin); }})})}});
  }

  // ---- filters

  std::vector<DispatchBoardEntry> _filter(const std::vector<DispatchBoardEntry>& entries) const {
    // The conditions are combined with and, and a switched-off one lets every entry through. With
    // both switches on, only jobs that have no technician and are at risk remain.
    std::vector<DispatchBoardEntry> out;
    for (const auto& e : entries)
      if ((!unassignedOnly_ || !e.technicianId) && (!atRiskOnly_ || e.planningStatus == "at_risk") &&
          (!locationFilter_ || _matchesLocationFilter(e)))
        out.push_back(e);
    return out;
  }
  // Call only with a shop filter set, since the last line dereferences it. A job's own shop
  // decides when it has one; otherwise its technician's shops do. With filter 3, a job of shop 2
  // is out even if its technician works at 3, while a job without a shop whose technician belongs
  // to 3 and 5 is in. A job with neither shop nor technician is out.
  bool _matchesLocationFilter(const DispatchBoardEntry& e) const {
    if (e.organizationLocationId) return e.organizationLocationId == locationFilter_;
    if (!e.technicianId || !result_) return false;
    const auto it = result_->techLocations.find(*e.technicianId);
    return it != result_->techLocations.end() && it->second.contains(*locationFilter_);
  }
  // Without a filter the whole roster passes. With one, a technician who has no id or no known
  // shop is dropped, and the order of the rest is kept.
  std::vector<TechniciansRow> _techniciansForFilter(const std::vector<TechniciansRow>& all) const {
    if (!locationFilter_) return all;
    std::vector<TechniciansRow> out;
    for (const auto& t : all) {
      const auto id = t.getField<std::int64_t>("id");
      if (!id || !result_) continue;
      const auto it = result_->techLocations.find(*id);
      if (it != result_->techLocations.end() && it->second.contains(*locationFilter_)) out.push_back(t);
    }
    return out;
  }

  // ---- loading

  void _setMode(const std::string& key) {
    // An unknown key becomes the list, in line with the fallback in modeKey.
    const ViewMode m = key == "timeline" ? ViewMode::timeline
                       : key == "split"  ? ViewMode::split
                       : key == "capacity" ? ViewMode::capacity
                                           : ViewMode::list;
    setState([&] { mode_ = m; });
    // The geo pass depends on the mode, so it may have been skipped under the previous one.
    // Clearing the flag lets _enrichGeoInBackground decide again for the entries already loaded.
    if ((m == ViewMode::timeline || m == ViewMode::list) && result_) {
      geoStarted_ = false;
      _enrichGeoInBackground(result_->entries);
    }
  }

  // Stores the day first and then loads, as _load reads selectedDay_. With focusDayTimeline the
  // week view is switched off too, so the tapped day is what appears.
  void _changeDay(base::DateTime day, bool focusDayTimeline = false) {
    setState([&] {
      selectedDay_ = day;
      if (focusDayTimeline) weekView_ = false;
    });
    _load();
  }

  // A quiet load keeps the board in view until the new one replaces it.
  Task<> _load(bool quiet = false) {
    geoStarted_ = false;
    // Marks this load as the newest. If load 4 is still waiting when the user steps to the next
    // day, that starts load 5; when 4 returns, 4 no longer equals 5 and its board is dropped, so
    // an older day cannot overwrite a newer one.
    const int generation = ++generation_;
    // Clearing both fields brings up the spinner at once and takes the previous day's jobs off the
    // screen.
    if (!quiet)
      setState([&] {
        result_.reset();
        error_.reset();
      });
    // Not awaited: the pins arrive on their own, and a slow or failing pin lookup does not hold up
    // the board.
    _loadTechPins();
    std::optional<BoardResult> result;
    std::optional<std::string> failure;
    try {
      result = co_await _fetchBoard(selectedDay_);
    } catch (...) {
      failure = base::describeError(std::current_exception());
      base::debugConsole("DispatchBoard load: " + *failure);
    }
    if (!mounted() || generation != generation_) co_return;
    // Exactly one of the two is set from here on, so _body shows either a board or the failure
    // text.
    setState([&] {
      result_ = std::move(result);
      error_ = failure;
    });
    // The board is already on screen at this point. The pass works on a copy of the entries and
    // replaces them when it is done.
    if (result_) _enrichGeoInBackground(result_->entries);
  }

  Task<BoardResult> _fetchBoard(base::DateTime day) {
    SchedulingService& s = scheduling();
    // Awaited before the reads start, because the roster, the shop locations and the leave are all
    // asked for with this context.
    SyncContext c = co_await ctx();
    // Every read goes out at once; those that need the roster take it as it comes, and the
    // leave reads the same roster beside its requests.
    auto entries = s.getDispatchBoardForDay(day);
    // The roster of the context the board reads, the app's own when none is given.
    auto technicians = SchedulingService::activeTechniciansOf(c);
    // Receives the roster's future, not its result, and so must be called before that future is
    // moved into whenAll below.
    auto locations = TechnicianLocationService::locationsForDayIn(
        {.client = c.client, .organizationId = c.organizationId.value_or("")}, day, technicians);
    auto week = s.getDispatchBoardForWeek(day);
    // Steps back to the Monday of the day's week: a Thursday has weekday 4 and goes back 3 days, a
    // Monday goes back 0, a Sunday goes back 6.
    const base::DateTime monday = sameTimeDaysAway(day, -(day.weekday() - 1));
    // Leave is read from Monday to Sunday, not just for the day, because the week timeline uses
    // the same index. The later date is passed first.
    auto leave = PtoService::leaveIndex(c, sameTimeDaysAway(monday, 6), monday);
    BoardResult r;
    // The order here must match the order of the futures in whenAll. entries and weekEntries have
    // the same type, so swapping them would still compile and show the wrong jobs.
    std::tie(r.entries, r.technicians, r.techLocations, r.weekEntries, r.leave) =
        co_await base::whenAll(std::move(entries), std::move(technicians), std::move(locations),
                               std::move(week), std::move(leave));
    co_return r;
  }

  // On failure the pins from the last good read stay and only a log line is written. No load
  // counter is checked, since the pins do not depend on the selected day.
  Task<> _loadTechPins() {
    try {
      auto pins = widget().props.loadTechPins ? co_await widget().props.loadTechPins()
                                              : co_await LocationTrackingService::instance().loadTeamLocations();
      if (!mounted()) co_return;
      setState([&] { pins_ = std::move(pins); });
    } catch (...) {
      base::debugConsole("DispatchBoard tech pins: " + base::describeError(std::current_exception()));
    }
  }

  // Runs once, from initState. If it fails, shops_ stays empty and the shop picker simply does not
  // appear.
  Task<> _loadLocations() {
    try {
      auto shops = widget().props.loadShopLocations ? co_await widget().props.loadShopLocations()
                                                    : co_await OrganizationLocationService::instance().listActive();
      if (!mounted()) co_return;
      setState([&] { shops_ = std::move(shops); });
    } catch (...) {
      base::debugConsole("DispatchBoard locations: " + base::describeError(std::current_exception()));
    }
  }

  // True as soon as two jobs share a technician, as there is a drive between them to estimate. For
  // technicians 7, 8, 7 the third entry brings 7 to a count of two. Jobs without a technician are
  // counted together under the empty key.
  static bool _needsDriveHints(const std::vector<DispatchBoardEntry>& entries) {
    std::map<std::optional<std::int64_t>, int> counts;
    for (const auto& e : entries)
      if (++counts[e.technicianId] >= 2) return true;
    return false;
  }

  Task<> _enrichGeoInBackground(std::vector<DispatchBoardEntry> entries) {
    // The guards return before geoStarted_ is set, so a pass skipped for its mode can still run
    // later. The timeline always wants the data, the split view does not, and the list wants it
    // only when somebody has two or more jobs.
    if (geoStarted_ || entries.empty()) co_return;
    if (mode_ == ViewMode::split) co_return;
    if (mode_ == ViewMode::list && !_needsDriveHints(entries)) co_return;
    // Remembered, not raised: the pass belongs to the load that started it and its result is
    // dropped once a newer load has begun.
    const int generation = generation_;
    // Set before the wait, so a second call during the lookup returns at the first guard.
    geoStarted_ = true;
    try {
      auto enriched = co_await scheduling().enrichEntriesWithGeo(selectedDay_, std::move(entries));
      if (!mounted() || generation != generation_ || !result_) co_return;
      // Only the day's entries are replaced; the week's entries, roster and leave stay as loaded.
      setState([&] { result_->entries = std::move(enriched); });
    } catch (...) {
      base::debugConsole("DispatchBoardWidget.enrichGeo: " + base::describeError(std::current_exception()));
      // Allows another try after a failure, but only for the same load. A newer load may have set
      // the flag for a pass of its own, which must not be cleared here.
      if (generation == generation_) geoStarted_ = false;
    }
  }

  // ---- actions

  DispatchMoveCallback moveCallback() {
    return [this](DispatchBoardEntry e, base::DateTime start, std::optional<std::int64_t> tech,
                  std::string label, bool unassign) {
      return _onJobMoved(std::move(e), start, tech, std::move(label), unassign);
    };
  }

  // Not a Task: once asked, a move is written even when the board closes meanwhile. After each
  // wait the state is touched only while `alive` says it is still there.
  base::Future<void> _onJobMoved(DispatchBoardEntry entry, base::DateTime time,
                                 std::optional<std::int64_t> technician, std::string label,
                                 bool unassign) {
    // A copy of the shared pointer keeps the flag readable after the state is destroyed. The
    // service, the context getter and the leave index are likewise taken into locals before the
    // first wait, so the write needs nothing from the state.
    const std::shared_ptr<bool> alive = alive_;
    SchedulingService* service = &scheduling();
    // This local hides the member function of the same name, which is why the dialogs below ask
    // for this->context().
    auto context = widget().props.context;
    const TechnicianLeaveIndex leaveIndex = result_ ? result_->leave : TechnicianLeaveIndex{};
    // Leave and skills matter only when the job goes to a technician. Dropping it as unassigned
    // skips both questions.
    const bool checks = !unassign && technician.has_value();
    if (checks) {
      // Looks up leave for the date the job is moved to, which can differ from the selected day
      // when dragging in the week view.
      if (const auto leave = leaveIndex.forTechOn(*technician, time); leave && *alive) {
        const std::string text =
            leave->isSick()
                ? label + " is out sick. Assign this job anyway, or cancel and cover it with someone else?"
                : label + " is off (" + leave->leaveLabel() + "). Assign this job anyway?";
        const bool go = co_await confirmDialog(
            this->context(), {.title = label + " is " + toLowerText(leave->shortBadge()),
                              .message = text,
                              .confirmLabel = "Assign anyway",
                              .keyPrefix = "dispatch-move-leave"});
        // Declining ends here with nothing written, so the board needs no reload.
        if (!go) co_return;
      }
    }
    // The skill lookup goes by the job's remote id, so a job without one moves on without the
    // check.
    if (checks && entry.supabaseJobId) {
      std::vector<std::string> missing;
      // The check is advisory: if the lookup throws, the list of missing skills stays empty and
      // the move goes ahead without a question.
      try {
        SyncContext c = co_await (context ? context() : SyncContext::current());
        missing = co_await CapacityService::missingSkillsForTech(c, *entry.supabaseJobId, *technician);
      } catch (...) {
        base::debugConsole("Capacity skill check on move: " +
                           base::describeError(std::current_exception()));
      }
      // With the board closed there is nowhere to ask, so the dialog is skipped and the move is
      // still written.
      if (!missing.empty() && *alive) {
        std::string names;
        // Joins the names with commas, adding the separator only from the second one on: two
        // skills A and B give "A, B".
        for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
        const bool go = co_await confirmDialog(
            this->context(), {.title = "Missing skills",
                              .message = label + " is missing: " + names + ".\n\nAssign anyway?",
                              .confirmLabel = "Assign anyway",
                              .keyPrefix = "dispatch-move-skills"});
        if (!go) co_return;
      }
    }
    // The error is kept as text instead of handled in the catch block, so that the liveness test
    // comes before any message is shown.
    std::optional<std::string> failure;
    try {
      co_await service->moveJobOnDispatchBoard(std::move(entry), time, technician, unassign);
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    if (!*alive) co_return;
    if (failure) {
      // Not reloaded: the board still shows the job where it was.
      snack(*failure);
      co_return;
    }
    const std::string at = intl::formatDate("jm", time);
    snack(unassign ? "Moved to " + at + " (unassigned)" : "Moved to " + label + " at " + at);
    _load();
  }

  // Puts each technician's geocoded jobs (and the unassigned ones) into a nearest-next order and
  // rewrites their starts back to back. Written one after the other; a failing write ends the run
  // and says how far it got.
  base::Future<void> _optimizeDayRoutes() {
    const std::shared_ptr<bool> alive = alive_;
    SchedulingService* service = &scheduling();
    // While the board loads, or after its load failed, it has no jobs to order: that is said too,
    // rather than a press that answers nothing.
    std::vector<DispatchBoardEntry> candidates;
    // Uses the active filters, so only jobs currently let through are reordered. Both coordinates
    // must be present for a job to count.
    if (result_)
      for (const auto& e : _filter(result_->entries))
        if (e.latitude && e.longitude) candidates.push_back(e);
    // Also covers the case without a result, since the candidates are empty then. Past this block
    // result_ is known to be set, which the planning call relies on.
    if (candidates.size() < 2) {
      if (mounted())
        base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
            SnackBar({.content = Text("Need at least two geocoded jobs today to optimize routes."),
                      .duration = std::chrono::seconds(4)})));
      co_return;
    }
    // Every active technician, whatever the shop filter: the candidates are filtered already.
    const auto moves = planDispatchRoutes(
        groupDispatchSections(candidates, result_->technicians, result_->leave, selectedDay_), pins_);
    int written = 0;
    std::optional<std::string> failure;
    {
      // The run is one change for the open screens: each move would read this board and the
      // other job screens again while the next ones are still being written.
      const TableChanges::Batch oneChange;
      // Each move keeps the entry's own technician and changes only its start. Waiting for one
      // write before the next keeps the count exact: if the third of five fails, two have been
      // written and the last two are not tried.
      for (const auto& move : moves) {
        try {
          co_await service->moveJobOnDispatchBoard(move.entry, move.start, move.entry.technicianId);
        } catch (...) {
          failure = base::describeError(std::current_exception());
          break;
        }
        ++written;
      }
    }
    // The batch has ended with the block above, before the message and the reload.
    if (!*alive) co_return;
    // Gives "1 stop", but "0 stops" and "3 stops".
    const std::string stops = std::to_string(written) + " stop" + (written == 1 ? "" : "s");
    if (failure)
      snack("Optimize routes failed after " + stops + ": " + *failure);
    else if (written > 0)
      snack("Reordered " + stops + " (straight-line).");
    else
      snack("Route already looks optimal for geocoded stops.");
    // Reloads after a failure too, because the moves written before it have already changed the
    // day.
    _load();
  }

  // Does nothing once the board is gone, as there is no context to find the messenger with. The
  // message is not awaited, so callers carry on at once.
  void snack(const std::string& text) {
    if (!mounted()) return;
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Searches the unfiltered day, so a map pin opens its job even when the list beside it hides
  // that job. A pin whose job is not among the loaded entries finds nothing, and the tap is
  // ignored.
  std::optional<DispatchBoardEntry> _entryForJobId(const std::string& jobId) const {
    if (!result_) return std::nullopt;
    for (const auto& e : result_->entries)
      if (e.jobId == jobId) return e;
    return std::nullopt;
  }
  void _onMapPinTap(const MapJobPin& pin) {
    if (auto e = _entryForJobId(pin.jobId)) _openScheduleSheet(*e);
  }

  // The entry is taken by value because the sheet stays open across a wait, and a reload in the
  // meantime may replace the entries it came from. The board reloads only when the sheet reports a
  // save.
  Task<> _openScheduleSheet(DispatchBoardEntry entry) {
    if (!result_) co_return;
    const bool saved = co_await showScheduleJobSheet(context(), std::move(entry), result_->technicians,
                                                     result_->leave, &scheduling());
    if (saved && mounted()) _load();
  }

  // The coverage sheet works from a time-off request, so one is rebuilt from the leave, with
  // status "approved" and a fixed 8 hours. The sheet's answer is not used: the board reloads
  // whichever way it closes.
  Task<> _cover(TechnicianLeave leave, std::string name) {
    PtoRequest request{.id = leave.requestId,
                       .userId = leave.userId,
                       .leaveType = leave.leaveType,
                       .startsOn = leave.startsOn,
                       .endsOn = leave.endsOn,
                       .hours = 8,
                       .status = "approved"};
    (void)co_await showSickCoverageSheet(context(), std::move(request), std::move(name), leave.technicianId);
    if (mounted()) _load();
  }

  Task<> _announceMilestone(DispatchBoardEntry entry, JobStatusMilestone milestone) {
    // These three stay empty when a lookup finds nothing or throws, and the announcement is made
    // with whatever is known.
    std::optional<std::int64_t> clientId;
    std::optional<std::string> phone;
    std::optional<std::string> eta;
    try {
      SyncContext c = co_await ctx();
      // Goes from job to client to phone, one query each. A job without a remote id skips both
      // queries, and a phone that is not a string is treated as missing.
      if (entry.supabaseJobId) {
        auto job = c.client->from("jobs");
        job.select("client_id").eq("id", *entry.supabaseJobId);
        if (auto row = co_await job.maybeSingle()) clientId = usableId((*row)["client_id"]);
        if (clientId) {
          auto client = c.client->from("clients");
          client.select("phone").eq("id", *clientId);
          if (auto row = co_await client.maybeSingle())
            if ((*row)["phone"].is_string()) phone = (*row)["phone"].get<std::string>();
        }
      }
      // An arrival needs no travel estimate. As this sits in the same try block, a client lookup
      // that throws leaves the estimate empty as well.
      if (milestone == JobStatusMilestone::enRoute) eta = co_await onMyWayEta(entry, pins_);
    } catch (...) {
      base::debugConsole("DispatchBoard milestone lookup: " + base::describeError(std::current_exception()));
    }
    if (!mounted()) co_return;
    JobStatusNotifyResult result;
    try {
      result = co_await JobStatusNotifyService::instance().announce(
          clientId, entry.clientName, eta, entry.title, milestone, phone, entry.technicianName);
    } catch (...) {
      snack(base::describeError(std::current_exception()));
      co_return;
    }
    if (!mounted()) co_return;
    // The service has already sent the text, so reporting it is enough; the office is mentioned
    // only when it was notified too.
    if (result.smsSent) {
      snack(std::string(milestone == JobStatusMilestone::enRoute ? "On-my-way" : "Arrival") +
            " text sent from your company number and logged" +
            (result.officeNotified ? ", office notified." : "."));
      co_return;
    }
    // Reached when no text went out. The composer opens with the message the service prepared and
    // three short alternatives, leaving the sending to the user.
    co_await SmsComposerLauncher::composeAndOpen(
        *this, entry.clientName, phone, result.message,
        std::vector<std::string>{"On my way \u2014 be there shortly.", "Running about 15 minutes late.",
                                 "On site now."});
  }

  // Flips the flag that running moves and route runs hold a copy of. They finish their writes and
  // then leave the state alone.
  void dispose() override { *alive_ = false; }

  // A placeholder until initState sets the real day, since the props with their clock are read
  // only then.
  base::DateTime selectedDay_ = base::DateTime::fromMicrosecondsSinceEpoch(0);
  ViewMode mode_ = ViewMode::list;
  bool weekView_ = false;
  bool unassignedOnly_ = false;
  bool atRiskOnly_ = false;
  // Empty means all shops; the dropdown's 0 is never stored here.
  std::optional<std::int64_t> locationFilter_;
  // With error_ this forms three states: both empty while loading, only the result after success,
  // only the error after failure.
  std::optional<BoardResult> result_;
  std::optional<std::string> error_;
  std::vector<TechLocationPin> pins_;
  std::vector<OrganizationLocationsRow> shops_;
  // Raised by _load alone. Anything that waits on behalf of a load compares its own number with
  // this one before writing to the state.
  int generation_ = 0;
  // True while a geo pass runs and after it has succeeded, which keeps the same load from being
  // enriched twice unless the mode changes.
  bool geoStarted_ = false;
  // Shared and not a plain bool, because coroutines that outlast the state still read it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Held by the state so the same node, and with it the keyboard focus, survives rebuilds. It is
  // skipped in traversal, so Tab goes to the controls and does not stop on the board itself.
  std::shared_ptr<FocusNode> keys_ = FocusNode::create({.debugLabel = "dispatch-board", .skipTraversal = true});
};

}  // namespace

std::shared_ptr<ui::StateBase> DispatchBoardWidget::createState() const {
  return std::make_shared<DispatchBoardState>();
}

}  // namespace app
