// The gallery's page of buttons and small pieces: floating buttons in each place, the button
// family, avatars and badges.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/theme.h"
#include "engine/gallery/gallery_pages.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/badge.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace {

using namespace ui;

// Holds no settings of its own; what the user changes on the page lives in the state below, which
// survives rebuilds.
class ButtonsPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Keeps the two choices a user can make here, the floating button's place and the selected tab.
// Callbacks change them inside setState, and the next build reads them back into the chips, the
// bar and the scaffold.
class ButtonsPageState : public State<ButtonsPage> {
 public:
  // Builds the whole page from the two fields. Sample buttons get an empty onPressed because a
  // button without a handler is the disabled sample, as the labels "Tonal, disabled" and "Add,
  // disabled" show. Removing an empty lambda would therefore change what the page demonstrates.
  Widget build(BuildContext& c) override {
    const TextTheme& text = Theme::of(c).textTheme;
    // Captures the text theme by reference, which is fine because it is called only while this
    // build runs and is not stored in a widget.
    auto heading = [&](const char* title) { return Text(title, {.style = text.titleMedium}); };
    // The avatars step through the cases: a local picture, initials alone, own colours, a smaller
    // radius, a network picture whose reserved host name cannot resolve, and no data at all. The
    // badges do the same with a small count, a large one (1200), no label, a text label and a
    // hidden zero. The empty 80 pixel box at the end leaves scroll room below the badges, where
    // the floating button lies over the body.
    return Scaffold({
        .appBar = AppBar({.title = Text("Buttons and small pieces"),
                          .actions = {IconButton({.onPressed = [] {},
                                                  .tooltip = "Refresh",
                                                  .child = Icon(Icons::refresh)})}}),
        .body = SingleChildScrollView({.child = Padding({
            .padding = EdgeInsets::all(16),
            .child = Column({
                .crossAxisAlignment = CrossAxisAlignment::start,
                .spacing = 16,
                .children = {
                    heading("Floating button place"),
                    Wrap({.spacing = 8, .runSpacing = 8, .children = locationChips()}),
                    heading("Floating action buttons"),
                    Row({.spacing = 16,
                         .children = {FloatingActionButton({.onPressed = [] {},
                                                            .tooltip = "Add",
                                                            .child = Icon(Icons::add)}),
                                      FloatingActionButton({.onPressed = [] {},
                                                            .mini = true,
                                                            .child = Icon(Icons::edit)}),
                                      FloatingActionButton::extended({.onPressed = [] {},
                                                                      .icon = Icon(Icons::add),
                                                                      .label = Text("New job")}),
                                      FloatingActionButton({.child = Icon(Icons::delete_)})}}),
                    heading("Buttons"),
                    Wrap({.spacing = 8,
                          .runSpacing = 8,
                          .children = {FilledButton({.onPressed = [] {}, .child = Text("Filled")}),
                                       FilledButton::tonal({.onPressed = [] {}, .child = Text("Tonal")}),
                                       FilledButton::tonal({.child = Text("Tonal, disabled")}),
                                       OutlinedButton({.onPressed = [] {}, .child = Text("Outlined")}),
                                       TextButton({.onPressed = [] {}, .child = Text("Text")}),
                                       IconButton({.onPressed = [] {},
                                                   .tooltip = "Share",
                                                   .child = Icon(Icons::share)}),
                                       IconButton::filledTonal({.onPressed = [] {},
                                                                .tooltip = "Add",
                                                                .child = Icon(Icons::add)}),
                                       IconButton::filledTonal({.tooltip = "Add, disabled",
                                                                .child = Icon(Icons::add)})}}),
                    heading("Avatars"),
                    Row({.spacing = 12,
                         .children = {
                             CircleAvatar({.radius = 24,
                                           .backgroundImage =
                                               ImageSource{.path = "assets/branding/baltrune-logo-mark.png"},
                                           .initials = "BM"}),
                             CircleAvatar({.radius = 24, .initials = initialsOf("Ann de la Cruz")}),
                             CircleAvatar({.radius = 24,
                                           .backgroundColor = Colors::orange,
                                           .foregroundColor = Colors::white,
                                           .initials = initialsOf("Ángel Núñez")}),
                             CircleAvatar({.radius = 16, .initials = initialsOf("Lee")}),
                             CircleAvatar({.radius = 24,
                                           .backgroundImage = ImageSource{.kind = ImageSource::Kind::network,
                                                                          .path = "https://example.invalid/a.png"},
                                           .initials = initialsOf("Failed Picture")}),
                             CircleAvatar({.radius = 24}),
                         }}),
                    heading("Badges"),
                    Row({.spacing = 24,
                         .children = {
                             Badge::count({.count = 3, .child = Icon(Icons::notifications, {.size = 32})}),
                             Badge::count({.count = 1200, .child = Icon(Icons::mail, {.size = 32})}),
                             Badge({.child = Icon(Icons::chat_bubble_outline, {.size = 32})}),
                             Badge({.label = Text("New"), .child = Icon(Icons::inventory_2, {.size = 32})}),
                             Badge::count({.count = 0, .isLabelVisible = false,
                                           .child = Icon(Icons::notifications_none, {.size = 32})}),
                         }}),
                    SizedBox({.height = 80}),
                }})})}),
        .bottomNavigationBar = BottomNavigationBar(
            {.items = {{.icon = Icon(Icons::work), .label = "Jobs"},
                       {.icon = Icon(Icons::people), .label = "Clients"}},
             .currentIndex = tab_,
             .onTap = [this](int i) { setState([&] { tab_ = i; }); }}),
        .floatingActionButton = FloatingActionButton::extended(
            {.onPressed = [] {}, .icon = Icon(Icons::add), .label = Text("Add")}),
        .floatingActionButtonLocation = location_,
    });
  }

 private:
  // Makes one chip for each listed place and a disabled one at the end. It runs again on each
  // build, so the selected mark follows location_ without being stored in the chips.
  std::vector<Widget> locationChips() {
    using L = FloatingActionButtonLocation;
    // The order here is the order on screen. A new place needs just a new pair, since the loop
    // below derives its label, mark and callback.
    const std::vector<std::pair<const char*, L>> places = {{"End", L::endFloat},
                                                           {"Centre", L::centerFloat},
                                                           {"Start", L::startFloat},
                                                           {"End, docked", L::endDocked},
                                                           {"Centre, docked", L::centerDocked}};
    std::vector<Widget> chips;
    // The callback outlives this local vector, so it copies place into the closure; a reference
    // would dangle once the function returns. It ignores the bool it is given, so tapping the chip
    // that is already selected keeps it selected, and one place remains chosen.
    for (const auto& [name, place] : places)
      chips.push_back(Chip(
          {.label = Text(name),
           .selected = location_ == place,
           .onSelected = [this, place = place](bool) { setState([&] { location_ = place; }); }}));
    // Has a handler on purpose: it is the enabled flag that turns this chip off, not a missing
    // callback. It stands for no place, so it takes no part in the choice.
    chips.push_back(Chip({.label = Text("Disabled"), .onSelected = [](bool) {}, .enabled = false}));
    return chips;
  }

  // Must be one of the places offered by the chips, or the page would open with none of them
  // marked. This value marks "End".
  FloatingActionButtonLocation location_ = FloatingActionButtonLocation::endFloat;
  // Index into the two bar items: 0 is "Jobs", 1 is "Clients". Just the bar reads it, so switching
  // tabs leaves the body as it is.
  int tab_ = 0;
};

// Defined down here because the state class derives from State<ButtonsPage> and so has to come
// after the widget, while make_shared needs the complete state class.
std::shared_ptr<StateBase> ButtonsPage::createState() const {
  return std::make_shared<ButtonsPageState>();
}

// A namespace-scope object, so its constructor runs during static initialisation. It is given a
// function and not a finished page, so no widget is built that early.
const gallery::RegisterPage page("Buttons", [] { return make<ButtonsPage>(); });

}  // namespace
