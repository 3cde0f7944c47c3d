/*
 * Turns the props of an app bar, scaffold, drawer and bottom bar into primitives for a renderer.
 * The app bar and the scaffold fill in unset colours from the theme, which is why they need a
 * build context. Their child widgets travel in one list with a parallel list of slot names, by
 * which the renderer tells them apart. Whether the drawer shows is a flag in ScaffoldState, so
 * opening or closing it is a rebuild.
 */
#include "engine/widgets/scaffold.h"

#include <algorithm>

#include "engine/core/builders.h"
#include "engine/core/localizations.h"
#include "engine/core/navigator.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"

namespace ui {

namespace {
// Whether the route that holds context has a route below it to go back to (a dialog above the
// first page does not give that page a way back).
bool routeCanPop(BuildContext& c) {
  NavigatorState* nav = Navigator::maybeOf(c);
  if (!nav) return false;
  ModalRoute* route = ModalRoute::of(c);
  // Outside any route there is no position to look up, so the navigator's own answer stands.
  if (!route) return nav->canPop();
  const auto& history = nav->history();
  auto it =
      std::find_if(history.begin(), history.end(), [&](const auto& r) { return r.get() == route; });
  // Only a route with something below it counts. With history {A, B}, A gives false even while B
  // covers it, and B gives true; a route this navigator does not hold gives false.
  return it != history.end() && it != history.begin();
}
}  // namespace

Widget AppBar(AppBarProps p) {
  return Builder(
      {.key = p.key, .builder = [p](BuildContext& c) -> Widget {
         const ColorScheme& scheme = Theme::of(c).colorScheme;
         AppBarPrimitiveProps bar{.backgroundColor = p.backgroundColor.value_or(scheme.surface),
                                  .foregroundColor = p.foregroundColor.value_or(scheme.onSurface),
                                  .elevation = p.elevation,
                                  .centerTitle = p.centerTitle};
         Widget leading = p.leading;
         if (!leading && p.automaticallyImplyLeading && routeCanPop(c)) {
           BuildContext* ctx = &c;
           leading = IconButton({.onPressed = [ctx] { base::unawaited(Navigator::maybePop(*ctx)); },
                                 .tooltip = EngineLocalizations::of(c).backButtonTooltip,
                                 .child = Icon(Icons::arrow_back)});
         }
         // A bar of its own foreground hands it to the icons and icon buttons of its leading
         // and actions, which otherwise take the theme's ink for the surface.
         auto inBar = [&](Widget w) -> Widget {
           if (!w || !p.foregroundColor) return w;
           // The theme is copied, so the changed ink reaches only the wrapped widget and not the
           // rest of the bar.
           ThemeData data = Theme::of(c);
           data.colorScheme.onSurface = *p.foregroundColor;
           return Theme({.data = std::move(data),
                         .child = DefaultTextStyle({.style = TextStyle{.color = p.foregroundColor},
                                                    .child = std::move(w)})});
         };
         SlotChildren kids;
         auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
         add(inBar(leading), "leading");
         Widget title = p.title;
         if (title) {
           TextStyle ts = Theme::of(c).textTheme.titleLarge;
           // The style starts from titleLarge, so only the colour changes and the rest stays the
           // theme's.
           if (p.foregroundColor) ts.color = p.foregroundColor;
           title = DefaultTextStyle({.style = ts, .child = title});
         }
         add(title, "title");
         for (std::size_t i = 0; i < p.actions.size(); ++i) add(inBar(p.actions[i]), "action");
         add(p.bottom, "bottom");
         return makePrimitive(bar, std::move(kids.widgets), {}, std::move(kids.names));
       }});
}

Widget Scaffold(ScaffoldProps p) {
  return make<ScaffoldWidget>(std::move(p));
}

Widget ScaffoldState::build(BuildContext& c) {
  const ScaffoldProps& q = widget().props;
  ScaffoldPrimitiveProps scaffold{
      .backgroundColor = q.backgroundColor.value_or(Theme::of(c).scaffoldBackgroundColor),
      .resizeToAvoidBottomInset = q.resizeToAvoidBottomInset,
      .floatingActionButtonLocation = q.floatingActionButtonLocation};
  SlotChildren kids;
  auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
  add(q.appBar, "appBar");
  add(q.body, "body");
  add(q.floatingActionButton, "floatingActionButton");
  add(q.bottomNavigationBar, "bottomNavigationBar");
  // With the flag set but no drawer given, neither part is added, so no barrier dims a page that
  // has nothing to close.
  if (drawerOpen_ && q.drawer) {
    add(makePrimitive(
            ModalBarrierProps{.color = Colors::black54,
                              .dismissible = true,
                              .gestures = {.onTap = [this] { closeDrawer(); }, .absorb = true}}),
        "drawerBarrier");
    add(q.drawer, "drawer");
  }
  return makePrimitive(scaffold, std::move(kids.widgets), {}, std::move(kids.names));
}

Widget Drawer(DrawerProps p) {
  return singleChildPrimitive(std::move(p));
}

Widget BottomNavigationBar(BottomNavigationBarProps p) {
  std::vector<Widget> children;
  for (std::size_t i = 0; i < p.items.size(); ++i) {
    auto onTap = p.onTap;
    int index = static_cast<int>(i);
    // The callback holds its own copies of onTap and the index, since p is moved from after the
    // loop. Without an onTap the detector gets an empty handler, not one that would call an empty
    // std::function and throw.
    children.push_back(GestureDetector(
        {.onTap = onTap ? std::function<void()>([onTap, index] { onTap(index); }) : nullptr,
         .child = Column({.mainAxisSize = MainAxisSize::min,
                          .children = nonNull({p.items[i].icon, Text(p.items[i].label)})})}));
  }
  // Copied out before p is moved into the primitive.
  Key key = p.key;
  return makePrimitive(std::move(p), std::move(children), std::move(key));
}

}  // namespace ui
