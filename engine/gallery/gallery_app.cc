// The gallery: an app library that shows the engine's first widget set on the GTK renderer, for
// the runner until the real app exists. It prints one JSON line per event on standard output:
//   {"event":"started","pid":..,"arguments":[..]}
//   {"event":"first-frame","pid":..}
//   {"event":"pressed","pid":..,"count":..}      the "Press me" button ran its action
//   {"event":"text","pid":..,"text":..}          the name field's controller changed
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "engine/channels/app_entry.h"
#include "engine/gallery/gallery_pages.h"
#include "engine/core/controllers.h"
#include "engine/core/text_input.h"
#include "engine/core/theme.h"
#include "engine/gallery/menus_page.h"
#include "engine/gallery/overlay_pages.h"
#include "engine/render_gtk/run_app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;

// Takes the event by value, so adding the pid does not touch the caller's copy.
void report(base::Json event) {
  event["pid"] = static_cast<std::int64_t>(getpid());
  std::printf("%s\n", event.dump().c_str());
  // Standard output is usually fully buffered when it goes to a pipe. Without the flush, a program
  // reading the events would get them late, in batches.
  std::fflush(stdout);
}

// A small bar chart, drawn by the renderer's canvas.
class BarsPainter : public CustomPainter {
 public:
  explicit BarsPainter(Color colour) : colour_(colour) {}
  // Bars share the width equally and scale with the height. At 240 by 96 a slot is 48 wide, and
  // the first bar is 40 wide and 0.4 * 80 = 32 high, with its top at y = 64.
  void paint(Canvas& canvas, Size size) override {
    const double values[] = {0.4, 0.7, 0.55, 0.9, 0.3};
    double slot = size.width / std::size(values);
    for (std::size_t i = 0; i < std::size(values); ++i) {
      // Holding back 16 keeps that much space free above even a bar of value 1.
      double h = values[i] * (size.height - 16);
      // The canvas has y growing downwards, so a bar starts at height - h to stand on the bottom
      // edge. The 4 on each side leaves a gap of 8 between bars.
      canvas.drawRect({i * slot + 4, size.height - h, slot - 8, h}, {.color = colour_});
    }
    // A stroke is centred on its line, so a one-wide line half a unit above the edge just fills
    // the last row; on the edge itself, half of it would fall outside.
    canvas.drawLine({0, size.height - 0.5}, {size.width, size.height - 0.5},
                    {.color = Colors::grey, .strokeWidth = 1});
  }

 private:
  Color colour_;
};

class GalleryPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Holds what the controls show. Two paths also lead out of the program as events: typing in the
// name field, through the controller's listener, and pressing the large button, through pressed().
class GalleryPageState : public State<GalleryPage> {
 public:
  void initState() override {
    // The length must equal the number of tabs given to the TabBar in build(). The state passes
    // itself as vsync, the source of ticks for the controller's animations.
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 3, .vsync = this});
    name_ = TextEditingController::create();
    listener_ = name_->addListener([this] {
      // A controller's listeners can also run when something other than the text changes, such as
      // the cursor's position. Comparing with the last reported text keeps those from printing an
      // event.
      if (name_->text() == reported_) return;
      reported_ = name_->text();
      report({{"event", "text"}, {"text", reported_}});
    });
  }
  // The listener captures this. The controller is shared and might outlive the state, so the
  // listener has to go before the state does.
  void dispose() override { name_->removeListener(listener_); }

  Widget build(BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    // The whole page is rebuilt from the members on each setState; the controllers are created
    // once in initState, so the typed name and the chosen tab survive.
    return Scaffold({
        .appBar = AppBar({.title = Text("Gallery"),
                          .actions = pageLinks(),
                          .bottom = TabBar({.controller = tabs_,
                                            .tabs = {{.text = "Controls"},
                                                     {.text = "Text"},
                                                     {.text = "Cards"}}})}),
        // The page scrolls inside the window rather than making the window taller.
        .body = SingleChildScrollView({.child = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .children =
                {
                    // First and full width, so a test clicks it at a known place.
                    FilledButton({.onPressed = [this] { pressed(); },
                                  .style = {.fixedSize = Size{1e9, 120}},
                                  .child = Text("Press me")}),
                    Padding({.padding = EdgeInsets::all(16),
                             .child = Column({
                                 .crossAxisAlignment = CrossAxisAlignment::start,
                                 .spacing = 12,
                                 .children =
                                     {
                                         Text("Themed text",
                                              {.style = theme.textTheme.headlineSmall}),
                                         Text("Pressed " + std::to_string(count_) + " times"),
                                         TextField({.controller = name_,
                                                    .decoration = {.labelText = "Name"},
                                                    .autofocus = true}),
                                         Row({.spacing = 12,
                                              .children =
                                                  {
                                                      ElevatedButton({.onPressed = [] {},
                                                                      .child = Text("Elevated")}),
                                                      OutlinedButton({.onPressed = [] {},
                                                                      .child = Text("Outlined")}),
                                                      TextButton({.child = Text("Disabled")}),
                                                      Checkbox({.value = checked_,
                                                                .onChanged =
                                                                    [this](std::optional<bool> v) {
                                                                      // The checkbox and the switch below share checked_,
                                                                      // so changing either one moves both.
                                                                      setState([&] {
                                                                        checked_ = v.value_or(false);
                                                                      });
                                                                    }}),
                                                      Switch({.value = checked_,
                                                              .onChanged =
                                                                  [this](bool v) {
                                                                    setState(
                                                                        [&] { checked_ = v; });
                                                                  }}),
                                                  }}),
                                         CustomPaint({.painter = std::make_shared<BarsPainter>(
                                                          theme.colorScheme.primary),
                                                      .size = {240, 96}}),
                                         DropdownButton({.value = colour_,
                                                         .items = {{.value = "Red", .child = Text("Red")},
                                                                   {.value = "Green", .child = Text("Green")}},
                                                         .onChanged =
                                                             [this](std::optional<std::string> v) {
                                                               // Stores the choice as it comes, including no choice
                                                               // at all, which the optional member can hold.
                                                               setState([&] { colour_ = v; });
                                                             }}),
                                         ListTile({.leading = Icon(Icons::search),
                                                   .title = Text("A list tile"),
                                                   .subtitle = Text("with a subtitle"),
                                                   .trailing = Icon(Icons::chevron_right)}),
                                         Row({.spacing = 12,
                                              .children = {Icon(Icons::add), Icon(Icons::edit),
                                                           Icon(Icons::delete_),
                                                           Icon(Icons::calendar_today),
                                                           Icon(Icons::terminal),
                                                           Icon(FontAwesome::google),
                                                           Icon(FontAwesome::apple)}}),
                                         Card({.child = Padding(
                                                   {.padding = EdgeInsets::all(16),
                                                    .child = Text("A card with a shadow")})}),
                                         // Chips that wrap into runs, and a badge placed on a
                                         // corner of a stack.
                                         ConstrainedBox({.constraints = {.maxWidth = 420},
                                                         .child = Wrap({.spacing = 8,
                                                                        .runSpacing = 8,
                                                                        .children = chips()})}),
                                         Stack({.children = {
                                                    Card({.child = Padding(
                                                              {.padding = EdgeInsets::all(16),
                                                               .child = Text("A card with a badge")})}),
                                                    Positioned({.top = 0,
                                                                .right = 0,
                                                                .child = Container(
                                                                    {.padding = EdgeInsets::symmetric(6, 2),
                                                                     .decoration = BoxDecoration{
                                                                         .color = theme.colorScheme.error,
                                                                         .borderRadius = BorderRadius::circular(8)},
                                                                     .child = Text("3", {.style = TextStyle{
                                                                                            .color = theme.colorScheme.onError}})})}),
                                                }}),
                                     },
                             })}),
                },
        })}),
    });
  }

 private:
  // Makes one button for each registered page, so a page that registers itself appears in the app
  // bar with no change here.
  std::vector<Widget> pageLinks() {
    std::vector<Widget> links;
    for (const auto& page : gallery::pages())
      links.push_back(TextButton({.onPressed =
                                      [this, build = page.build] {
                                        // The build function is copied into the button's callback
                                        // and again into the route, so neither depends on the loop
                                        // variable. The push finishes only when the page closes,
                                        // and nothing here needs its result.
                                        base::unawaited(Navigator::push<bool>(
                                            context(), PageRoute([build](BuildContext&) { return build(); })));
                                      },
                                  .child = Text(page.title)}));
    return links;
  }
  // Static because the chips depend on no state. Their number and differing widths make the Wrap
  // break them into several runs.
  static std::vector<Widget> chips() {
    std::vector<Widget> out;
    for (const char* name : {"Plumbing", "Electrical", "Carpentry", "Painting", "Roofing",
                             "Landscaping", "Tiling", "Glazing"})
      out.push_back(Chip({.label = Text(name)}));
    return out;
  }
  // The count goes up before the event is built, so the first press reports 1. The dialog comes
  // last and is not awaited: the event goes out while the dialog is still to be answered.
  void pressed() {
    setState([&] { ++count_; });
    report({{"event", "pressed"}, {"count", count_}});
    base::unawaited(showDialog<bool>(
        context(), {.builder = [](BuildContext& c) {
          // The button pops with the dialog's own context c, so it closes the dialog. The true is
          // the dialog's result, which pressed() does not read.
          return AlertDialog(
              {.title = Text("Dialog"),
               .content = Text("The button ran its action."),
               .actions = {TextButton(
                   {.onPressed = [&c] { Navigator::pop(c, true); }, .child = Text("OK")})}});
        }}));
  }

  std::shared_ptr<TabController> tabs_;
  std::shared_ptr<TextEditingController> name_;
  // Kept only so that dispose() can remove the listener; initState sets the real value.
  base::Listenable::ListenerId listener_ = 0;
  // Starts out empty like the controller, so nothing is reported until the name first changes.
  std::string reported_;
  int count_ = 0;
  bool checked_ = true;
  std::optional<std::string> colour_ = "Red";
};

std::shared_ptr<StateBase> GalleryPage::createState() const {
  return std::make_shared<GalleryPageState>();
}

// Pages named on the command line: "<page>[:<what to open>]", and "dark" for the dark theme.
struct NamedPage {
  // The part of the argument before the colon, compared exactly and with case.
  const char* name;
  // A plain function pointer, so an entry can be a function or a lambda without captures.
  ui::Widget (*build)(const std::string& open);
};
// These pages can be told what to open at once. MenusPage takes no such argument, so its entry
// wraps it in a lambda that drops the text.
const NamedPage kPages[] = {
    {"motion", gallery::motionPage},
    {"pickers", gallery::pickersPage},
    {"sheets", gallery::sheetsPage},
    {"menus", [](const std::string&) { return gallery::MenusPage(); }},
};

// Picks the first screen. The first argument that names a page in kPages wins, then the
// environment variable, then the main gallery page. Arguments that match nothing, such as "dark",
// are passed over.
ui::Widget homeFor(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    // Without a colon, find gives npos and substr returns the whole argument. "sheets:a:b" splits
    // at the first colon into "sheets" and "a:b".
    std::string name = a.substr(0, a.find(':'));
    // The argument is longer than the name only if there was a colon, and the + 1 skips it.
    // "menus:" is still in range: substr(6) on six characters gives an empty string.
    std::string open = a.size() > name.size() ? a.substr(name.size() + 1) : "";
    for (const NamedPage& p : kPages)
      if (name == p.name) return p.build(open);
  }
  // This matches the titles of registered pages, such as "Data table", not the short names in
  // kPages. An unknown title falls through to the main page.
  if (const char* wanted = std::getenv("OSKENDEL_GALLERY_PAGE"))
    for (const auto& page : gallery::pages())
      if (page.title == wanted) return page.build();
  return ui::make<GalleryPage>();
}

// A "dark" argument in any position wins over the environment. With neither given, the theme
// follows the system.
ui::ThemeMode themeModeFor(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments)
    if (a == "dark") return ui::ThemeMode::dark;
  // Once the variable is set, the system's setting no longer counts: "dark" gives dark and any
  // other value gives light.
  if (const char* theme = std::getenv("OSKENDEL_GALLERY_THEME"))
    return std::string(theme) == "dark" ? ui::ThemeMode::dark : ui::ThemeMode::light;
  return ui::ThemeMode::system;
}

}  // namespace

// The entry point the runner calls. It reads launch without a check, so the pointer must be valid.
UI_APP_ENTRY(const ui::AppLaunch* launch) {
  // The callback is handed over before runApp, so it is in place by the time the app draws.
  ui::attachToEngine(*launch, [] { report({{"event", "first-frame"}}); });
  // Sent before the home page is chosen and built, so a reader learns the pid and arguments even
  // if showing the app then fails.
  report({{"event", "started"}, {"arguments", launch->arguments}});
  // The failure message goes to standard error, which keeps standard output to JSON lines alone.
  if (!ui::runApp(*launch, ui::App({.themeMode = themeModeFor(launch->arguments),
                                    .home = homeFor(launch->arguments)})))
    std::fprintf(stderr, "Gallery: no engine view to show the app in\n");
}
