/*
 * Opens directions to an address in a navigation app, either the saved default or one picked from
 * a bottom sheet. A press on the button runs openOrPick, which reads the default through
 * MapNavPreferenceService and falls back to showPicker; both paths end in
 * JobGeocodingService::openDirections, whose message, if there is one, goes to a snack bar. The
 * saved preference is the shared state: the stars in the sheet write it and the next press reads
 * it. Because the screen can go away during a wait, its context is fetched again through
 * askingState and shownState afterwards.
 */
#include "app/services/clients/map_directions_launcher.h"

#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/services/maps/job_geocoding_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/asking_state.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

void snack(ui::BuildContext& context, const std::string& text) {
  base::unawaited(
      ui::ScaffoldMessenger::of(context).showSnackBar(ui::SnackBar({.content = ui::Text(text)})));
}

// What the picker draws for each app.
ui::IconData iconOf(MapNavApp app) {
  // Indexed by the enum's number, so the order here follows the enum, not kPickerOrder; an app
  // added to the enum needs an entry, or the index runs past the end.
  static const ui::IconData icons[] = {ui::IconData{0xe324},   ui::IconData{0xe55b},
                                       ui::FontAwesome::apple, ui::IconData{0xe55d},
                                       ui::IconData{0xe80b},   ui::IconData{0xe564}};
  return icons[static_cast<int>(MapNavApp::Value(app))];
}

const ui::IconData kDirectionsIcon{0xe52e}, kStar{0xe838}, kStarBorder{0xe83a};

// Apple Maps comes last in the picker.
constexpr MapNavApp kPickerOrder[] = {MapNavApp::systemDefault, MapNavApp::googleMaps,
                                      MapNavApp::waze,          MapNavApp::openStreetMap,
                                      MapNavApp::organicMaps,   MapNavApp::appleMaps};

}  // namespace

MapNavPreferenceService& MapNavPreferenceService::instance() {
  static MapNavPreferenceService service;
  return service;
}

// Asks the preferences at each call and caches nothing, so a star pressed in the sheet counts at
// the next press of the button. None is given when no id was saved.
base::Future<std::optional<MapNavApp>> MapNavPreferenceService::getPreferred() {
  auto prefs = co_await prefs::Preferences::getInstance();
  const auto id = prefs->getString(kPreferredMapNavAppKey);
  if (!id) co_return std::nullopt;
  co_return MapNavApp::fromId(*id);
}

base::Future<void> MapNavPreferenceService::setPreferred(MapNavApp app) {
  auto prefs = co_await prefs::Preferences::getInstance();
  // Saves the id text, not the enum's number, so reordering the enum leaves saved choices intact.
  co_await prefs->setString(kPreferredMapNavAppKey, app.id());
}

base::Future<void> MapNavPreferenceService::clearPreferred() {
  auto prefs = co_await prefs::Preferences::getInstance();
  // Removes the key outright, since getPreferred takes a missing key as no default.
  co_await prefs->remove(kPreferredMapNavAppKey);
}

base::Future<void> MapDirectionsLauncher::openOrPick(std::string address, ui::BuildContext& context,
                                                     std::optional<std::string> label,
                                                     MapDirectionsOptions options) {
  const auto asking = ui::askingState(context);
  if (!options.alwaysPick) {
    const auto app = co_await MapNavPreferenceService::instance().getPreferred();
    if (app) {
      const auto message = co_await JobGeocodingService::instance().openDirections(
          address, *app, label, options.latitude, options.longitude);
      if (auto state = ui::shownState(asking); message && state) snack(state->context(), *message);
      // A saved default settles the matter: the picker does not follow, even when opening gave a
      // message.
      co_return;
    }
  }
  auto state = ui::shownState(asking);
  if (!state) co_return;
  // Started while `state` still holds the screen, then awaited separately; a single co_await here
  // would keep `state` until the sheet closed.
  auto picker = showPicker(std::move(address), state->context(), std::move(label), options.latitude,
                           options.longitude);
  state.reset();  // the screen may close while the sheet is open
  co_await picker;
}

namespace {

// The address is for display only; the sheet's result is the app popped by a row, or none when it
// is dismissed.
class MapAppPickerSheet : public ui::StatefulWidget {
 public:
  explicit MapAppPickerSheet(std::string address) : address(std::move(address)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  std::string address;
};

// Tapping a row closes the sheet with that app but saves nothing; pressing a star saves or clears
// the default and leaves the sheet open. The two are independent, so a user can star one app and
// open another.
class MapAppPickerSheetState : public ui::State<MapAppPickerSheet> {
 public:
  // The load is not waited for: the rows can be drawn first with no star filled, and setState
  // redraws them when the default arrives.
  void initState() override { _load(); }

  ui::Widget build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children = {Text("Open directions in…", {.style = theme.titleMedium()})};
    if (!widget().address.empty())
      children.push_back(
          Text(widget().address,
               {.style = theme.bodySmall(), .maxLines = 2, .overflow = TextOverflow::ellipsis}));
    children.push_back(Text("Free app links only — no Maps API charges.",
                            {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    if (status_)
      children.push_back(Text(*status_, {.key = ValueKey("map-app-picker-status"),
                                         .style = theme.bodyMedium().merge(
                                             {.color = theme.primary(), .fontWeight = 600})}));
    std::vector<Widget> rows;
    for (MapNavApp app : kPickerOrder) {
      // current_ is empty before the load ends and when there is no default; no row compares equal
      // then, and each star is an outline.
      const bool isDefault = current_ == app;
      const std::string id = app.id();
      rows.push_back(ListTile(
          {.key = ValueKey("map-app-" + id),
           .leading = Icon(iconOf(app)),
           .title = Text(app.label()),
           .subtitle = Text(app.subtitle()),
           .trailing = IconButton(
               {.key = ValueKey("map-app-star-" + id),
                .onPressed =
                    [this, app, isDefault] {
                      // isDefault is the value from this build; setState rebuilds the rows after a
                      // change, so the next press on the same star does the opposite.
                      if (isDefault)
                        _clearDefault();
                      else
                        _setDefault(app);
                    },
                .tooltip = isDefault ? "Clear default" : "Set as default",
                .child = isDefault ? Icon(kStar, {.color = theme.primary()}) : Icon(kStarBorder)}),
           .onTap = [this, app] { Navigator::pop(this->context(), app); }}));
    }
    // The sheet takes at most three quarters of the screen height, 570 on a screen 760 high, and
    // scrolls past that.
    return ConstrainedBox(
        {.key = ValueKey("map-app-picker"),
         .constraints = {.maxHeight = MediaQuery::sizeOf(context).height * 0.75},
         .child = SingleChildScrollView(
             {.padding = EdgeInsets::fromLTRB(0, 0, 0, 16),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = {
                       Padding({.padding = EdgeInsets::fromLTRB(20, 8, 20, 8),
                                .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 4,
                                                 .children = std::move(children)})}),
                       Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min,
                               .children = std::move(rows)})}})})});
  }

 private:
  ui::Task<> _load() {
    auto app = co_await MapNavPreferenceService::instance().getPreferred();
    setState([&] { current_ = app; });
  }
  // The star and the status change only after the write is done, so a failed write leaves the
  // sheet as it was.
  ui::Task<> _setDefault(MapNavApp app) {
    co_await MapNavPreferenceService::instance().setPreferred(app);
    setState([&] {
      current_ = app;
      status_ = std::string(app.label()) + " is now your default.";
    });
  }
  ui::Task<> _clearDefault() {
    co_await MapNavPreferenceService::instance().clearPreferred();
    setState([&] {
      current_.reset();
      status_ = "Default cleared — you will be asked each time.";
    });
  }

  std::optional<MapNavApp> current_;
  // Stays until another star press replaces it.
  std::optional<std::string> status_;
};

std::shared_ptr<ui::StateBase> MapAppPickerSheet::createState() const {
  return std::make_shared<MapAppPickerSheetState>();
}

}  // namespace

base::Future<void> MapDirectionsLauncher::showPicker(std::string address, ui::BuildContext& context,
                                                     std::optional<std::string> label,
                                                     std::optional<double> latitude,
                                                     std::optional<double> longitude) {
  const auto asking = ui::askingState(context);
  // The sheet shows the trimmed address, while openDirections below gets it as the caller passed
  // it.
  const auto chosen = co_await ui::showModalBottomSheet<MapNavApp>(
      context, {.builder = [address = trimmedText(address)](
                               ui::BuildContext&) { return ui::make<MapAppPickerSheet>(address); },
                .isScrollControlled = true,
                .backgroundColor = WexloomTheme::of(context).secondaryBackground(),
                .showDragHandle = true});
  if (!chosen) co_return;
  const auto message = co_await JobGeocodingService::instance().openDirections(
      address, *chosen, label, latitude, longitude);
  if (auto state = ui::shownState(asking); message && state) snack(state->context(), *message);
}

namespace {

// Handles one request at a time: busy_ is set from the press until openOrPick ends, which includes
// the time the sheet is open, and meanwhile the handlers are empty and a spinner replaces the
// icon.
class MapDirectionsButtonState : public ui::State<MapDirectionsButton> {
 public:
  ui::Widget build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = widget().props;
    if (trimmedText(p.address.value_or("")).empty()) return SizedBoxShrink();
    return IconButton(
        {.key = ValueKey("map-directions-button"),
         .onPressed = busy_ ? std::function<void()>() : [this] { _open(false); },
         .onLongPress = busy_ ? std::function<void()>() : [this] { _open(true); },
         .tooltip = AppLocalizations::of(context).directions(),
         .child = busy_ ? SizedBox({.width = 20,
                                    .height = 20,
                                    .child = CircularProgressIndicator({.strokeWidth = 2})})
                        : Icon(kDirectionsIcon)});
  }

 private:
  ui::Task<> _open(bool alwaysPick) {
    const auto p = widget().props;  // kept across the wait
    // Checked again because a press can come in before the rebuild that empties the handlers. Past
    // this line p.address holds a value, which the dereference below relies on.
    if (busy_ || trimmedText(p.address.value_or("")).empty()) co_return;
    setState([&] { busy_ = true; });
    // A Task ends with its state, so what follows a wait runs only while the button is shown.
    try {
      co_await MapDirectionsLauncher::openOrPick(
          *p.address, context(), p.label,
          {.alwaysPick = alwaysPick, .latitude = p.latitude, .longitude = p.longitude});
    } catch (...) {
      // Cleared here too, or a failure would leave the button spinning and deaf to presses; the
      // error then goes on.
      setState([&] { busy_ = false; });
      throw;
    }
    setState([&] { busy_ = false; });
  }

  bool busy_ = false;
};

}  // namespace

std::shared_ptr<ui::StateBase> MapDirectionsButton::createState() const {
  return std::make_shared<MapDirectionsButtonState>();
}

}  // namespace app
