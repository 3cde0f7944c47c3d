/*
 * Draws technicians' last known positions as markers on a map with a matching strip of cards, and
 * a list row that turns sharing of the user's own position on or off. On the map screen load()
 * fetches the pins, setState() swaps the body, and after the next frame fitMap() moves the camera;
 * tapping a card moves it again through focus(). Markers, cards and camera moves all read the one
 * list held in the screen's state. The sharing row keeps no copy of the on/off value: it reads it
 * from LocationTrackingService and rebuilds when that service notifies.
 */
#include "app/admin/team_location_screen.h"

#include <cmath>
#include <optional>
#include <string>

#include "app/utils/safe_numbers.h"
#include "app/widgets/brand.h"
#include "app/widgets/osm_tile_layer.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/binding.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/slippy_map.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {

namespace {

using namespace ui;

const IconData kLocationOn{0xe0c8}, kLocationOff{0xe0c7}, kAccessTime{0xe192};
constexpr Color kMarkerGreen = Color::fromARGB(255, 75, 152, 108);

// Gives the text before the first space: "Ann Marie Lee" becomes "Ann". With no space find()
// returns npos and substr() takes the whole string, so "Cy" stays "Cy" and an empty name stays
// empty.
std::string firstWord(const std::string& name) {
  return name.substr(0, name.find(' '));
}

// A circle with the initials above a small name tag. body() gives each marker a 56 by 56 box, so
// the 36 high circle leaves 20 for the tag; a larger circle or tag font needs a larger box there.
// A long first word is cut with an ellipsis rather than wrapped.
Widget techMarker(const TechLocationPin& pin) {
  return Column({.mainAxisSize = MainAxisSize::min,
                 .children = {
                     Container({.alignment = Alignments::center,
                                .decoration = BoxDecoration{.color = kMarkerGreen,
                                                            .border = Border::all({.color = Colors::white, .width = 2}),
                                                            .boxShadow = {BoxShadow{.color = Color(0x33000000),
                                                                                    .offset = {0, 1},
                                                                                    .blurRadius = 3}},
                                                            .shape = BoxShape::circle},
                                .width = 36,
                                .height = 36,
                                .child = Text(pin.initials(), {.style = TextStyle{.color = Colors::white,
                                                                                  .fontSize = 13,
                                                                                  .fontWeight = 700}})}),
                     Container({.padding = EdgeInsets::symmetric(4, 1),
                                .decoration = BoxDecoration{.color = kMarkerGreen,
                                                            .borderRadius = BorderRadius::circular(4)},
                                .child = Text(firstWord(pin.name),
                                              {.style = TextStyle{.color = Colors::white, .fontSize = 9},
                                               .maxLines = 1,
                                               .overflow = TextOverflow::ellipsis})}),
                 }});
}

// What shows depends on three fields, tested by body() in this order: loading_, then error_, then
// whether pins_ is empty. A failed load leaves pins_ as it was, so the title can still count the
// earlier pins while the body shows the error.
class TeamLocationState : public State<TeamLocationScreen> {
 public:
  void initState() override {
    // The controller has to exist before load() runs, since load() moves it once pins have
    // arrived.
    map_ = MapController::create();
    (void)load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::string title = "Team Locations";
    // The count comes from pins_ alone, so it is absent before the first pins arrive and stays in
    // view while a refresh is running. Three pins give "Team Locations (3)".
    if (!pins_.empty()) title += " (" + std::to_string(pins_.size()) + ")";
    // The back button's closure keeps this pointer and looks the router up when pressed, not while
    // building.
    BuildContext* ctx = &context;
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = title,
              .actions = {IconButton({.key = ValueKey("team-locations-refresh"),
                                      .onPressed = [this] { (void)load(); },
                                      .tooltip = "Refresh",
                                      .child = Icon(Icons::refresh)})},
              .leading = IconButton({.key = ValueKey("team-locations-back"),
                                     .onPressed = [ctx] { Router::of(*ctx).safePop(); },
                                     .child = Icon(Icons::arrow_back)})}),
         .body = body(theme)});
  }

 private:
  // Picks one of four bodies. The map is part of the tree only in the last one, so every reload
  // takes it out while the circle shows; map_ belongs to the state and outlasts that.
  Widget body(const WexloomTheme& theme) {
    if (loading_) return Center(CircularProgressIndicator());
    if (error_) return Center(Text(*error_, {.textAlign = TextAlign::center}));
    if (pins_.empty()) {
      const TextStyle secondary = theme.bodyMedium().merge({.color = theme.secondaryText()});
      return Center(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Column({.mainAxisSize = MainAxisSize::min,
                            .children = {
                                Icon(kLocationOff, {.size = 64, .color = theme.secondaryText()}),
                                SizedBox({.height = 16}),
                                Text("No active locations", {.style = theme.titleMedium()}),
                                SizedBox({.height = 8}),
                                Text("Technicians must enable location sharing in the app to appear here.",
                                     {.style = secondary, .textAlign = TextAlign::center}),
                                Text("Locations older than 2 hours are hidden.",
                                     {.style = secondary, .textAlign = TextAlign::center}),
                            }})}));
    }
    // Keys are built from the position in pins_, not from the name, so two technicians with the
    // same name still get different keys.
    std::vector<MapMarker> markers;
    for (std::size_t i = 0; i < pins_.size(); ++i) {
      const auto& pin = pins_[i];
      markers.push_back({.key = ValueKey("tech-marker-" + std::to_string(i)),
                         .point = {pin.latitude, pin.longitude},
                         .size = {56, 56},
                         .child = techMarker(pin)});
    }
    std::vector<Widget> cards;
    // Card i and marker i stand for the same pin, because both loops walk pins_ in the same order.
    for (std::size_t i = 0; i < pins_.size(); ++i) cards.push_back(card(theme, i));
    // The map takes whatever height the strip leaves. The strip is at most 180 high and scrolls
    // sideways, so many cards never squeeze the map.
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .children = {
             Expanded({.child = SlippyMap({.key = ValueKey("team-locations-map"),
                                           .controller = map_,
                                           .layers = {OsmTileLayer(),
                                                      MapMarkerLayer({.markers = std::move(markers)})}})}),
             ConstrainedBox(
                 {.constraints = {.maxHeight = 180},
                  .child = SingleChildScrollView(
                      {.scrollDirection = Axis::horizontal,
                       .child = Padding({.padding = EdgeInsets::all(8),
                                         .child = Row({.mainAxisSize = MainAxisSize::min,
                                                       .spacing = 8,
                                                       .children = std::move(cards)})})})}),
         }});
  }

  // The fixed width of 140 gives the name's Expanded a bounded row to fill; the strip around it
  // scrolls sideways and sets no width limit. After 10 of padding on both sides, the 24 wide
  // circle and the gap of 6, at most 90 is left for the name before it is cut. The tap handler
  // keeps the index and not the pin, so it works on whatever list is current when tapped.
  Widget card(const WexloomTheme& theme, std::size_t i) {
    const TechLocationPin& pin = pins_[i];
    return SizedBox(
        {.width = 140,
         .child = Card({.key = ValueKey("tech-card-" + std::to_string(i)),
                        .child = InkWell({.onTap = [this, i] { focus(i); },
                                          .borderRadius = BorderRadius::circular(12),
                                          .child = Padding({.padding = EdgeInsets::all(10),
                                                            .child = Column({
                                                                .crossAxisAlignment = CrossAxisAlignment::start,
                                                                .mainAxisSize = MainAxisSize::min,
                                                                .spacing = 6,
                                                                .children = {
                                                                    Row({.spacing = 6,
                                                                         .children = {
                                                                             Container({.alignment = Alignments::center,
                                                                                        .decoration = BoxDecoration{.color = kMarkerGreen,
                                                                                                                    .shape = BoxShape::circle},
                                                                                        .width = 24,
                                                                                        .height = 24,
                                                                                        .child = Text(pin.initials(),
                                                                                                      {.style = TextStyle{.color = Colors::white,
                                                                                                                          .fontSize = 10,
                                                                                                                          .fontWeight = 700}})}),
                                                                             Expanded({.child = Text(pin.name,
                                                                                                     {.style = theme.bodyMedium(),
                                                                                                      .maxLines = 1,
                                                                                                      .overflow = TextOverflow::ellipsis})}),
                                                                         }}),
                                                                    Row({.spacing = 4,
                                                                         .children = {
                                                                             Icon(kAccessTime, {.size = 14, .color = theme.secondaryText()}),
                                                                             Text(pin.lastSeenLabel(),
                                                                                  {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                                                                         }}),
                                                                    Text("Tap to focus",
                                                                         {.style = theme.labelSmall().merge({.color = kMarkerGreen})}),
                                                                }})})})})});
  }

  // Runs at the start and on each press of refresh. It ends in one of three ways: an error
  // message, an empty list, or pins followed by a camera fit. Both the failing and the succeeding
  // path must clear loading_, or the circle would stay for good.
  Task<> load() {
    setState([&] {
      loading_ = true;
      // Cleared before the fetch because body() tests error_ ahead of pins_: a message left from
      // an earlier attempt would hide the pins of a successful retry.
      error_.reset();
    });
    // Declared outside the try block so that the result is still there after it; pins_ itself is
    // untouched until the fetch has succeeded.
    std::vector<TechLocationPin> pins;
    try {
      const auto& loadPins = widget().props.loadPins;
      // The loader is called inside the try block, so an exception thrown by the call itself and
      // one delivered by awaiting its future both end up as the error text. An empty loadPins
      // falls back to the service.
      pins = co_await (loadPins ? loadPins() : LocationTrackingService::instance().loadTeamLocations());
    } catch (const std::exception& e) {
      setState([&] {
        error_ = e.what();
        loading_ = false;
      });
      co_return;
    }
    // Must be read before pins_ is replaced below. It is true for the first pins and also when
    // pins arrive after an empty result; on a refresh of a filled list it is false and the opening
    // move is skipped.
    const bool first = pins_.empty();
    setState([&] {
      pins_ = std::move(pins);
      loading_ = false;
    });
    // With no pins the body has no map to fit, and pins_[0] below would not exist.
    if (pins_.empty()) co_return;
    // The map opens on the first technician, then shows them all once it is laid out.
    if (first) map_->move({pins_[0].latitude, pins_[0].longitude}, 10);
    // The callback runs later, when the screen may be gone. Locking the weak pointer keeps the
    // state alive for the length of the call, and mounted() rejects a state that still exists but
    // has left the tree.
    std::weak_ptr<StateBase> weak = weak_from_this();
    // Fitting waits for the frame because the map returns to the tree only when the body is
    // rebuilt with loading_ false, and a fit needs the laid out size. It follows every load that
    // brings pins, so a refresh also replaces a view the user had panned to.
    Binding::instance().addPostFrameCallback([weak, this] {
      auto self = weak.lock();
      if (self && self->mounted()) fitMap();
    });
  }

  // Shows all valid pins at once, or centres on one spot when there is nothing to span. For pins
  // at (45.5, -73.6), (45.6, -73.5) and (45.4, -73.8) the spans are 0.2 and 0.3 degrees, so the
  // box is fitted. Two pins at the same place have spans of 0 and get the plain move at zoom 13.
  void fitMap() {
    try {
      std::vector<LatLng> points;
      for (const auto& pin : pins_)
        if (SafeNumbers::isValidLatLng(pin.latitude, pin.longitude))
          points.push_back({pin.latitude, pin.longitude});
      // Reached when every pin has unusable coordinates; the camera then keeps its place.
      if (points.empty()) return;
      if (points.size() > 1) {
        // The bounds come as an optional; it can be dereferenced here because there are at least
        // two points.
        const auto box = *LatLngBounds::around(points);
        const double latSpan = std::abs(box.north - box.south);
        const double lngSpan = std::abs(box.east - box.west);
        // One span of 0.00001 degrees, about a metre of latitude, is enough, so pins in a straight
        // north-south or east-west line are still fitted. Below that in both directions the box is
        // practically a point and gives no useful zoom.
        if (std::isfinite(latSpan) && std::isfinite(lngSpan) &&
            (latSpan >= 0.00001 || lngSpan >= 0.00001)) {
          // The padding keeps pins 64 away from the map's edges. The upper zoom limit matters for
          // pins a few metres apart, whose tiny box would otherwise be magnified as far as the map
          // allows.
          map_->fitBounds(box, {.padding = EdgeInsets::all(64), .minZoom = 0, .maxZoom = 16});
          return;
        }
      }
      // Serves a single point and several points on one spot. points[0] is the first pin with
      // valid coordinates, which need not be pins_[0].
      map_->move(points[0], 13);
    } catch (const std::exception&) {
      // A map that cannot be fitted stays where it is.
    }
  }

  // The range check covers a tap whose index was taken from an earlier, longer list: index 2 does
  // nothing once only two pins are left.
  void focus(std::size_t i) {
    if (i < pins_.size()) map_->move({pins_[i].latitude, pins_[i].longitude}, 14);
  }

  std::shared_ptr<MapController> map_;
  std::vector<TechLocationPin> pins_;
  // Starts true so that the first build shows the circle and not the empty message.
  bool loading_ = true;
  std::optional<std::string> error_;
};

// The switch shows the service's value, not what was tapped. A refused request therefore needs no
// undoing here: the service still reports off and the next build draws it so.
class LocationSharingTileState : public State<LocationSharingTile> {
 public:
  void initState() override {
    // Added before the stored preference is loaded, so a change announced during that load already
    // redraws the row.
    listener_ = service().addListener([this] { setState(); });
    base::unawaited(service().loadSharingPreference());
  }
  // The service is a single shared instance that outlives this row, and the listener holds a plain
  // pointer to the row's state, so it has to be removed here.
  void dispose() override { service().removeListener(listener_); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const bool on = service().sharingEnabled();
    return ListTile(
        {.key = ValueKey("location-sharing-tile"),
         .leading = on ? Icon(kLocationOn, {.color = kMarkerGreen})
                       : Icon(kLocationOff, {.color = theme.secondaryText()}),
         .title = Text("Share my location"),
         .subtitle = Text(on ? "Your location is visible to team admins while you're in the field."
                             : "Enable to let dispatchers see where you are.",
                          {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
         .trailing = busy_ ? SizedBox({.width = 24,
                                       .height = 24,
                                       .child = CircularProgressIndicator({.strokeWidth = 2})})
                           : Switch({.key = ValueKey("location-sharing-switch"),
                                     .value = on,
                                     .onChanged = [this](bool v) { (void)toggle(v); },
                                     .activeColor = kMarkerGreen})});
  }

 private:
  static LocationTrackingService& service() { return LocationTrackingService::instance(); }

  // Asks the service to change and shows a circle meanwhile. The circle replaces the switch, so a
  // second tap cannot start another request before the first has ended.
  Task<> toggle(bool on) {
    setState([&] { busy_ = true; });
    if (on) {
      // False means sharing did not start; the only thing left to do is tell the user why, in a
      // snack bar.
      const bool shared = co_await service().enableSharing();
      if (!shared)
        (void)ScaffoldMessenger::of(context()).showSnackBar(
            SnackBar({.content = Text("Location permission is required. Check Settings."),
                      .duration = std::chrono::seconds(4)}));
    } else {
      co_await service().disableSharing();
    }
    // Brings the switch back after either branch, and the rebuild reads the value the service
    // ended up with.
    setState([&] { busy_ = false; });
  }

  base::Listenable::ListenerId listener_ = 0;
  bool busy_ = false;
};

}  // namespace

std::shared_ptr<StateBase> TeamLocationScreen::createState() const {
  return std::make_shared<TeamLocationState>();
}

std::shared_ptr<StateBase> LocationSharingTile::createState() const {
  return std::make_shared<LocationSharingTileState>();
}

}  // namespace app
