/*
 * Collects one phoned-in roadside call in a draggable form and stores it through RoadsideService.
 * Typed text lives in controllers, while answers and busy flags are members changed through
 * setState, which leads to rows() building the form again. A position found by the device is
 * written into the coordinates field as text, so _save() parses typed and located positions the
 * same way. A successful save pops the sheet with true, which showRoadsideIntakeSheet hands to its
 * caller; a refused or failed one leaves the form open with a snack bar.
 */
#include "app/roadside/roadside_intake_sheet.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/roadside/roadside_rules.h"
#include "app/services/location/location_tracking_service.h"
#include "app/services/roadside/roadside_call.h"
#include "app/services/roadside/roadside_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/yes_no_row.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

const IconData kMyLocation{0xe55c};

// Writes the same shape as the field's hint, for example "33.44812, -112.07403", because _save()
// reads this text back through parseRoadsideCoordinates. The fifth decimal of a latitude is about
// one metre on the ground.
std::string fiveDecimals(double lat, double lng) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5f, %.5f", lat, lng);
  return text;
}

// The result holds a value even for a blank field: the draft then gets an empty string, not
// nullopt, and the text is not trimmed here.
std::optional<std::string> given(const std::shared_ptr<TextEditingController>& field) {
  return field->text();
}

class RoadsideIntakeState : public State<RoadsideIntakeSheet> {
 public:
  Widget build(BuildContext&) override {
    // The sheet opens at 0.9 of the available height and can be dragged between 0.5 and 0.95. The
    // scroll controller it passes to the builder has to reach the form's scroll view, since that
    // links dragging the sheet with scrolling the form.
    return DraggableScrollableSheet(
        {.initialChildSize = 0.9,
         .minChildSize = 0.5,
         .maxChildSize = 0.95,
         .expand = false,
         .builder = [this](BuildContext& c, std::shared_ptr<ScrollController> scroll) {
           const auto& theme = WexloomTheme::of(c);
           return Container(
               {.decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                            .borderRadius = BorderRadius{16, 16, 0, 0}},
                .child = SingleChildScrollView(
                    {.key = ValueKey("roadside-intake"),
                     .controller = std::move(scroll),
                     .padding = EdgeInsets::fromLTRB(20, 20, 20, 24),
                     .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = 12,
                                      .children = rows(theme)})})});
         }});
  }

  // Drops this state's references to the controllers, so they are null from here on. Both
  // coroutines below can resume after this point, which is why they test mounted() before touching
  // a field.
  void dispose() override {
    for (auto* field : {&coordinates_, &place_, &vehicle_, &name_, &phone_, &notes_})
      field->reset();
    State::dispose();
  }

 private:
  // Runs on each build and reads the current members, so a handler only has to change a member
  // inside setState for the form to follow.
  std::vector<Widget> rows(const WexloomTheme& theme) {
    const RoadsideServiceType type = type_;
    std::vector<Widget> chips;
    // Each handler captures its own t by value because it runs long after the loop has ended. The
    // bool is ignored, so tapping the selected chip leaves it selected and one type is always
    // chosen.
    for (const auto t : kRoadsideServiceTypes)
      chips.push_back(Chip({.key = ValueKey("roadside-intake-type-" +
                                            std::string(roadsideServiceTypeWire(t))),
                            .label = Text(std::string(roadsideServiceTypeLabel(t))),
                            .selected = t == type,
                            .onSelected = [this, t](bool) { setState([&] { type_ = t; }); }}));
    // While a position is being fetched, the spinner replaces the icon and the button below gets
    // an empty handler, so a second request cannot start from it.
    Widget locate =
        locating_ ? Padding({.padding = EdgeInsets::all(12),
                             .child = SizedBox({.width = 18,
                                                .height = 18,
                                                .child = CircularProgressIndicator(
                                                    {.strokeWidth = 2})})})
                  : Widget(Icon(kMyLocation));
    std::vector<Widget> out = {
        Text("New roadside call", {.style = theme.titleLarge()}),
        Text("Where are they?", {.style = theme.titleSmall()}),
        roadsideField(ValueKey("roadside-intake-coordinates"), coordinates_,
                      "Coordinates they read off their phone", 1, TextInputType::text,
                      "33.44812, -112.07403",
                      IconButton({.key = ValueKey("roadside-intake-use-location"),
                                  .onPressed = locating_ ? std::function<void()>()
                                                         : [this] { (void)_useMyLocation(); },
                                  .tooltip = "Use my location",
                                  .child = std::move(locate)})),
        roadsideField(ValueKey("roadside-intake-place"), place_,
                      "Road, direction, mile marker, landmark", 4),
        Text("What happened?", {.style = theme.titleSmall()}),
        Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}),
        YesNoRow({.id = "roadside-intake-safe",
                  .question = "Somewhere safe",
                  .value = safe_,
                  .onChanged = [this](std::optional<bool> v) { setState([&] { safe_ = v; }); }}),
        OnOffRow({.id = "roadside-intake-highway",
                  .question = "On a highway",
                  .value = highway_,
                  .onChanged = [this](bool on) { setState([&] { highway_ = on; }); }}),
    };
    // The spare and lock key questions appear only for wheel-related types. Their answers are
    // members, so switching to another type and back shows them again as they were given.
    if (roadsideServiceTypeIsWheelRelated(type)) {
      out.push_back(YesNoRow(
          {.id = "roadside-intake-spare",
           .question = "Has a usable spare",
           .value = spare_,
           .onChanged = [this](std::optional<bool> v) { setState([&] { spare_ = v; }); }}));
      out.push_back(YesNoRow(
          {.id = "roadside-intake-lock-key",
           .question = "Has the wheel lock key",
           .value = lockKey_,
           .onChanged = [this](std::optional<bool> v) { setState([&] { lockKey_ = v; }); }}));
    }
    out.push_back(
        roadsideField(ValueKey("roadside-intake-vehicle"), vehicle_, "Vehicle (year make model)"));
    out.push_back(roadsideField(ValueKey("roadside-intake-name"), name_, "Caller name"));
    out.push_back(roadsideField(ValueKey("roadside-intake-phone"), phone_, "Callback number", 1,
                                TextInputType::phone));
    out.push_back(roadsideField(ValueKey("roadside-intake-notes"), notes_, "Notes", 6));
    // The button loses its handler and changes its label while saving_ is set; _save() checks the
    // same flag itself.
    out.push_back(SizedBox(
        {.width = kUnbounded,
         .child = FilledButton(
             {.key = ValueKey("roadside-intake-save"),
              .onPressed = saving_ ? std::function<void()>() : [this] { (void)_save(); },
              .child = Text(saving_ ? "Saving…" : "Add to the roadside board")})}));
    return out;
  }

  // Replaces whatever the coordinates field holds when a position arrives. Without one, the text
  // stays as typed and only the spinner ends.
  Task<> _useMyLocation() {
    setState([&] { locating_ = true; });
    const auto fix = co_await DevicePosition::current(widget().geolocation);
    // The sheet may have been closed during the wait, and neither setState nor the controllers may
    // be used after that.
    if (!mounted()) co_return;
    setState([&] {
      locating_ = false;
      if (fix) coordinates_->setText(fiveDecimals(fix->lat, fix->lng));
    });
  }

  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("roadside-intake-snack"),
                  .content = Text(text),
                  .duration = std::chrono::seconds(4)})));
  }

  // Validates, builds the draft, stores it, then closes the sheet or reports the failure. All
  // fields are read before the wait, so edits made while saving do not reach the stored call.
  Task<> _save() {
    // Covers a second tap delivered before the rebuild has taken the button's handler away.
    if (saving_) co_return;
    // Parsed position and typed text are kept apart to tell a blank field from an unreadable one.
    // Blank coordinates with "I-10 east, mile 150" as the place pass both checks, and the call is
    // saved without a position; blank coordinates and a blank place stop at the first check; "near
    // the exit" in the coordinates stops at the second, even with a place filled in.
    const auto position = parseRoadsideCoordinates(coordinates_->text());
    const bool typedCoordinates = !trimmedText(coordinates_->text()).empty();
    if (!position && !typedCoordinates && trimmedText(place_->text()).empty()) {
      snack("Enter coordinates or describe where they are.");
      co_return;
    }
    // A call saved without the position the dispatcher typed would send the truck nowhere.
    if (!position && typedCoordinates) {
      snack("Could not read those coordinates. Type them as 33.44812, -112.07403 or clear the "
            "field.");
      co_return;
    }
    setState([&] { saving_ = true; });
    const RoadsideVehicle vehicle = splitRoadsideVehicle(vehicle_->text());
    RoadsideCallDraft draft{.serviceType = type_,
                            .onHighway = highway_,
                            .isSafeLocation = safe_,
                            .spareAvailable = spare_,
                            .wheelLockKeyAvailable = lockKey_,
                            .locationNote = given(place_),
                            .vehicleYear = vehicle.year,
                            .vehicleMake = vehicle.make,
                            .vehicleModel = vehicle.model,
                            .contactName = given(name_),
                            .contactPhone = given(phone_),
                            .customerNotes = given(notes_)};
    // Latitude, longitude and source are set together, so a draft without a position does not name
    // a source for one.
    if (position) {
      draft.latitude = position->first;
      draft.longitude = position->second;
      draft.locationSource = RoadsideLocationSource::staff;
    }
    // Declared outside the try block because the outcome is handled after it; it stays empty when
    // create() throws.
    std::optional<RoadsideCall> stored;
    try {
      stored = co_await RoadsideService::instance().create(std::move(draft));
    } catch (...) {
      // The sheet keeps what was typed; the reason goes to the log, the user gets the sentence.
      base::debugConsole("RoadsideIntakeSheet.save: " +
                         base::describeError(std::current_exception()));
    }
    // If the sheet was dismissed during the save, it must not pop: the navigator could then close
    // whatever screen is on top.
    if (!mounted()) co_return;
    // Cleared before the outcome is examined, so that after a failure the button works again and
    // the dispatcher can retry with the same text.
    setState([&] { saving_ = false; });
    if (!stored) {
      snack("Could not save that call.");
      co_return;
    }
    Navigator::pop(context(), true);
  }

  std::shared_ptr<TextEditingController> coordinates_ = TextEditingController::create(),
                                         place_ = TextEditingController::create(),
                                         vehicle_ = TextEditingController::create(),
                                         name_ = TextEditingController::create(),
                                         phone_ = TextEditingController::create(),
                                         notes_ = TextEditingController::create();
  RoadsideServiceType type_ = RoadsideServiceType::tireChange;
  // Empty means not asked or not answered, which the draft keeps distinct from a no. The highway
  // switch has no such third state and starts as off.
  std::optional<bool> safe_, spare_, lockKey_;
  bool highway_ = false, saving_ = false, locating_ = false;
};

}  // namespace

// The geolocation pointer is only borrowed, so its object has to outlive the open sheet.
RoadsideIntakeSheet::RoadsideIntakeSheet(device::Geolocation* geolocation, Key key)
    : StatefulWidget(std::move(key)), geolocation(geolocation) {}

std::shared_ptr<StateBase> RoadsideIntakeSheet::createState() const {
  return std::make_shared<RoadsideIntakeState>();
}

base::Future<bool> showRoadsideIntakeSheet(BuildContext& context,
                                           device::Geolocation* geolocation) {
  // The pointer is captured by value because the builder may be called again while the sheet is
  // open. Scroll control lets the sheet grow to the tall sizes set in build().
  const auto saved = co_await showModalBottomSheet<bool>(
      context, {.builder = [geolocation](BuildContext&) {
                  return make<RoadsideIntakeSheet>(geolocation);
                },
                .isScrollControlled = true});
  // Dismissing the sheet by a swipe or a tap outside yields no value, which counts as not saved.
  co_return saved.value_or(false);
}

}  // namespace app
