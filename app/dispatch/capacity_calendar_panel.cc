/*
 * Shows one day's load, with the day itself owned by the parent widget: the arrows ask the parent
 * for another day, and the panel reloads when a new date or shop comes back to it. _load fetches a
 * board through CapacityService and stores the board or an error text with setState; build then
 * picks spinner, error or list from those fields. Loads can overlap, so each takes a number from
 * generation_ and drops its result if a later one has started. The cards are built by static
 * helpers from a single row, and closing the setup screen leads to another load.
 */
#include "app/dispatch/capacity_calendar_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/services/resources/capacity_day_board.h"
#include "app/services/resources/capacity_service.h"
#include "app/utils/local_datetime.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kWorkerIcon{0xea3d};  // engineering
const IconData kSetupIcon{0xe429};   // tune
// From this share of capacity a row takes the warning colour: 7 of 8 hours is 0.875 and warns, 6
// of 8 is 0.75 and does not.
constexpr double kWarningLoad = 0.85;
// Upper bound of the load ratio in _rowCard. The bar is cut again at 1.0 there, so a full bar
// stands for every ratio from 1 up.
constexpr double kMaxLoad = 1.5;

// Rounded half away from zero, as the hours read elsewhere in the app.
std::string fixed(double value, int decimals) {
  // Scaling, rounding and scaling back comes before snprintf because printf usually rounds exact
  // ties to even. For 6.5 with no decimals std::round gives 7, where "%.0f" alone would print 6.
  const double scale = decimals == 0 ? 1 : std::pow(10.0, decimals);
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::round(value * scale) / scale);
  return text;
}

class CapacityCalendarPanelState : public State<CapacityCalendarPanel> {
 public:
  void initState() override { _load(); }

  void didUpdateWidget(const CapacityCalendarPanel& old) override {
    // A new time on the same date changes nothing on the board, so 23:30 becoming 08:00 on one day
    // causes no load. The context function is not compared; ctx() reads it afresh at the next
    // load.
    if (!_sameDay(old.day, widget().day) || old.locationId != widget().locationId) _load();
  }

  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    std::vector<Widget> children{_header(context)};
    // board_ outlives a reload and a failure, so the counts of the last loaded board stay above
    // the spinner or the error. Before the first success there is no summary at all.
    if (board_) {
      const auto rows = board_->rows;
      // Counted over the rows of both kinds, so an overbooked workstation adds to the figure just
      // as a technician does.
      const int overbooked = static_cast<int>(std::count_if(
          rows.begin(), rows.end(), [](const CapacityRow& r) { return r.isOverbooked(); }));
      children.push_back(Padding(
          {.padding = EdgeInsets::symmetric(16, 0),
           .child = Text(std::to_string(board_->technicians().size()) + " techs \u00b7 " +
                             std::to_string(board_->resources().size()) + " resources \u00b7 " +
                             std::to_string(overbooked) + " overbooked",
                         {.key = ValueKey("capacity-summary"),
                          .style = wx.bodySmall().merge({.color = wx.secondaryText()})})}));
    }
    Widget body;
    // The order matters: loading hides everything else, and an error hides the list even when an
    // older board is still held in board_.
    if (loading_)
      body = Center(CircularProgressIndicator({.key = ValueKey("capacity-loading")}));
    else if (error_)
      body = Center(Padding({.padding = EdgeInsets::all(24),
                             .child = Text(*error_, {.key = ValueKey("capacity-error"),
                                                     .textAlign = TextAlign::center})}));
    else
      body = RefreshIndicator({.key = ValueKey("capacity-refresh-list"),
                               .onRefresh = [this] { return _load().future(); },
                               .child = _list(context)});
    children.push_back(Expanded({.child = std::move(body)}));
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)});
  }

 private:
  // Asked once per load, so a context that changes between loads is picked up. Without a function
  // on the widget the current sync context is used.
  base::Future<SyncContext> ctx() const {
    return widget().context ? widget().context() : SyncContext::current();
  }

  // The fields as they stand, in whatever zone each date-time is.
  static bool _sameDay(const base::DateTime& a, const base::DateTime& b) {
    return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
  }

  Widget _header(BuildContext& context) {
    const auto& wx = WexloomTheme::of(context);
    // Nothing moves here: the parent is asked for the day, and without a callback the arrows have
    // no effect. Steps go by calendar date and keep the clock time, so 23:30 before a spring clock
    // change leads to 23:30 the next day although just 23 hours lie between.
    auto step = [this](int days) {
      if (widget().onDayChanged) widget().onDayChanged(sameTimeDaysAway(widget().day, days));
    };
    // An empty onPressed disables Refresh during a load. The arrows and the setup button stay
    // live, which is how a second load can start before the first has ended.
    return Padding(
        {
            .padding = EdgeInsets::symmetric(8, 4),
            .child =
                Row({.children =
                         {
                             IconButton({.key = ValueKey("capacity-previous-day"),
                                         .onPressed = [step] { step(-1); },
                                         .tooltip = "Previous day",
                                         .child = Icon(Icons::chevron_left)}),
                             Expanded({.child = Text(
                                           intl::formatDate("MMMMEEEEd", widget().day),
                                           {.key = ValueKey("capacity-day"),
                                            .style = wx.titleMedium().merge({.fontWeight = 700}),
                                            .textAlign = TextAlign::center})}),
                             IconButton({.key = ValueKey("capacity-next-day"),
                                         .onPressed = [step] { step(1); },
                                         .tooltip = "Next day",
                                         .child = Icon(Icons::chevron_right)}),
                             IconButton({.key = ValueKey("capacity-setup"),
                                         .onPressed = [this] { _openSetup(); },
                                         .tooltip = "Skills & resources",
                                         .child = Icon(kSetupIcon)}),
                             IconButton({.key = ValueKey("capacity-refresh"),
                                         .onPressed = loading_ ? std::function<void()>()
                                                               : std::function<
                                                                     void()>([this] { _load(); }),
                                         .tooltip = "Refresh",
                                         .child = Icon(Icons::refresh)}),
                         }}),
        });
  }

  Widget _list(BuildContext& context) {
    const auto& wx = WexloomTheme::of(context);
    // build comes here with neither a load nor an error pending, when a board has been stored. The
    // empty default would merely give two sections with their empty texts.
    const CapacityDayBoard board = board_.value_or(CapacityDayBoard{});
    const auto technicians = board.technicians();
    const auto resources = board.resources();
    std::vector<Widget> items{_sectionHeader(context, "Technicians")};
    // Keys count positions within the section, not identities: after a reload
    // "capacity-technician-0" may be another person.
    for (std::size_t i = 0; i < technicians.size(); ++i)
      items.push_back(
          _rowCard(context, technicians[i], "capacity-technician-" + std::to_string(i)));
    if (technicians.empty())
      items.push_back(Text("No technicians found.", {.key = ValueKey("capacity-no-technicians")}));
    items.push_back(SizedBox({.height = 16}));
    items.push_back(_sectionHeader(context, "Workstations, tools & specialty"));
    for (std::size_t i = 0; i < resources.size(); ++i)
      items.push_back(_rowCard(context, resources[i], "capacity-resource-" + std::to_string(i)));
    // With no resources the section offers the setup screen directly, the same target as the
    // header's button.
    if (resources.empty()) {
      items.push_back(Text(
          "No bookable resources yet. Add workstations, tools, or specialty equipment in Skills & "
          "resources.",
          {.key = ValueKey("capacity-no-resources"),
           .style = wx.bodyMedium().merge({.color = wx.secondaryText()})}));
      items.push_back(
          Align({.alignment = Alignments::centerLeft,
                 .child = TextButton(
                     {.key = ValueKey("capacity-set-up"),
                      .onPressed = [this] { _openSetup(); },
                      .child = Row({.mainAxisSize = MainAxisSize::min,
                                    .spacing = 6,
                                    .children = {Icon(Icons::add), Text("Set up capacity")}})})}));
    }
    return ListView({.key = ValueKey("capacity-list"),
                     .padding = EdgeInsets::fromLTRB(12, 8, 12, 24),
                     .children = std::move(items)});
  }

  static Widget _sectionHeader(BuildContext& context, const char* title) {
    const auto& wx = WexloomTheme::of(context);
    return Padding({.padding = EdgeInsets::fromLTRB(4, 8, 4, 6),
                    .child = Text(title, {.style = wx.titleSmall().merge(
                                              {.color = wx.primary(), .fontWeight = 700})})});
  }

  static Widget _rowCard(BuildContext& context, const CapacityRow& row, const std::string& key) {
    const auto& wx = WexloomTheme::of(context);
    // Without capacity the ratio is set to 0 rather than divided by zero. A technician on leave
    // with 2 booked hours and 0 capacity therefore gets an empty bar.
    const double load =
        row.capacityHours > 0 ? std::clamp(row.bookedHours / row.capacityHours, 0.0, kMaxLoad) : 0;
    // The row's own overbooked test comes before the ratio, and the two can differ: 8.04 of 8
    // hours has a ratio of 1.005 but is not counted as overbooked, so it shows the warning colour.
    const Color status = row.isOverbooked()     ? wx.error()
                         : load >= kWarningLoad ? wx.warning()
                                                : wx.primary();
    const bool technician = row.kind == CapacityRowKind::technician;
    const IconData icon = technician                          ? kWorkerIcon
                          : row.resourceType == "workstation" ? Icons::precision_manufacturing
                                                              : Icons::build;

    // At most one pill is shown and the leave badge wins over "Overbooked". A row with neither
    // leaves the widget empty, which is tested before it is added to the title row.
    Widget pill;
    if (row.leaveBadge)
      pill =
          _pill(key, *row.leaveBadge + (row.needsCoverage() ? " \u00b7 cover" : ""), wx.warning());
    else if (row.isOverbooked())
      pill = _pill(key, "Overbooked", wx.error());

    std::vector<std::string> parts;
    // Technicians list up to four skills and drop the rest without a sign; one with no skills gets
    // no part at all, so the line starts with the hours. Resources start with their type, a
    // missing one read as "tool".
    if (technician) {
      std::string skills;
      for (std::size_t i = 0; i < row.skillNames.size() && i < 4; ++i)
        skills += (i ? " \u00b7 " : "") + row.skillNames[i];
      if (!skills.empty()) parts.push_back(skills);
    } else {
      parts.push_back(CapacityService::labelForType(row.resourceType.value_or("tool")));
    }
    // Booked hours keep one decimal and capacity none, so 7.5 hours of capacity read as "8h". The
    // rounding is for the text alone; the ratio above uses the exact values.
    parts.push_back(fixed(row.bookedHours, 1) + "h / " + fixed(row.capacityHours, 0) + "h");
    if (!row.jobs.empty())
      parts.push_back(std::to_string(row.jobCount()) + (row.jobCount() == 1 ? " job" : " jobs"));
    std::string line;
    // The separator goes before every part but the first, giving for example "7.0h / 8h · 1 job"
    // for a technician without skills.
    for (const auto& part : parts) line += (line.empty() ? "" : " \u00b7 ") + part;

    std::vector<Widget> first{
        Icon(icon, {.size = 20, .color = status}),
        Expanded({.child = Text(row.name, {.style = wx.bodyMedium().merge({.fontWeight = 600}),
                                           .maxLines = 1,
                                           .overflow = TextOverflow::ellipsis})})};
    if (pill) first.push_back(std::move(pill));
    // The line, bar and pill derive their keys from the card's key by suffix, so a card's parts
    // can be found once its position is known.
    return Card({
        .key = ValueKey(key),
        .margin = EdgeInsets::symmetric(0, 4),
        .child = Padding({
            .padding = EdgeInsets::all(12),
            .child = Column({
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .spacing = 6,
                .children =
                    {Row({.spacing = 8, .children = std::move(first)}),
                     Text(line, {.key = ValueKey(key + "-line"),
                                 .style = wx.bodySmall().merge({.color = wx.secondaryText()})}),
                     ClipRRect({.borderRadius = BorderRadius::circular(4),
                                .child = LinearProgressIndicator({.key = ValueKey(key + "-bar"),
                                                                  .value = std::min(load, 1.0),
                                                                  .color = status,
                                                                  .backgroundColor = wx.alternate(),
                                                                  .minHeight = 8})})},
            }),
        }),
    });
  }

  // One colour serves the text at full strength, the border at 35 percent and the fill at 12
  // percent, so callers pass just the theme colour that fits the state.
  static Widget _pill(const std::string& key, const std::string& text, Color color) {
    return Container({
        .key = ValueKey(key + "-pill"),
        .padding = EdgeInsets::symmetric(8, 2),
        .decoration = BoxDecoration{.color = color.withOpacity(0.12),
                                    .border = Border::all({.color = color.withOpacity(0.35)}),
                                    .borderRadius = BorderRadius::circular(12)},
        .child =
            Text(text, {.style = TextStyle{.color = color, .fontSize = 11, .fontWeight = 700}}),
    });
  }

  Task<> _load() {
    // Only the latest load is shown: a slower older one must not put back an earlier day.
    const int generation = ++generation_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    // Day and shop are copied before the first suspension, because the parent may hand the panel
    // other values while the load waits.
    const base::DateTime day = widget().day;
    const std::optional<std::int64_t> locationId = widget().locationId;
    std::optional<CapacityDayBoard> board;
    std::optional<std::string> failure;
    try {
      // The context is awaited inside the try as well, so a failure to obtain it ends up as the
      // same error text as a failed fetch.
      board = co_await CapacityService::loadDayBoard(co_await ctx(), day, locationId);
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    // An outdated load leaves without touching loading_, which by now belongs to the newer one. If
    // load 2 is waiting when load 3 starts, generation_ is 3 and load 2 stops here, whether it
    // succeeded or failed.
    if (generation != generation_) co_return;
    setState([&] {
      // A failure leaves the previous board in place; the error text covers the list until a later
      // load clears it.
      if (board) board_ = std::move(board);
      error_ = failure;
      loading_ = false;
    });
  }

  // The setup screen gets the same context function as the panel. Its result is ignored and the
  // board is loaded again however it was closed, since resources or skills may have changed there.
  Task<> _openSetup() {
    (void)co_await Navigator::push(context(), PageRoute([where = widget().context](BuildContext&) {
                                     return make<CapacitySetupScreen>(where);
                                   }));
    co_await _load();
  }

  std::optional<CapacityDayBoard> board_;
  // Starts true so that a build before any result shows the spinner and not an empty list.
  bool loading_ = true;
  std::optional<std::string> error_;
  // The number of the latest load started. It just goes up, and a load may store its result while
  // its own number still equals this one.
  int generation_ = 0;
};

}  // namespace

std::shared_ptr<ui::StateBase> CapacityCalendarPanel::createState() const {
  return std::make_shared<CapacityCalendarPanelState>();
}

}  // namespace app
