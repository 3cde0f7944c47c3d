/*
 * Draws the customer's roadside help form and carries it from typing to a sent request. Controls
 * write their answers into the state's fields through setState, text stays in the controllers, and
 * draft() gathers both when the button is pressed. _submit() checks that draft, sends it, then
 * uploads the photos under the id the service returned, so no photo goes out before a request is
 * accepted. Sharing the position, taking a photo and sending are coroutines that can outlive the
 * form, so they check mounted() before they touch its state again.
 */
#include "app/portal/roadside_request_form.h"

#include <cmath>
#include <cstdio>

#include "app/roadside/roadside_rules.h"
#include "app/services/location/location_tracking_service.h"
#include "app/services/roadside/portal_roadside_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/yes_no_row.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/images/image_pick.h"

namespace app {

using namespace ui;

namespace {

const IconData kPlace{0xe0c8}, kGps{0xe1b3}, kCamera{0xe3b0};
const Color kErrorToast{0xffd32f2f};  // red, shade 700

// Used by _addPhoto() when the props carry no takePhoto. The end of the file name picks the type:
// "flat.png" goes out as image/png, other names as image/jpeg.
base::Future<std::optional<RoadsidePhoto>> desktopPhoto() {
  // No live camera on the desktop: the file chooser, at the quality a phone would send; a phone's
  // browser opens its camera.
  auto picked =
      co_await images::pickImage({.title = "Take a photo", .jpegQuality = 70, .camera = true});
  if (!picked) co_return std::nullopt;
  const bool png = picked->fileName.ends_with(".png");
  co_return RoadsidePhoto{.bytes = std::vector<std::uint8_t>(picked->bytes.begin(),
                                                             picked->bytes.end()),
                          .mimeType = png ? "image/png" : "image/jpeg"};
}

// One reading of the device's position, accuracy in meters, kept and replaced as a whole.
struct Shared {
  double lat, lng, accuracy;
};

class RoadsideRequestFormState : public State<RoadsideRequestForm> {
 public:
  // Fills in the known phone number once; later rebuilds don't overwrite what the customer types.
  void initState() override { phone_->setText(widget().props.phone.value_or("")); }
  void dispose() override {
    // After this the controllers are null, so code that resumes from a wait must not read a text
    // field without checking mounted().
    for (auto* f : {&place_, &year_, &make_, &model_, &color_, &plate_, &notes_, &phone_}) f->reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    TextStyle small = theme.bodySmall();
    small.color = theme.secondaryText();
    // A copy, because the finished list is moved into the Column below and props.above has to be
    // there for the next build.
    std::vector<Widget> out = widget().props.above;
    out.push_back(Text("Need help on the road?", {.style = theme.titleLarge()}));
    out.push_back(Text("Tell us where you are and what happened. Photos help us bring the right "
                       "parts the first time.",
                       {.style = small}));
    out.push_back(locationCard(theme));

    std::vector<Widget> chips;
    // The handler ignores the bool it is given, so tapping the selected chip leaves it selected
    // and there is always one type.
    for (const auto t : kRoadsideServiceTypes)
      chips.push_back(Chip({.key = ValueKey("roadside-form-type-" +
                                            std::string(roadsideServiceTypeWire(t))),
                            .label = Text(std::string(roadsideServiceTypeLabel(t))),
                            .selected = t == type_,
                            .onSelected = [this, t](bool) { setState([&] { type_ = t; }); }}));
    out.push_back(Text("What do you need?", {.style = theme.titleSmall()}));
    out.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));

    // Safe and waiting can stay unanswered, while the highway switch is a plain bool: untouched,
    // it goes out as false.
    out.push_back(card(theme, "Are you safe?",
                       {answer("roadside-form-safe", "I am somewhere safe", safe_),
                        OnOffRow({.id = "roadside-form-highway",
                                  .question = "I am on a highway or freeway",
                                  .value = highway_,
                                  .onChanged = [this](bool on) {
                                    setState([&] { highway_ = on; });
                                  }}),
                        answer("roadside-form-waiting", "People are waiting in the vehicle",
                               waiting_)}));
    // The card follows the chosen type, but its answers live in the state. Choosing another type
    // leaves spare_, lockKey_ and tire_ as they were, and coming back shows them again.
    if (roadsideServiceTypeIsWheelRelated(type_)) {
      std::vector<DropdownMenuItem<TirePosition>> wheels;
      for (const auto p : kTirePositions)
        wheels.push_back({.value = p, .child = Text(std::string(tirePositionLabel(p)))});
      out.push_back(card(
          theme, "About the wheel",
          {Text("These two answers decide what the technician loads on the truck.",
                {.style = small}),
           answer("roadside-form-spare", "I have a usable spare", spare_),
           answer("roadside-form-lock-key", "I have the wheel lock key", lockKey_),
           DropdownButton<TirePosition>(
               {.key = ValueKey("roadside-form-tire"),
                .value = tire_,
                .items = std::move(wheels),
                .onChanged = [this](std::optional<TirePosition> p) { setState([&] { tire_ = p; }); },
                .decoration = {.labelText = "Which wheel?"},
                .isExpanded = true})},
          ValueKey("roadside-form-wheel")));
    }
    const auto pair = [](Widget a, Widget b) {
      return Row({.spacing = 8,
                  .children = {Expanded({.child = std::move(a)}), Expanded({.child = std::move(b)})}});
    };
    out.push_back(card(
        theme, "Your vehicle",
        {pair(roadsideField(ValueKey("roadside-form-year"), year_, "Year", 1, TextInputType::number),
              roadsideField(ValueKey("roadside-form-color"), color_, "Color")),
         pair(roadsideField(ValueKey("roadside-form-make"), make_, "Make"),
              roadsideField(ValueKey("roadside-form-model"), model_, "Model")),
         roadsideField(ValueKey("roadside-form-plate"), plate_, "License plate")}));
    out.push_back(roadsideField(ValueKey("roadside-form-phone"), phone_, "Best callback number", 1,
                                TextInputType::phone));
    out.push_back(
        roadsideField(ValueKey("roadside-form-notes"), notes_, "Anything else we should know", 3));
    out.push_back(photosCard(theme, small));
    Widget sendIcon = sending_ ? spinner() : Widget(Icon(Icons::support_agent, {.size = 18}));
    // An empty onPressed turns the button off while a request is running. The Task from _submit()
    // is dropped, so its outcome reaches the customer through toasts and the button itself.
    out.push_back(SizedBox(
        {.width = kUnbounded,
         .child = FilledButton(
             {.key = ValueKey("roadside-form-submit"),
              .onPressed = sending_ ? std::function<void()>() : [this] { (void)_submit(); },
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 8,
                            .children = {std::move(sendIcon),
                                         Text(sending_ ? "Sending…" : "Request roadside help")}})})}));
    out.push_back(SizedBox({.height = 80}));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 12,
                   .children = std::move(out)});
  }

 private:
  static Widget spinner() {
    return SizedBox(
        {.width = 16, .height = 16, .child = CircularProgressIndicator({.strokeWidth = 2})});
  }

  // The title is put in front of the rows here, so callers pass the rows alone.
  static Widget card(const WexloomTheme& theme, const char* title, std::vector<Widget> rows,
                     Key key = {}) {
    rows.insert(rows.begin(), Text(title, {.style = theme.titleSmall()}));
    return Card({.key = std::move(key),
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .spacing = 8,
                                                    .children = std::move(rows)})})});
  }

  // The handler keeps a reference to the slot and runs long after this call, so the slot must be a
  // field of this state, never a local. An empty value stands for not answered.
  Widget answer(const char* id, const char* question, std::optional<bool>& slot) {
    return YesNoRow({.id = id,
                     .question = question,
                     .value = slot,
                     .onChanged = [this, &slot](std::optional<bool> v) {
                       setState([&] { slot = v; });
                     }});
  }

  // Built without card() because its title has an icon. The coordinates box, the button's text and
  // the place field's label depend on shared_, so a failed update brings back the wording that
  // asks for a description.
  Widget locationCard(const WexloomTheme& theme) {
    std::vector<Widget> rows;
    if (shared_) {
      // "-90.00000, -180.00000 · within " and " m" take 34 bytes, as the dot is two in UTF-8,
      // which leaves 61 for the meters. snprintf cuts a longer line instead of writing past the
      // end.
      char line[96];
      // Rounding first sends halves up: 2.5 m reads 3, where %.0f alone would print 2.
      std::snprintf(line, sizeof line, "%.5f, %.5f · within %.0f m", shared_->lat, shared_->lng,
                    std::round(shared_->accuracy));
      TextStyle bold = theme.bodyMedium();
      bold.fontWeight = 700;
      rows.push_back(Container(
          {.key = ValueKey("roadside-form-shared"),
           .padding = EdgeInsets::all(10),
           .decoration = BoxDecoration{.color = theme.primary().withOpacity(0.1),
                                       .borderRadius = BorderRadius::circular(8)},
           .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                            .mainAxisSize = MainAxisSize::min,
                            .children = {Text("Location shared", {.style = bold}),
                                         Text(line, {.style = theme.bodySmall()})}})}));
    }
    Widget icon = locating_ ? spinner() : Widget(Icon(kGps, {.size = 18}));
    // Off while locating_ is set; _shareLocation() relies on this to keep two lookups from
    // overlapping.
    rows.push_back(SizedBox(
        {.width = kUnbounded,
         .child = OutlinedButton(
             {.key = ValueKey("roadside-form-share"),
              .onPressed = locating_ ? std::function<void()>() : [this] { (void)_shareLocation(); },
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 8,
                            .children = {std::move(icon),
                                         Text(shared_ ? "Update my location"
                                                      : "Share my location")}})})}));
    rows.push_back(roadsideField(ValueKey("roadside-form-place"), place_,
                                 shared_ ? "Anything that helps us spot you (exit, landmark, lane)"
                                         : "Or describe where you are (road, direction, mile "
                                           "marker)",
                                 2));
    std::vector<Widget> titled = {
        Row({.spacing = 8,
             .children = {Icon(kPlace, {.size = 20, .color = theme.primary()}),
                          Text("Where are you?", {.style = theme.titleSmall()})}})};
    for (auto& r : rows) titled.push_back(std::move(r));
    return Card({.child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .spacing = 8,
                                                    .children = std::move(titled)})})});
  }

  Widget photosCard(const WexloomTheme& theme, const TextStyle& small) {
    std::vector<Widget> thumbs;
    for (std::size_t i = 0; i < photos_.size(); ++i) {
      // The preview gets its own shared copy of the bytes, so it doesn't depend on photos_, whose
      // elements move when one is erased or the vector grows.
      auto bytes = std::make_shared<const std::vector<std::uint8_t>>(photos_[i].bytes);
      thumbs.push_back(Padding(
          {.key = ValueKey("roadside-form-photo-" + std::to_string(i)),
           .padding = EdgeInsets::fromLTRB(0, 0, 8, 0),
           .child = SizedBox(
               {.width = 88,
                .height = 88,
                .child = Stack(
                    {.children = {
                         ClipRRect({.borderRadius = BorderRadius::circular(8),
                                    .child = ImageMemory(
                                        bytes, {.width = 88,
                                                .height = 88,
                                                .fit = BoxFit::cover,
                                                .errorBuilder = [box = theme.alternate()](
                                                                    BuildContext&) {
                                                  // Drawn when the bytes can't be decoded. It has the
                                                  // thumbnail's size, so the row keeps its shape. The
                                                  // color is captured by value, since theme is only a
                                                  // reference passed to this build.
                                                  return Container({.color = box,
                                                                    .width = 88,
                                                                    .height = 88});
                                                }})}),
                         Positioned({.top = 0,
                                     .right = 0,
                                     .child = IconButton(
                                         {.key = ValueKey("roadside-form-photo-remove-" +
                                                          std::to_string(i)),
                                          .onPressed =
                                              [this, i] {
                                                // i is the photo's place when this row was built.
                                                // Erasing moves the later photos down by one, and
                                                // the rebuild gives them keys and handlers with
                                                // their new places.
                                                setState([&] { photos_.erase(photos_.begin() + i); });
                                              },
                                          .tooltip = "Remove",
                                          .child = Container(
                                              {.decoration = BoxDecoration{
                                                   .color = Colors::black54,
                                                   .borderRadius = BorderRadius::circular(12)},
                                               .child = Icon(Icons::close,
                                                             {.size = 16,
                                                              .color = Colors::white})})})})}})})}));
    }
    std::vector<Widget> rows = {
        Text("A shot of the damage and a wider shot of where the vehicle is parked tell us more "
             "than any description.",
             {.style = small})};
    // The horizontal list needs a fixed height and gets that of a thumbnail. With no photos the
    // strip is left out, and with it the gap the card puts between rows.
    if (!thumbs.empty())
      rows.push_back(SizedBox(
          {.height = 88,
           .child = ListView({.scrollDirection = Axis::horizontal, .children = std::move(thumbs)})}));
    const bool room = photos_.size() < RoadsideRequestForm::kMaxPhotos;
    rows.push_back(SizedBox(
        {.width = kUnbounded,
         .child = OutlinedButton(
             {.key = ValueKey("roadside-form-take-photo"),
              .onPressed = room ? [this] { (void)_addPhoto(); } : std::function<void()>(),
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 8,
                            .children = {Icon(kCamera, {.size = 18}), Text("Take a photo")}})})}));
    return card(theme, "Photos", std::move(rows));
  }

  void toast(const std::string& text, bool error) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("roadside-form-toast"),
                  .content = Text(text),
                  .duration = std::chrono::seconds(5),
                  .backgroundColor = error ? std::optional<Color>(kErrorToast) : std::nullopt})));
  }

  Task<> _shareLocation() {
    setState([&] { locating_ = true; });
    const auto fix = co_await DevicePosition::current(widget().props.geolocation);
    if (!mounted()) co_return;
    // The old position goes first, so a failed update leaves none rather than one where the
    // customer may no longer be.
    setState([&] {
      locating_ = false;
      shared_.reset();
      if (fix) shared_ = Shared{fix->lat, fix->lng, fix->accuracyM.value_or(0)};
    });
    if (!fix)
      toast("We could not read your location. Allow location access, or describe where you are "
            "below.",
            true);
  }

  Task<> _addPhoto() {
    // Copied into the coroutine, so the function stays alive through the wait even if the widget
    // is rebuilt with other props.
    const auto take = widget().props.takePhoto ? widget().props.takePhoto : desktopPhoto;
    std::optional<RoadsidePhoto> photo;
    // Tells a failure from a cancel: both leave photo empty, but only a failure is shown to the
    // customer. With the flag, one mounted() check after the try covers both.
    bool refused = false;
    try {
      photo = co_await take();
    } catch (...) {
      // Too large, not a picture, or unreadable: the customer must know it was not added.
      refused = true;
    }
    if (!mounted()) co_return;
    if (refused) toast("We could not use that photo. Try another picture.", true);
    if (!photo) co_return;
    if (photo->mimeType.empty()) photo->mimeType = "image/jpeg";
    setState([&] {
      // Counted again because the button stays active during the wait. With 9 photos and two
      // pictures under way, the first back becomes the tenth and the second is left out.
      if (photos_.size() < RoadsideRequestForm::kMaxPhotos) photos_.push_back(std::move(*photo));
    });
  }

  // Copies the form as it stands, without trimming the text and including answers on a hidden
  // wheel card. A year that is no whole number, such as "20x5", ends up as no year in the stored
  // request.
  RoadsideRequestDraft draft() const {
    RoadsideRequestDraft d{.serviceType = type_,
                           .locationNote = place_->text(),
                           .vehicleYear = roadsideWholeNumber(year_->text()),
                           .vehicleMake = make_->text(),
                           .vehicleModel = model_->text(),
                           .vehicleColor = color_->text(),
                           .vehiclePlate = plate_->text(),
                           .isSafeLocation = safe_,
                           .onHighway = highway_,
                           .occupantsStaying = waiting_,
                           .spareAvailable = spare_,
                           .wheelLockKeyAvailable = lockKey_,
                           .tirePosition = tire_,
                           .contactPhone = phone_->text(),
                           .notes = notes_->text()};
    if (shared_) {
      d.latitude = shared_->lat;
      d.longitude = shared_->lng;
      d.locationAccuracyM = shared_->accuracy;
    }
    return d;
  }

  Task<> _submit() {
    // Stops a second tap that arrives before the rebuild has switched the button off.
    if (sending_) co_return;
    // Taken before the first wait, so edits made while the request is on its way don't change what
    // is sent.
    RoadsideRequestDraft request = draft();
    // Checked before sending_ is set, so a form that lacks something keeps its button and nothing
    // is sent.
    if (auto error = request.validationError()) {
      toast(*error, true);
      co_return;
    }
    setState([&] { sending_ = true; });
    const std::string token = widget().props.token;
    auto& portal = PortalRoadsideService::instance();
    const auto sent = co_await portal.request(token, std::move(request));
    if (!mounted()) co_return;
    // No id means the request was not accepted. Fields and photos stay as they are, so the
    // customer can press the button again without filling them in twice.
    if (!sent.id) {
      setState([&] { sending_ = false; });
      toast(sent.error.value_or("Could not send your request."), true);
      co_return;
    }
    int failed = 0;
    // The customer can still add or remove photos during the uploads, and changing photos_ while
    // looping over it would invalidate the iterators. The copy also lives on if the form is
    // closed.
    const std::vector<RoadsidePhoto> photos = photos_;
    // A result that tests true counts as a failure and does not stop the rest. With no mounted()
    // check inside, closing the form lets the remaining photos go out.
    for (const auto& photo : photos)
      if (co_await portal.uploadPhoto(token, photo.bytes, *sent.id, photo.mimeType)) ++failed;
    if (!mounted()) co_return;
    // The photos go, failed ones included, while text and answers stay for another request.
    setState([&] {
      sending_ = false;
      photos_.clear();
    });
    // Three photos with one failure give "Help is requested, but 1 photo(s) did not upload." The
    // request stands either way, so it is not shown as an error.
    toast(failed > 0 ? "Help is requested, but " + std::to_string(failed) +
                           " photo(s) did not upload."
                     : "Help is requested. We have your location.",
          false);
    // Runs after the uploads are over, even if some failed. No state is touched after this wait,
    // so the form may be gone when it ends.
    if (widget().props.onRequested) co_await widget().props.onRequested();
  }

  std::shared_ptr<TextEditingController> place_ = TextEditingController::create(),
                                         year_ = TextEditingController::create(),
                                         make_ = TextEditingController::create(),
                                         model_ = TextEditingController::create(),
                                         color_ = TextEditingController::create(),
                                         plate_ = TextEditingController::create(),
                                         notes_ = TextEditingController::create(),
                                         phone_ = TextEditingController::create();
  // A wheel-related type, so the wheel card is on screen from the start.
  RoadsideServiceType type_ = RoadsideServiceType::tireChange;
  std::optional<Shared> shared_;
  // Empty means not answered, which is different from no.
  std::optional<bool> safe_, waiting_, spare_, lockKey_;
  std::optional<TirePosition> tire_;
  bool highway_ = false, locating_ = false, sending_ = false;
  std::vector<RoadsidePhoto> photos_;
};

}  // namespace

// The base is initialized before the members, so p.key is read before p is moved from.
RoadsideRequestForm::RoadsideRequestForm(RoadsideRequestFormProps p)
    : StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<StateBase> RoadsideRequestForm::createState() const {
  return std::make_shared<RoadsideRequestFormState>();
}

}  // namespace app
