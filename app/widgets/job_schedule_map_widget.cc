/*
 * Shows the jobs of a day or a week as pins on a street map, with a date header, a card for the
 * tapped pin and a way to hand several stops to the native maps app. Each change of day or mode
 * ends in _load(), which fetches pins, drops those with unusable coordinates, looks for nearby
 * groups and stores the result in one setState; build() only reads it. Loads can overlap, so a
 * running number decides whose result counts. Jobs chosen for the route are kept as ids apart from
 * the pins and so survive a reload.
 */
#include "app/widgets/job_schedule_map_widget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "app/models/job_duration_color_scale.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/maps/job_geocoding_service.h"
#include "app/utils/safe_numbers.h"
#include "app/wexloom/nav/serialization_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/osm_tile_layer.h"
#include "base/future.h"
#include "engine/core/binding.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/slippy_map.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

namespace job_map {

// Scales, rounds and scales back before printing, so printf has no half left to decide: 2.25 with
// one decimal becomes 22.5, then 23, and prints "2.3" where printf alone gives "2.2".
std::string fixed(double value, int decimals) {
  // Halves round away from zero (6.5 gives 7), not to the even neighbour as printf does.
  const double scale = std::pow(10.0, decimals);
  // snprintf cuts longer output to 63 characters and still terminates it, so a huge value cannot
  // overrun the buffer.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::round(value * scale) / scale);
  return buf;
}

// The detailed text needs a day view, known load figures and at least one address that could not
// be placed. With one address and one failure it starts "Found 1 job with an address for this day,
// but could not place 1 on the map." Everything else, a week included, gets the general text.
std::string emptyPinsMessage(const std::optional<PinLoadMeta>& meta, bool weekView) {
  if (!weekView && meta && meta->geocodeFailed > 0)
    return "Found " + std::to_string(meta->withAddress) + " job" +
           (meta->withAddress == 1 ? "" : "s") +
           " with an address for this day, but could not place " +
           std::to_string(meta->geocodeFailed) +
           " on the map.\nCheck the address or try again when online.";
  return std::string("No jobs with an address for this ") + (weekView ? "week" : "day") +
         ".\nAdd a street on the job or the client to show pins.";
}

// Keeps the order of the pins, not that of the set, which is sorted by id. Chosen ids without a
// pin are skipped: pins A, B, C with C, A and X chosen give A, C. A job chosen on another day
// therefore stays out of the route.
std::vector<MapJobPin> routePins(const std::vector<MapJobPin>& pins,
                                 const std::set<std::string>& chosen) {
  std::vector<MapJobPin> out;
  for (const auto& pin : pins)
    if (chosen.contains(pin.jobId)) out.push_back(pin);
  return out;
}

// A job without an estimate is labelled "2h", the same fallback the pin card uses.
std::string hoursLabel(const MapJobPin& pin) {
  return std::to_string(SafeNumbers::roundOr(pin.estimatedHours, 2)) + "h";
}

// Three pins at most 1.24 km apart with 6.5 hours in total read "3 jobs within 1.2 km (7h total) —
// batch route?".
std::string clusterText(const NearbyJobCluster& cluster) {
  return std::to_string(cluster.pins.size()) + " jobs within " + fixed(cluster.maxDistanceKm, 1) +
         " km (" + fixed(JobMapPlanningService::totalEstimatedHours(cluster.pins), 0) +
         "h total) — batch route?";
}

}  // namespace job_map

namespace {

using namespace ui;

// Used only when the first load brings no pins; otherwise the camera starts at a pin.
constexpr LatLng kDefaultCenter{39.8283, -98.5795};
const IconData kDirections{0xe52e}, kNearMe{0xe569}, kMap{0xe55b};

// Missing hours are passed on as they are, and the scale picks the colour for them. Markers and
// the pin card both come through here and the legend reads the same scale, so the three agree.
Color hoursColor(const std::optional<double>& hours) {
  return Color(JobDurationColorScale::argbOf(JobDurationColorScale::colorHexForHours(hours)));
}

// Stops keep the order of the pins, which makes the order of the list the order of the route.
std::vector<RouteStop> stopsOf(const std::vector<MapJobPin>& pins) {
  std::vector<RouteStop> stops;
  for (const auto& p : pins) stops.push_back({p.lat, p.lng, p.title});
  return stops;
}

Widget dot(Color color, double size) {
  return Container({.decoration = BoxDecoration{.color = color, .shape = BoxShape::circle},
                    .width = size,
                    .height = size});
}

// Fields that build() reads change inside setState, except selectedDay_ and weekView_: these are
// set just before _load(), whose own setState brings the rebuild. A new method that changes the
// day or the mode has to end in _load() too, or the header would show one date and the map the
// pins of another.
class JobScheduleMapState : public State<JobScheduleMapWidget> {
 public:
  void initState() override {
    selectedDay_ = widget().props.initialDay;
    // The first build is still to come and loading_ is already true, so the load is told to skip
    // its opening setState.
    _load(true);
    // Jobs moved or edited elsewhere move their pins; the camera and the chosen pin stay.
    reloadWhenNotified(*this, {TableChanges::of("jobs")},
                       [this] { return _load(true, /*quiet=*/true).future(); });
  }

  void didUpdateWidget(const JobScheduleMapWidget& old) override {
    // Compared with the old property and not with selectedDay_, because the user may have moved
    // on. If the parent passes Monday, the user steps to Wednesday and the parent rebuilds with
    // Monday again, Wednesday stays. Only a new initialDay takes over, and it also returns to the
    // day view.
    if (widget().props.initialDay == old.props.initialDay) return;
    selectedDay_ = widget().props.initialDay;
    weekView_ = false;
    _load();
  }

  Widget build(BuildContext& context) override {
    const auto& p = widget().props;
    std::vector<Widget> column;
    if (p.showHeader) column.push_back(_header(context));
    column.push_back(Expanded({.child = _mapArea(context)}));
    // Depends on there being pins, not on a selection; with nothing chosen, _openRoute() answers
    // with a hint.
    if (!pins_.empty())
      column.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(12, 8, 12, 12),
           .child = ElevatedButton(
               {.key = ValueKey("job-map-open-route"),
                .onPressed = [this] { _openRoute(); },
                .child = Row({.mainAxisAlignment = MainAxisAlignment::center,
                              .mainAxisSize = MainAxisSize::min,
                              .spacing = 8,
                              .children = {Icon(kDirections), Text("Open Route in Maps")}})})}));
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)});
  }

 private:
  Widget _header(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Both ends of the week are computed from selectedDay_, so the title is right whichever day of
    // the week that holds.
    const std::string title =
        weekView_
            ? "Week of " +
                  intl::formatDate("MMMd", JobMapPlanningService::weekStart(selectedDay_)) + " – " +
                  intl::formatDate("MMMd", JobMapPlanningService::weekEnd(selectedDay_))
            : intl::formatDate("yMMMEd", selectedDay_);
    // The same two arrows serve both modes: _stepDate() looks at weekView_ when it is pressed, and
    // only the tooltips differ here.
    std::vector<Widget> rows = {
        Row({.children = {
                 IconButton({.key = ValueKey("job-map-previous"),
                             .onPressed = [this] { _stepDate(-1); },
                             .tooltip = weekView_ ? "Previous week" : "Previous day",
                             .child = Icon(Icons::chevron_left)}),
                 Expanded({.child = Text(title, {.key = ValueKey("job-map-title"),
                                                 .style = theme.titleMedium(),
                                                 .textAlign = TextAlign::center,
                                                 .maxLines = 1,
                                                 .overflow = TextOverflow::ellipsis})}),
                 IconButton({.key = ValueKey("job-map-next"),
                             .onPressed = [this] { _stepDate(1); },
                             .tooltip = weekView_ ? "Next week" : "Next day",
                             .child = Icon(Icons::chevron_right)}),
                 IconButton({.key = ValueKey("job-map-calendar"),
                             .onPressed = [this] { _pickDate(); },
                             .child = Icon(Icons::calendar_today)}),
             }})};
    if (widget().props.showDayWeekToggle) {
      // The chips ignore the flag they are given and name their mode outright. Tapping the one
      // already selected changes nothing, since _setWeekView() returns early.
      std::vector<Widget> toggle = {Chip({.key = ValueKey("job-map-day"),
                                          .label = Text("Day"),
                                          .selected = !weekView_,
                                          .onSelected = [this](bool) { _setWeekView(false); }}),
                                    Chip({.key = ValueKey("job-map-week"),
                                          .label = Text("Week"),
                                          .selected = weekView_,
                                          .onSelected = [this](bool) { _setWeekView(true); }}),
                                    Spacer()};
      // Counts every chosen job, also those of other days, because changing the date does not
      // clear the set.
      if (!routeJobIds_.empty())
        toggle.push_back(Text(std::to_string(routeJobIds_.size()) + " selected",
                              {.key = ValueKey("job-map-selected"), .style = theme.bodySmall()}));
      rows.push_back(Row({.spacing = 8, .children = std::move(toggle)}));
    }
    // Built from the bands of the scale itself, so a change to the scale shows up here without an
    // edit.
    std::vector<Widget> legend;
    for (const auto& band : JobDurationColorScale::legend())
      legend.push_back(Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 4,
                            .children = {dot(Color(JobDurationColorScale::argbOf(band.hex)), 12),
                                         Text(band.label, {.style = theme.bodySmall()})}}));
    rows.push_back(Wrap({.key = ValueKey("job-map-legend"),
                         .spacing = 12,
                         .runSpacing = 4,
                         .children = std::move(legend)}));
    return Padding({.padding = EdgeInsets::fromLTRB(8, 4, 8, 8),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 4,
                                     .children = std::move(rows)})});
  }

  Widget _mapArea(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Until a load has succeeded there is no map, only a spinner or the error in its place. After
    // that the map stays, and errors appear on a card above it.
    if (!loadedOnce_) {
      if (error_)
        return Center(Padding({.padding = EdgeInsets::all(16),
                               .child = Text(*error_, {.key = ValueKey("job-map-message"),
                                                       .textAlign = TextAlign::center})}));
      return Center(CircularProgressIndicator());
    }
    std::vector<Widget> top;
    // During a reload the earlier pins remain visible under this bar until the new ones replace
    // them.
    if (loading_) top.push_back(LinearProgressIndicator({.minHeight = 3}));
    // An error takes precedence over the text for an empty day, since after a failed load an empty
    // list says nothing about the jobs.
    if (error_ || pins_.empty())
      top.push_back(Card({.key = ValueKey("job-map-message"),
                          .margin = EdgeInsets::fromLTRB(12, 8, 12, 0),
                          .child = Padding({.padding = EdgeInsets::all(12),
                                            .child = Text(error_ ? *error_ : _emptyPinsMessage(),
                                                          {.style = theme.bodySmall(),
                                                           .textAlign = TextAlign::center})})}));
    // At most one banner is shown, for the first group the service returns, so that several groups
    // do not cover the map.
    if (!clusters_.empty()) top.push_back(_clusterBanner(context, clusters_.front()));

    std::vector<MapMarker> markers;
    for (std::size_t i = 0; i < pins_.size(); ++i) markers.push_back(_marker(pins_[i], i));
    // Later layers lie above earlier ones: tiles at the bottom, then markers, then the messages.
    // The pin card is added last for the same reason.
    std::vector<Widget> layers = {
        OsmTileLayer({.maxRetries = 3}), MapMarkerLayer({.markers = std::move(markers)}),
        Align({.alignment = Alignments::topCenter,
               .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min,
                                .children = std::move(top)})})};
    if (selectedPin_)
      layers.push_back(Align(
          {.alignment = Alignments::bottomCenter, .child = _pinCard(context, *selectedPin_)}));
    return SlippyMap({.key = ValueKey("job-map"),
                      .controller = mapController_,
                      .onTap =
                          [this](LatLng) {
                            // A tap on the bare map closes the card; without one open, the check
                            // saves a rebuild.
                            if (selectedPin_) setState([&] { selectedPin_.reset(); });
                          },
                      .layers = std::move(layers)});
  }

  MapMarker _marker(const MapJobPin& pin, std::size_t index) {
    // A chosen pin grows from 36 to 44 and gets a thick white border in place of the thin dark
    // one. Its fill stays, because that shows the hours.
    const bool chosen = routeJobIds_.contains(pin.jobId);
    const double size = chosen ? 44 : 36;
    // Keys must differ between markers, so a pin without a job id takes its index: the fourth pin
    // becomes "job-map-pin-#3". The handlers hold a copy of the pin, since the next load replaces
    // pins_ and a reference into it would dangle.
    return MapMarker{
        .key = ValueKey("job-map-pin-" +
                        (pin.jobId.empty() ? "#" + std::to_string(index) : pin.jobId)),
        .point = {pin.lat, pin.lng},
        .size = {size, size},
        .onTap = [this, pin] { setState([&] { selectedPin_ = pin; }); },
        .onLongPress = [this, pin] { _toggleRouteSelection(pin.jobId); },
        .child = Container(
            {.alignment = Alignments::center,
             .decoration =
                 BoxDecoration{.color = hoursColor(pin.estimatedHours),
                               .border = Border::all(chosen ? BorderSide{Colors::white, 3}
                                                            : BorderSide{Color(0xb3000000), 1}),
                               .boxShadow = {BoxShadow{
                                   .color = Color(0x40000000), .offset = {0, 1}, .blurRadius = 3}},
                               .shape = BoxShape::circle},
             .child = Text(job_map::hoursLabel(pin),
                           {.style = TextStyle{
                                .color = Colors::white, .fontSize = 11, .fontWeight = 700}})})};
  }

  // The button captures its own copy of the group's pins, because clusters_ is replaced by the
  // next load while the old button may still be on screen.
  Widget _clusterBanner(BuildContext& context, const NearbyJobCluster& cluster) {
    const auto& theme = WexloomTheme::of(context);
    return Card(
        {.key = ValueKey("job-map-cluster"),
         .margin = EdgeInsets::fromLTRB(12, 8, 12, 0),
         .child = Padding(
             {.padding = EdgeInsets::fromLTRB(12, 4, 4, 4),
              .child = Row(
                  {.spacing = 8,
                   .children = {
                       Icon(kNearMe, {.color = theme.primary()}),
                       Expanded({.child = Text(job_map::clusterText(cluster),
                                               {.style = theme.bodySmall()})}),
                       TextButton({.key = ValueKey("job-map-cluster-route"),
                                   .onPressed = [this, pins = cluster.pins] { _openBatch(pins); },
                                   .child = Text("Route")})}})})});
  }

  // The pin passed in lives inside selectedPin_, which a tap on the map or a reload can reset.
  // That is why the handlers below capture copies and not the reference.
  Widget _pinCard(BuildContext& context, const MapJobPin& pin) {
    const auto& theme = WexloomTheme::of(context);
    const bool chosen = routeJobIds_.contains(pin.jobId);
    return Card(
        {.key = ValueKey("job-map-pin-card"),
         .margin = EdgeInsets::all(12),
         .child = Padding(
             {.padding = EdgeInsets::all(12),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::start,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 4,
                   .children = {
                       Row({.spacing = 8,
                            .children = {dot(hoursColor(pin.estimatedHours), 14),
                                         Expanded({.child = Text(
                                                       pin.title,
                                                       {.style = theme.titleMedium(),
                                                        .maxLines = 1,
                                                        .overflow = TextOverflow::ellipsis})})}}),
                       Text(pin.displayName, {.style = theme.bodyMedium()}),
                       Text("Est. " +
                                job_map::fixed(SafeNumbers::finiteOr(pin.estimatedHours, 2.0), 1) +
                                " hours",
                            {.style = theme.bodySmall()}),
                       Text(pin.address, {.style = theme.bodySmall(),
                                          .maxLines = 2,
                                          .overflow = TextOverflow::ellipsis}),
                       Wrap({.spacing = 8,
                             .runSpacing = 4,
                             .children =
                                 {OutlinedButton({.key = ValueKey("job-map-card-maps"),
                                                  .onPressed =
                                                      [pin] {
                                                        // Started without waiting; the card does nothing
                                                        // with the outcome.
                                                        base::unawaited(
                                                            JobGeocodingService::instance()
                                                                .openInNativeMaps(
                                                                    pin.title, pin.lat, pin.lng));
                                                      },
                                                  .child = Text("Maps")}),
                                  OutlinedButton(
                                      {.key = ValueKey("job-map-card-route"),
                                       .onPressed = [this,
                                                     id = pin.jobId] { _toggleRouteSelection(id); },
                                       .child = chosen ? Row({.mainAxisSize = MainAxisSize::min,
                                                              .spacing = 4,
                                                              .children = {Icon(Icons::check,
                                                                                {.size = 18}),
                                                                           Text("In route")}})
                                                       : Text("Add to route")}),
                                  FilledButton({.key = ValueKey("job-map-card-job"),
                                                .onPressed = [this, pin] { _openJob(pin); },
                                                .child = Text("Job")})}}),
                       Text("Long-press pin to add/remove from route",
                            {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                   }})})});
  }

  // The load figures exist per day, so the week passes none and gets the general text.
  std::string _emptyPinsMessage() const {
    return job_map::emptyPinsMessage(
        weekView_ ? std::nullopt
                  : JobMapPlanningService::instance().pinLoadMetaForDay(selectedDay_),
        weekView_);
  }

  // The flags describe who asks. A user's change of day or mode uses neither: it shows the
  // progress bar, closes the card and moves the camera to the new pins. The first load sets
  // starting, which leaves out the opening setState. A change in the jobs table sets both, so the
  // reload runs unseen and the user keeps the camera and the chosen pin.
  Task<> _load(bool starting = false, bool quiet = false) {
    // Each load takes the next number and compares it after waiting. If Monday's load is number 5
    // and the user steps to Tuesday, that load is number 6; when Monday's pins arrive late, 5 no
    // longer equals loads_ and they are dropped.
    const std::uint64_t load = ++loads_;
    if (!starting)
      setState([&] {
        loading_ = true;
        error_.reset();
        // The chosen pin belongs to the day or week being left, so its card goes at once and does
        // not wait for the new pins.
        selectedPin_.reset();
      });
    // Copied before the first wait, because both fields can change while this coroutine is
    // suspended.
    const base::DateTime day = selectedDay_;
    const bool week = weekView_;
    MapPins got;
    try {
      auto& planning = JobMapPlanningService::instance();
      got = week ? co_await planning.getPinsForWeek(day) : co_await planning.getPinsForDay(day);
    } catch (const std::exception& e) {
      // A late failure is dropped like a late result; otherwise it would put an error over a newer
      // load and switch off that load's progress bar.
      if (load != loads_) co_return;
      setState([&] {
        // pins_ is left alone, so after a failure the pins loaded before stay on the map beneath
        // the message.
        loading_ = false;
        error_ = e.what();
      });
      co_return;
    }
    // Only the newest load is shown: it is the one for the day and mode now chosen.
    if (load != loads_) co_return;
    // Filtered before anything else uses the coordinates: the distances between jobs, the starting
    // camera and the bounds all rely on valid numbers.
    std::vector<MapJobPin> valid;
    for (const auto& pin : *got)
      if (SafeNumbers::isValidLatLng(pin.lat, pin.lng)) valid.push_back(pin);
    // Has to run before the setState below, which moves valid away and leaves nothing to search.
    auto clusters = JobMapPlanningService::findNearbyClusters(valid);
    // Remembered now because the setState below sets loadedOnce_, and the answer is needed both
    // inside it and after it.
    const bool first = !loadedOnce_;
    setState([&] {
      pins_ = std::move(valid);
      clusters_ = std::move(clusters);
      loading_ = false;
      loadedOnce_ = true;
      // Must come after pins_ is assigned, since _initialCamera() reads it. The map is built for
      // the first time with this controller and so opens at the jobs.
      if (first) mapController_ = MapController::create(_initialCamera());
      if (quiet && selectedPin_) {
        // The chosen pin is shown as it is now, and let go when its job left the day.
        auto same = std::find_if(pins_.begin(), pins_.end(),
                                 [&](const MapJobPin& p) { return p.jobId == selectedPin_->jobId; });
        if (same == pins_.end())
          selectedPin_.reset();
        else
          selectedPin_ = *same;
      }
    });
    // A quiet reload leaves the camera where the user put it. If a table change overtakes the very
    // first load, though, the quiet one is the first to finish and still has to frame the pins.
    // Without pins the camera stays put.
    if (!pins_.empty() && (!quiet || first)) _fitBoundsAfterFrame();
  }

  // Only the opening view: no pins give the default centre at zoom 4, one pin gives zoom 12 and
  // several give the first pin at zoom 11, until the fit after the frame takes over.
  MapCamera _initialCamera() const {
    if (pins_.empty()) return {kDefaultCenter, 4};
    return {{pins_.front().lat, pins_.front().lng}, pins_.size() == 1 ? 12.0 : 11.0};
  }

  // Waits for the end of the frame, because fitting needs a map that has been laid out, and on the
  // first load the map is only built in that frame. The callback may run after this state is gone:
  // it therefore owns a copy of the points and holds the controller weakly.
  void _fitBoundsAfterFrame() {
    std::weak_ptr<MapController> weak = mapController_;
    std::vector<LatLng> points;
    for (const auto& pin : pins_) points.push_back({pin.lat, pin.lng});
    Binding::instance().addPostFrameCallback([weak, points] {
      auto controller = weak.lock();
      if (!controller || points.empty()) return;
      // Placing the camera is a convenience, so an exception ends here and does not travel up into
      // the frame callback.
      try {
        // A single point has no extent to fit, so it is centred at a fixed zoom.
        if (points.size() == 1) return controller->move(points.front(), 12);
        const auto bounds = LatLngBounds::around(points);
        const double ns = std::abs(bounds->north - bounds->south);
        const double ew = std::abs(bounds->east - bounds->west);
        // One direction with some spread is enough: jobs along a north-south street differ only in
        // latitude. If both spreads are below 0.00001 degrees, about a metre, as with two jobs at
        // one address, the pins count as a single point and the fixed zoom is used.
        if (std::isfinite(ns) && std::isfinite(ew) && (ns >= 0.00001 || ew >= 0.00001))
          controller->fitBounds(*bounds, {.padding = EdgeInsets::all(48), .maxZoom = 16});
        else
          controller->move(points.front(), 12);
      } catch (...) {
      }
    });
  }

  // In the week view any day is turned into the start of its week, so a Wednesday picked in the
  // calendar shows the whole week around it.
  void _setDay(base::DateTime day) {
    selectedDay_ = weekView_ ? JobMapPlanningService::weekStart(day) : day;
    _load();
  }

  void _stepDate(int delta) {
    _setDay(JobMapPlanningService::shiftAnchor(selectedDay_, delta, weekView_));
  }

  // Choosing the current mode again returns before a needless load. Going to the week moves
  // selectedDay_ to the week's start, so switching back to the day view opens that first day and
  // not the one shown before.
  void _setWeekView(bool week) {
    if (week == weekView_) return;
    weekView_ = week;
    if (week) selectedDay_ = JobMapPlanningService::weekStart(selectedDay_);
    _load();
  }

  Task<> _pickDate() {
    const auto now = base::DateTime::now();
    // The calendar reaches 365 days back and ahead of now. Closing it without a choice gives no
    // value, and then nothing is loaded.
    auto picked =
        co_await showDatePicker(context(), {.initialDate = selectedDay_,
                                            .firstDate = now.subtract(std::chrono::hours(24 * 365)),
                                            .lastDate = now.add(std::chrono::hours(24 * 365))});
    if (picked) _setDay(*picked);
  }

  void _toggleRouteSelection(const std::string& jobId) {
    setState([&] {
      // erase() returns how many ids it removed; 0 means the job was not chosen, and so it is
      // added. A second call with the same id undoes the first.
      if (!routeJobIds_.erase(jobId)) routeJobIds_.insert(jobId);
    });
  }

  void _snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  Task<> _openRoute() {
    // Only chosen jobs with a pin in the current view count. If all chosen jobs belong to another
    // day, the list is empty and the user gets the hint.
    const auto pins = job_map::routePins(pins_, routeJobIds_);
    if (pins.empty()) {
      _snack("Select jobs on the map first.");
      co_return;
    }
    const bool opened =
        co_await JobGeocodingService::instance().openRouteInNativeMaps(stopsOf(pins));
    // A false result means that no maps app took the route; the user is told, since nothing else
    // on the screen would change.
    if (!opened) _snack("Could not open maps app.");
  }

  // Takes every pin of the group, whatever is chosen for the route, and does not change that
  // choice.
  void _openBatch(const std::vector<MapJobPin>& pins) {
    base::unawaited(JobGeocodingService::instance().openRouteInNativeMaps(stopsOf(pins)));
  }

  void _openJob(const MapJobPin& pin) {
    // A handler from the parent replaces the navigation below entirely.
    if (widget().props.onPinTap) return widget().props.onPinTap(pin);
    // The parameter is copied into the std::any as a std::string, matching the type named beside
    // it.
    auto text = [](const std::string& v) { return serializeParam(std::any(v), ParamType::String); };
    base::unawaited(Router::of(context()).pushNamed("clientOskendelWithMaterials", {},
                                                    {{"jobID", text(pin.jobId)},
                                                     {"clientID", text(pin.clientId)},
                                                     {"jobTitle", text(pin.title)}}));
  }

  // Only a starting value: initState() overwrites it with the day from the properties.
  base::DateTime selectedDay_ = base::DateTime::now();
  bool weekView_ = false;
  bool loading_ = true;
  // Turns true with the first successful load and is never reset, which keeps the map on screen
  // from then on.
  bool loadedOnce_ = false;
  std::optional<std::string> error_;
  std::vector<MapJobPin> pins_;
  std::vector<NearbyJobCluster> clusters_;
  std::optional<MapJobPin> selectedPin_;
  // Ids and not pins, because pins are replaced by every load. Only _toggleRouteSelection()
  // changes the set.
  std::set<std::string> routeJobIds_;
  // A placeholder until the first successful load puts a controller with the right starting camera
  // in its place.
  std::shared_ptr<MapController> mapController_ = MapController::create();
  // The number of the newest load; it only grows, and a load whose number differs from it is out
  // of date.
  std::uint64_t loads_ = 0;
};

}  // namespace

std::shared_ptr<ui::StateBase> JobScheduleMapWidget::createState() const {
  return std::make_shared<JobScheduleMapState>();
}

}  // namespace app
