// Lists and grids: reorder by handles, swipe rows away, a lazy grid, long-press drag and drop,
// and a list whose section headers stick.
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/gallery/gallery_pages.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dismissible.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/grid.h"
#include "engine/widgets/material.h"
#include "engine/widgets/reorderable.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sticky_headers.h"

namespace gallery {
namespace {

using namespace ui;

// Opaque, so the rows scrolling under a stuck header do not show through it.
Color mix(Color a, Color b, double t) {
  // Rounds to the nearest step by adding 0.5 before the cast cuts off the fraction. With t from 0
  // to 1 the result stays between x and y, so it needs no clamping; a t outside that range could
  // leave 0 to 255. From 100 to 200 at 0.18 gives 118.5, cut to 118.
  auto ch = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
  return Color::fromARGB(255, ch(a.red(), b.red()), ch(a.green(), b.green()),
                         ch(a.blue(), b.blue()));
}

class ListsPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Owns the lists the page edits. The callbacks change them inside setState and the next build
// makes the rows and chips again from them, so the lists are the record of what the user moved,
// removed or dropped.
class ListsPageState : public State<ListsPage> {
 public:
  Widget build(BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    // The body sits in an Expanded under the title, so it gets a bounded height, which the
    // scrolling lists and the grid need to know how much to show. The outer Expanded gives the
    // three panels equal widths.
    auto panel = [&](const std::string& title, Widget body) {
      return Expanded(
          {.child =
               Card({.child = Padding(
                         {.padding = EdgeInsets::all(12),
                          .child = Column(
                              {.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .spacing = 8,
                               .children = {Text(title, {.style = theme.textTheme.titleMedium}),
                                            Expanded({.child = std::move(body)})}})})})});
    };
    return Scaffold({
        .appBar = AppBar({.title = Text("Lists and grids")}),
        .body = Padding(
            {.padding = EdgeInsets::all(12),
             .child = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                           .spacing = 8,
                           .children = {panel("Reorder and swipe", reorderAndSwipe(context)),
                                        panel("Grid and drag and drop", gridAndDrop(context)),
                                        panel("Sticky headers", stickyList(context))}})}),
    });
  }

 private:
  Widget reorderAndSwipe(BuildContext& context) {
    const ColorScheme& cs = Theme::of(context).colorScheme;
    std::vector<Widget> steps;
    // The text itself is the key, so a tile's identity follows its step when the order changes.
    // Two equal texts would give two equal keys, so the entries of steps_ have to differ.
    for (const auto& s : steps_) steps.push_back(ListTile({.key = ValueKey(s), .title = Text(s)}));
    std::vector<Widget> rows;
    for (const auto& r : parts_) {
      // A swipe has two stages: confirmDismiss waits for the dialog's answer, and onDismissed, run
      // after a yes, drops the part from parts_ so the next build leaves its row out. Both lambdas
      // copy r because they run after this loop has ended.
      rows.push_back(Dismissible(
          {.key = ValueKey(r),
           .background = Container({.alignment = Alignments::centerRight,
                                    .padding = EdgeInsets::symmetric(16, 0),
                                    .color = cs.error,
                                    .child = Icon(Icons::delete_, {.color = cs.onError})}),
           .direction = DismissDirection::endToStart,
           .confirmDismiss = [this, r](DismissDirection) { return askToRemove(r).future(); },
           .onDismissed = [this, r](DismissDirection) { setState([&] { std::erase(parts_, r); }); },
           .child = ListTile({.title = Text(r), .subtitle = Text("Swipe left to remove")})}));
    }
    return SingleChildScrollView(
        {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .children = {
                              Text("Drag a handle to move a step"),
                              ReorderableListView({.onReorder =
                                                       [this](int from, int to) {
                                                         setState([&] {
                                                           // Copied before the erase, which shifts the later
                                                           // steps down into this slot.
                                                           std::string moved = steps_[from];
                                                           steps_.erase(steps_.begin() + from);
                                                           // The index to refers to the list as it was before
                                                           // the removal, so moving down needs one less. Moving
                                                           // 0 to 3 erases index 0 and inserts at 2, just
                                                           // before the step that was at 3; moving 3 to 1
                                                           // inserts at 1. A to equal to the old size becomes
                                                           // the new end.
                                                           steps_.insert(
                                                               steps_.begin() +
                                                                   (to > from ? to - 1 : to),
                                                               moved);
                                                         });
                                                       },
                                                   .children = std::move(steps)}),
                              Divider(),
                              Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .children = std::move(rows)}),
                          }})});
  }

  // Takes the name by value because the coroutine is suspended while the dialog is open, and the
  // text has to live in its frame until then.
  Task<bool> askToRemove(std::string name) {
    auto answer = co_await showDialog<bool>(
        context(), {.builder = [name](BuildContext& c) {
          return AlertDialog(
              {.title = Text("Remove " + name + "?"),
               .actions = {TextButton({.onPressed = [&c] { Navigator::pop(c, false); },
                                       .child = Text("Keep")}),
                           FilledButton({.onPressed = [&c] { Navigator::pop(c, true); },
                                         .child = Text("Remove")})}});
        }});
    // Closing the dialog without a value leaves the optional empty, which counts as Keep.
    co_return answer.value_or(false);
  }

  Widget gridAndDrop(BuildContext& context) {
    const ColorScheme& cs = Theme::of(context).colorScheme;
    auto chip = [&](const std::string& label, double opacity) {
      return Opacity({.opacity = opacity,
                      .child = Container(
                          {.padding = EdgeInsets::symmetric(12, 8),
                           .decoration = BoxDecoration{.color = cs.secondary,
                                                       .borderRadius = BorderRadius::circular(16)},
                           .child = Text(label, {.style = TextStyle{.color = cs.onSecondary}})})});
    };
    std::vector<Widget> chips;
    for (const auto& item : loose_) {
      // The data travels to the drop target as a std::any and must stay a std::string, the type
      // the bins cast it to.
      chips.push_back(LongPressDraggable({.data = item,
                                          .feedback = chip(item, 0.92),
                                          .childWhenDragging = chip(item, 0.4),
                                          .child = chip(item, 1)}));
    }
    // The reference into names one of the state's own vectors, so the stored lambdas can hold on
    // to it. The name is bound to a temporary string that is gone when they run, so the builder
    // takes a copy.
    auto bin = [&](const std::string& name, std::vector<std::string>& into) {
      return Expanded(
          {.child = DragTarget({.onAccept =
                                    [this, &into](const std::any& v) {
                                      auto item = std::any_cast<std::string>(v);
                                      // Both lists change in one setState, so no build shows the
                                      // item twice or not at all. std::erase removes every equal
                                      // label, so the labels in loose_ have to differ.
                                      setState([&] {
                                        std::erase(loose_, item);
                                        into.push_back(item);
                                      });
                                    },
                                .builder = [&, name](BuildContext&, bool hovering) -> Widget {
                                  // Dropped items become plain lines of text under the name, not
                                  // draggables, so they cannot be dragged out again.
                                  std::string text = name;
                                  for (const auto& i : into) text += "\n" + i;
                                  return Container(
                                      {.padding = EdgeInsets::all(8),
                                       .decoration =
                                           BoxDecoration{
                                               .color = hovering ? cs.primary.withOpacity(0.2)
                                                                 : cs.primary.withOpacity(0.06),
                                               .border = Border::all(BorderSide{
                                                   .color = hovering ? cs.primary : cs.outline}),
                                               .borderRadius = BorderRadius::circular(8)},
                                       .height = 110,
                                       .child = Text(text)});
                                }})});
    };
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .spacing = 8,
         .children = {
             Expanded({.child = GridViewBuilder(
                           {.gridDelegate =
                                SliverGridDelegateWithMaxCrossAxisExtent{.maxCrossAxisExtent = 96,
                                                                         .mainAxisSpacing = 6,
                                                                         .crossAxisSpacing = 6},
                            .itemCount = 240,
                            .itemBuilder =
                                [cs](BuildContext&, int i) {
                                  // Runs as cells are needed, after this method has returned,
                                  // hence the copied color scheme. The opacity cycles every five
                                  // cells from 0.08 to 0.4: index 7 gives 0.08 + 2 * 0.08 = 0.24
                                  // and the label Bin 8.
                                  return Container(
                                      {.alignment = Alignments::center,
                                       .decoration =
                                           BoxDecoration{.color = cs.primary.withOpacity(
                                                             0.08 + (i % 5) * 0.08),
                                                         .borderRadius = BorderRadius::circular(6)},
                                       .child = Text("Bin " + std::to_string(i + 1))});
                                }})}),
             Text("Hold a chip, then drag it into a box"),
             Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}),
             Row({.spacing = 8, .children = {bin("Today", today_), bin("Later", later_)}}),
         }});
  }

  Widget stickyList(BuildContext&) {
    // Static, so the builders below can use it without a capture and it outlives this call.
    static const std::vector<std::string> kGroups{"Fittings", "Hoses", "Pumps", "Seals", "Valves"};
    return StickyHeaderListView(
        {.headerExtent = 36,
         .itemExtent = 44,
         .sectionCount = static_cast<int>(kGroups.size()),
         .itemCountOf = [](int) { return 8; },
         .headerBuilder =
             [](BuildContext& c, int s) {
               const ColorScheme& cs = Theme::of(c).colorScheme;
               return Container(
                   {.alignment = Alignments::centerLeft,
                    .padding = EdgeInsets::symmetric(12, 0),
                    .color = mix(cs.surface, cs.primary, 0.18),
                    .child = Text(kGroups[s], {.style = Theme::of(c).textTheme.titleSmall})});
             },
         .itemBuilder =
             [](BuildContext&, int s, int i) {
               // Both indexes start at 0 and the item number restarts in each section: s 1 with i
               // 0 reads Hoses item 1.
               return Padding({.padding = EdgeInsets::symmetric(12, 0),
                               .child = Align({.alignment = Alignments::centerLeft,
                                               .child = Text(kGroups[s] + " item " +
                                                             std::to_string(i + 1))})});
             }});
  }

  std::vector<std::string> steps_{"Drain the line", "Close the valve", "Swap the seal",
                                  "Test the pressure", "Sign off"};
  std::vector<std::string> parts_{"Hose 3/4\"", "Pump seal kit", "Gate valve", "Clamp set"};
  // A label is in exactly one of loose_, today_ and later_; a drop moves it out of loose_ for
  // good.
  std::vector<std::string> loose_{"Filter", "Gasket", "Coupling"};
  std::vector<std::string> today_, later_;
};

std::shared_ptr<StateBase> ListsPage::createState() const {
  return std::make_shared<ListsPageState>();
}

// The constructor adds the page to the registry during static initialization. The language does
// not fix the order against pages registered in other files, so the position in the list is not
// guaranteed. The lambda makes a new widget on each call.
const RegisterPage page("Lists and grids", [] { return make<ListsPage>(); });

}  // namespace
}  // namespace gallery
