/*
 * Builds a page of drop-down, pop-up menu and suggestion widgets whose choices come back to one
 * state object. The app bar menu, the city field and the context menu each report a string through
 * said, which stores it and rebuilds, so the last line of the page shows the latest choice. The
 * drop-down keeps its own field instead and leaves that line as it was. The widget types stay
 * private here, and MenusPage is the way in.
 */
#include "engine/gallery/menus_page.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/core/theme.h"
#include "engine/widgets/autocomplete.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace gallery {

namespace {

using namespace ui;

enum class Priority { low, normal, urgent };

// Suggestions appear in this order, since the matches are gathered by a plain walk over the array.
const char* const kCities[] = {"Bath",   "Barcelona", "Basel", "Bergen", "Berlin",
                               "Bilbao", "Bologna",   "Cork",  "Dublin", "Lisbon"};

class MenusPageWidget : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class MenusPageState : public State<MenusPageWidget> {
 public:
  Widget build(BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    auto section = [&](const char* title, Widget body) {
      return Column({.crossAxisAlignment = CrossAxisAlignment::start,
                     .spacing = 8,
                     .children = {Text(title, {.style = theme.textTheme.titleMedium}), body}});
    };
    return Scaffold({
        .appBar = AppBar({.title = Text("Menus and suggestions"),
                          .actions = {PopupMenuButton(
                              {.itemBuilder =
                                   [](BuildContext&) {
                                     // The first string of each item is the value handed to
                                     // onSelected, so choosing Export shows Last: export.
                                     return std::vector<PopupMenuItem>{{"refresh", Text("Refresh")},
                                                                       {"export", Text("Export")}};
                                   },
                               .onSelected = [this](const std::string& v) { said(v); },
                               .tooltip = "More"})}}),
        .body = Padding({
            .padding = EdgeInsets::all(24),
            .child = Column({
                .crossAxisAlignment = CrossAxisAlignment::start,
                .spacing = 24,
                .children = {
                    section("City (type to see suggestions)",
                            SizedBox({.width = 360,
                                      .child = Autocomplete<std::string>({
                                          .optionsBuilder =
                                              [](const std::string& text) {
                                                std::vector<std::string> out;
                                                // An empty text is a prefix of every city, so
                                                // without this return the whole list would be
                                                // offered before anything is typed.
                                                if (text.empty()) return out;
                                                // rfind with position 0 can match only at the start,
                                                // which makes it a prefix test. Case counts: Ba
                                                // finds Bath, Barcelona and Basel, while ba finds
                                                // nothing.
                                                for (const char* c : kCities)
                                                  if (std::string(c).rfind(text, 0) == 0) out.push_back(c);
                                                return out;
                                              },
                                          .onSelected = [this](const std::string& c) { said("city " + c); },
                                          .decoration = {.labelText = "City"},
                                      })})),
                    Row({.spacing = 24,
                         .children = {
                             section("Priority",
                                     DropdownButton<Priority>({
                                         .value = priority_,
                                         .items = {{Priority::low, Text("Low")},
                                                   {Priority::normal, Text("Normal")},
                                                   {.value = Priority::urgent,
                                                    .child = Text("Urgent"),
                                                    .enabled = false}},
                                         .onChanged = [this](std::optional<Priority> p) {
                                           // p can be empty, meaning no priority, so it is stored
                                           // as it is without reading a value. The new priority_
                                           // goes back in as the drop-down's value on the rebuild.
                                           setState([&] { priority_ = p; });
                                         },
                                         .hint = Text("Choose a priority"),
                                         .noValue = Text("No priority"),
                                     })),
                             section("Right-click or long-press",
                                     ContextMenuRegion<Priority>({
                                         .itemBuilder =
                                             [](BuildContext&) {
                                               // Urgent can be chosen here though the drop-down has
                                               // it disabled. Neither choice touches priority_; the
                                               // menu just reports what was picked.
                                               return std::vector<MenuItem<Priority>>{
                                                   {Priority::low, Text("Mark low")},
                                                   {Priority::urgent, Text("Mark urgent")}};
                                             },
                                         .onSelected =
                                             [this](const Priority& p) {
                                               // Any value but urgent reads as marked low, which
                                               // holds while the menu offers just these two. A
                                               // normal item added above would need its own text
                                               // here.
                                               said(p == Priority::urgent ? "marked urgent" : "marked low");
                                             },
                                         .child = Container({
                                             .alignment = Alignments::center,
                                             .decoration = BoxDecoration{
                                                 .color = theme.colorScheme.primary.withOpacity(0.08),
                                                 .borderRadius = BorderRadius::circular(8)},
                                             .width = 240,
                                             .height = 96,
                                             .child = Text("Context menu area"),
                                         }),
                                     })),
                         }}),
                    Text("Last: " + last_),
                },
            }),
        }),
    });
  }

 private:
  // The text is assigned inside setState so that a rebuild follows; set directly, last_ would
  // change with the old line still on screen.
  void said(const std::string& what) {
    setState([&] { last_ = what; });
  }
  // Optional because the drop-down has a choice for no priority, which is held as an empty value.
  std::optional<Priority> priority_ = Priority::normal;
  std::string last_ = "nothing yet";
};

std::shared_ptr<StateBase> MenusPageWidget::createState() const {
  return std::make_shared<MenusPageState>();
}

}  // namespace

Widget MenusPage() { return make<MenusPageWidget>(); }

}  // namespace gallery
