/*
 * Builds widgets by taking a props struct, filling unset colours from the theme around the place
 * of use, moving the child widgets into a list (often with a parallel list of slot names) and
 * handing both to makePrimitive. Work that needs a context sits in a Builder, so it runs at build
 * time and not when the widget is made. The drawer, the expansion tile, the tooltip and the
 * snack-bar queue keep state and rebuild through setState. Dialogs, sheets and menus are
 * non-opaque ModalRoutes pushed on a Navigator, whose push supplies the future the caller gets.
 * App puts a ScaffoldMessenger around its navigator, which is how pages reach the snack-bar queue.
 */
#include "engine/widgets/material.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/binding.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/media_query.h"

namespace ui {

namespace {
// Drops null entries, so callers can list optional parts in place: {null, Text} gives a list of
// one. The elements of an initializer_list are const, so the kept widgets are copied.
std::vector<Widget> nonNull(std::initializer_list<Widget> ws) {
  std::vector<Widget> out;
  for (auto& w : ws)
    if (w) out.push_back(w);
  return out;
}
}  // namespace

// ---- App ----------------------------------------------------------------------------------------

namespace {
// Holds just the props. Locale, delegates and theme are worked out again on each build, from the
// media query and window metrics of that moment.
class AppWidget : public StatelessWidget {
 public:
  explicit AppWidget(AppProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  AppProps props;
  Widget build(BuildContext& c) const override {
    const auto& mq = MediaQuery::of(c);
    // A locale set in the props is taken as it is, without a check against supportedLocales; that
    // list counts only when the locale is left unset.
    Locale locale =
        props.locale ? *props.locale
                     : resolveLocale(Binding::instance().metrics().locales, props.supportedLocales);
    // A copy, because build is const and can run many times: the engine's delegate is added once
    // to each build's own list, after the app's.
    auto delegates = props.localizationsDelegates;
    delegates.push_back(EngineLocalizations::delegate());
    const ThemeData& theme =
        themeForMode(props.themeMode, mq.platformBrightness, props.theme, props.darkTheme);
    // The builder below runs after this call has returned, so it captures its own copy of the
    // props and does not depend on this widget.
    auto p = props;
    Widget body = Builder({.builder = [p](BuildContext& inner) -> Widget {
      // A navigatorBuilder replaces the default Navigator altogether, so navigatorKey and home are
      // then not used here. Without one, home becomes the one initial route, named "/".
      Widget nav =
          p.navigatorBuilder
              ? p.navigatorBuilder(inner)
              : Navigator(
                    {.key = p.navigatorKey,
                     .initialRoutes = {PageRoute([home = p.home](BuildContext&) { return home; },
                                                 RouteSettings{.name = "/"})}});
      // The app's builder may wrap the navigator, for example to put a bar above every page. What
      // it returns still goes inside the ScaffoldMessenger, so widgets it adds can show snack bars
      // too.
      if (p.builder) nav = p.builder(inner, nav);
      return ScaffoldMessenger(nav);
    }});
    // The nesting order lets everything in body look up all three: the localizations, the theme
    // and the default text style.
    return Localizations(
        {.locale = locale,
         .delegates = std::move(delegates),
         .child = Theme(
             {.data = theme,
              .child = DefaultTextStyle({.style = theme.textTheme.bodyMedium, .child = body})})});
  }
};
}  // namespace

Widget App(AppProps p) {
  return make<AppWidget>(std::move(p));
}

// ---- Scaffold and bars --------------------------------------------------------------------------

namespace {
// Whether the route that holds context has a route below it to go back to (a dialog above the
// first page does not give that page a way back).
bool routeCanPop(BuildContext& c) {
  // Outside a navigator there is nothing to go back to.
  NavigatorState* nav = Navigator::maybeOf(c);
  if (!nav) return false;
  ModalRoute* route = ModalRoute::of(c);
  // With a navigator but no enclosing route to look for, the navigator's own answer is used.
  if (!route) return nav->canPop();
  const auto& history = nav->history();
  // The route is found by identity. With a history of home, details and dialog, home gives false
  // because it is first and details gives true; a route that is not in the history gives false as
  // well.
  auto it =
      std::find_if(history.begin(), history.end(), [&](const auto& r) { return r.get() == route; });
  return it != history.end() && it != history.begin();
}
}  // namespace

// The colours and the implied back button depend on the theme and the route above the bar, so they
// are settled inside a Builder.
Widget AppBar(AppBarProps p) {
  return Builder(
      {.key = p.key, .builder = [p](BuildContext& c) -> Widget {
         AppBarProps q = p;
         // The Builder already carries the key, so the primitive inside it must not repeat it.
         q.key = {};
         const ColorScheme& scheme = Theme::of(c).colorScheme;
         q.backgroundColor = p.backgroundColor.value_or(scheme.surface);
         q.foregroundColor = p.foregroundColor.value_or(scheme.onSurface);
         Widget leading = q.leading;
         // A back button appears only when the caller gave no leading widget, left
         // automaticallyImplyLeading on and the bar's own route has one below it.
         if (!leading && q.automaticallyImplyLeading && routeCanPop(c)) {
           // The press comes after this build has returned, so the callback holds the context's
           // address and relies on that context living as long as the button.
           BuildContext* ctx = &c;
           leading = IconButton({.onPressed = [ctx] { base::unawaited(Navigator::maybePop(*ctx)); },
                                 .tooltip = EngineLocalizations::of(c).backButtonTooltip,
                                 .child = Icon(Icons::arrow_back)});
         }
         // Each widget is added together with its slot name, which keeps the two lists in step.
         // Several children may share a name, as the actions do.
         SlotChildren kids;
         auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
         add(leading, "leading");
         Widget title = q.title;
         if (title) {
           TextStyle ts = Theme::of(c).textTheme.titleLarge;
           // Tests p and not q: q.foregroundColor has already fallen back to onSurface, while the
           // title should keep the colour of titleLarge unless the caller chose one.
           if (p.foregroundColor) ts.color = p.foregroundColor;
           title = DefaultTextStyle({.style = ts, .child = title});
         }
         add(title, "title");
         for (std::size_t i = 0; i < q.actions.size(); ++i) add(q.actions[i], "action");
         add(q.bottom, "bottom");
         // The children now travel in kids, so the props that go along hold no second reference to
         // them.
         q.leading = q.title = q.bottom = nullptr;
         q.actions.clear();
         return makePrimitive(std::move(q), std::move(kids.widgets), {}, std::move(kids.names));
       }});
}

Widget Scaffold(ScaffoldProps p) {
  return make<ScaffoldWidget>(std::move(p));
}

Widget ScaffoldState::build(BuildContext& c) {
  // Works on a copy, so the fallback background and the cleared children below leave the widget's
  // own props unchanged for the next build.
  ScaffoldProps q = widget().props;
  if (!q.backgroundColor) q.backgroundColor = Theme::of(c).scaffoldBackgroundColor;
  SlotChildren kids;
  auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
  add(q.appBar, "appBar");
  add(q.body, "body");
  add(q.floatingActionButton, "floatingActionButton");
  add(q.bottomNavigationBar, "bottomNavigationBar");
  // The drawer and its barrier are in the tree only while the drawer is open, so closing it also
  // drops the drawer's subtree. A tap on the barrier closes it. Without a drawer widget neither is
  // added, whatever the flag says.
  if (drawerOpen_ && q.drawer) {
    add(makePrimitive(
            ModalBarrierProps{.color = Colors::black54,
                              .dismissible = true,
                              .gestures = {.onTap = [this] { closeDrawer(); }, .absorb = true}}),
        "drawerBarrier");
    add(q.drawer, "drawer");
  }
  // The drawer is cleared even when it is closed and was not added above, so the primitive's props
  // carry no widgets in either case.
  q.appBar = q.body = q.drawer = q.bottomNavigationBar = q.floatingActionButton = nullptr;
  return makePrimitive(std::move(q), std::move(kids.widgets), {}, std::move(kids.names));
}

Widget Drawer(DrawerProps p) {
  return singleChildPrimitive(std::move(p));
}

Widget BottomNavigationBar(BottomNavigationBarProps p) {
  std::vector<Widget> children;
  for (std::size_t i = 0; i < p.items.size(); ++i) {
    // Each item's callback gets its own copies of onTap and the index, because p is moved away
    // below, before a tap can come.
    auto onTap = p.onTap;
    int index = static_cast<int>(i);
    // Without an onTap the detector gets a null callback. A wrapper around an empty std::function
    // would throw bad_function_call at the first tap.
    children.push_back(GestureDetector(
        {.onTap = onTap ? std::function<void()>([onTap, index] { onTap(index); }) : nullptr,
         .child = Column({.mainAxisSize = MainAxisSize::min,
                          .children = nonNull({p.items[i].icon, Text(p.items[i].label)})})}));
  }
  // Copied out first: the order in which call arguments are evaluated is not fixed, so p could
  // already be moved from by the time p.key is read in the same call. The other widgets that pass
  // both do the same.
  Key key = p.key;
  return makePrimitive(std::move(p), std::move(children), std::move(key));
}

Widget Card(CardProps p) {
  // The key goes to the Builder, and the one in p is cleared before the capture so that the inner
  // primitive does not repeat it.
  Key key = p.key;
  p.key = {};
  return Builder({.key = std::move(key), .builder = [p](BuildContext& c) {
                    CardProps q = p;
                    if (!q.color) q.color = Theme::of(c).cardColor;
                    return singleChildPrimitive(std::move(q));
                  }});
}

Widget ListTile(ListTileProps p) {
  SlotChildren kids;
  auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
  add(p.leading, "leading");
  add(p.title, "title");
  add(p.subtitle, "subtitle");
  add(p.trailing, "trailing");
  p.leading = p.title = p.subtitle = p.trailing = nullptr;
  // A disabled tile keeps its handlers in the props but does not wire them into gestures, so they
  // do not run.
  if (p.enabled) {
    p.gestures.onTap = p.onTap;
    p.gestures.onLongPress = p.onLongPress;
  }
  // Read before the call that moves p.
  Key key = p.key;
  return makePrimitive(std::move(p), std::move(kids.widgets), std::move(key),
                       std::move(kids.names));
}

namespace {
// Holds just the props; whether the tile is open lives in ExpansionTileState and so outlasts a
// rebuild that replaces this widget.
class ExpansionTileWidget : public StatefulWidget {
 public:
  explicit ExpansionTileWidget(ExpansionTileProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  ExpansionTileProps props;
  std::shared_ptr<StateBase> createState() const override;
};
class ExpansionTileState : public State<ExpansionTileWidget> {
 public:
  // Read once, when the state starts: a later rebuild with another initiallyExpanded neither opens
  // nor closes the tile.
  void initState() override { open_ = widget().props.initiallyExpanded; }
  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    std::vector<Widget> rows{ListTile({.leading = p.leading,
                                       .title = p.title,
                                       .subtitle = p.subtitle,
                                       .trailing = Icon(Icons::expand_more),
                                       .onTap = [this] {
                                         // The flag flips before the callback runs, so
                                         // onExpansionChanged receives the new value: a tap on a
                                         // closed tile reports true. The props are read at the
                                         // time of the tap, which picks up a callback changed by a
                                         // rebuild.
                                         setState([&] { open_ = !open_; });
                                         if (widget().props.onExpansionChanged)
                                           widget().props.onExpansionChanged(open_);
                                       }})};
    // Children stay built while closed so their state survives; they are offstage.
    rows.push_back(Offstage(!open_, Column({.children = p.children})));
    return Column({.mainAxisSize = MainAxisSize::min, .children = rows});
  }

 private:
  bool open_ = false;
};
std::shared_ptr<StateBase> ExpansionTileWidget::createState() const {
  return std::make_shared<ExpansionTileState>();
}
}  // namespace

Widget ExpansionTile(ExpansionTileProps p) {
  return make<ExpansionTileWidget>(std::move(p));
}

Widget Divider(DividerProps p) {
  Key key = p.key;
  return makePrimitive(std::move(p), {}, std::move(key));
}

Widget CircularProgressIndicator(ProgressProps p) {
  // Overrides a shape set by the caller. Both indicators share one primitive and differ in this
  // field alone.
  p.shape = ProgressProps::Shape::circular;
  Key key = p.key;
  return makePrimitive(std::move(p), {}, std::move(key));
}

Widget LinearProgressIndicator(ProgressProps p) {
  p.shape = ProgressProps::Shape::linear;
  Key key = p.key;
  return makePrimitive(std::move(p), {}, std::move(key));
}

namespace {
class TooltipWidget : public StatefulWidget {
 public:
  explicit TooltipWidget(TooltipProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  TooltipProps props;
  std::shared_ptr<StateBase> createState() const override;
};
// Shows the message once the pointer has stayed for waitDuration. timer_ holds the pending wait
// and visible_ its outcome; leaving cancels the one and clears the other.
class TooltipState : public State<TooltipWidget> {
 public:
  Widget build(BuildContext&) override {
    TooltipProps p = widget().props;
    // Taken from the state, so a value the caller put in the props has no effect.
    p.visible = visible_;
    p.gestures.onHoverChanged = [this](bool in) {
      // Entering and leaving both stop a pending wait, so a pointer that merely passes over shows
      // nothing.
      timer_.cancel();
      if (!in) {
        // Rebuilds only if the message was showing; leaving during the wait changes nothing on
        // screen.
        if (visible_) setState([&] { visible_ = false; });
        return;
      }
      timer_ = base::Timer::oneShot(widget().props.waitDuration, [this] {
        if (mounted()) setState([&] { visible_ = true; });
      });
    };
    SlotChildren kids;
    kids.add(p.child, "child");
    // The message is added after the child, so the child keeps the same place in the list whether
    // or not the message shows.
    if (visible_) kids.add(Text(p.message), "message");
    p.child = nullptr;
    return makePrimitive(std::move(p), std::move(kids.widgets), {}, std::move(kids.names));
  }
  // The pending callback captures this, so it must not fire after the state is gone.
  void dispose() override { timer_.cancel(); }

 private:
  bool visible_ = false;
  base::Timer timer_;
};
std::shared_ptr<StateBase> TooltipWidget::createState() const {
  return std::make_shared<TooltipState>();
}
}  // namespace

Widget Tooltip(TooltipProps p) {
  return make<TooltipWidget>(std::move(p));
}

// ---- Tabs ---------------------------------------------------------------------------------------

Widget TabBar(TabBarProps p) {
  // Taken out before the next line moves p.
  auto controller = p.controller;
  auto props = std::make_shared<TabBarProps>(std::move(p));
  // Listens to the controller's animation, so each tick rebuilds the bar with a fresh
  // animationValue. Every rebuild starts from a copy of the shared props, which stay unchanged.
  return ListenableBuilder(
      {.key = props->key,
       .listenable = &controller->animation(),
       .builder = [props, controller](BuildContext& c, const Widget&) -> Widget {
         TabBarProps q = *props;
         if (!q.indicatorColor) q.indicatorColor = Theme::of(c).colorScheme.primary;
         q.animationValue = controller->animationValue();
         q.index = controller->index();
         std::vector<Widget> tabs;
         for (std::size_t i = 0; i < q.tabs.size(); ++i) {
           int index = static_cast<int>(i);
           auto onTap = q.onTap;
           // A tab's own child replaces the icon and text altogether. Otherwise a missing icon or
           // an empty text is filtered out, so a tab with text alone gets a column of one.
           Widget content =
               q.tabs[i].child
                   ? q.tabs[i].child
                   : Column({.mainAxisSize = MainAxisSize::min,
                             .children = nonNull({q.tabs[i].icon, q.tabs[i].text.empty()
                                                                      ? nullptr
                                                                      : Text(q.tabs[i].text)})});
           tabs.push_back(GestureDetector({.onTap =
                                               [controller, index, onTap] {
                                                 // The change of tab is started before the caller
                                                 // hears of it. Nothing here compares indexes, so a
                                                 // tap on the current tab reports too.
                                                 controller->animateTo(index);
                                                 if (onTap) onTap(index);
                                               },
                                           .child = content}));
         }
         q.tabs.clear();
         return makePrimitive(std::move(q), std::move(tabs));
       }});
}

Widget TabBarView(TabBarViewProps p) {
  auto controller = p.controller;
  auto props = std::make_shared<TabBarViewProps>(std::move(p));
  // Listens to the controller itself and builds just the page at its index. The other pages are
  // not in the tree, so this view keeps no state for them.
  return ListenableBuilder({.key = props->key,
                            .listenable = controller.get(),
                            .builder = [props, controller](BuildContext&, const Widget&) -> Widget {
                              TabBarViewProps q = *props;
                              q.index = controller->index();
                              // An index past the last page gives null, which nonNull turns into
                              // an empty child list: with two pages, index 2 shows nothing.
                              Widget page = q.index < static_cast<int>(q.children.size())
                                                ? q.children[q.index]
                                                : nullptr;
                              q.children.clear();
                              return makePrimitive(std::move(q), nonNull({page}), {});
                            }});
}

// ---- Dialogs, sheets, menus ---------------------------------------------------------------------

Widget AlertDialog(AlertDialogProps p) {
  // The slots need no context and are filled once, here; the background colour alone waits for the
  // theme inside the Builder.
  SlotChildren kids;
  auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
  add(p.title, "title");
  add(p.content, "content");
  for (auto& a : p.actions) add(a, "action");
  p.title = p.content = nullptr;
  p.actions.clear();
  Key key = p.key;
  p.key = {};
  return Builder({.key = std::move(key), .builder = [p, kids](BuildContext& c) {
                    AlertDialogProps q = p;
                    if (!q.backgroundColor) q.backgroundColor = Theme::of(c).cardColor;
                    // kids is a const capture, so its lists are copied on each build and are still
                    // complete for the next one.
                    return makePrimitive(std::move(q), kids.widgets, {}, kids.names);
                  }});
}

// The same widget as AlertDialog under another name, with the same props and slots.
Widget Dialog(AlertDialogProps p) {
  return AlertDialog(std::move(p));
}

base::Future<std::any> showDialogAny(BuildContext& context, DialogOptions o) {
  // Only builder and settings are moved out of o. The flags are still read from it, down to
  // useRootNavigator in the push.
  auto route =
      std::make_shared<ModalRoute>(ModalRouteOptions{.builder = std::move(o.builder),
                                                     .settings = std::move(o.settings),
                                                     .opaque = false,
                                                     .barrierDismissible = o.barrierDismissible,
                                                     .barrierColor = o.barrierColor,
                                                     .kind = "dialog"});
  return Navigator::of(context, o.useRootNavigator).push(route);
}

base::Future<std::any> showModalBottomSheetAny(BuildContext& context, BottomSheetOptions o) {
  // The sheet's look is copied into a value of its own, so the frame callback can build from it
  // each time without holding the options.
  BottomSheetProps frame{.heightFactor = o.heightFactor,
                         .backgroundColor = o.backgroundColor,
                         .showDragHandle = o.showDragHandle};
  // The caller's builder supplies just the content; frame wraps it in the sheet's primitive.
  auto route = std::make_shared<ModalRoute>(ModalRouteOptions{
      .builder = std::move(o.builder),
      .opaque = false,
      .barrierDismissible = o.isDismissible,
      .barrierColor = o.barrierColor,
      .frame = [frame](BuildContext&,
                       Widget content) { return makePrimitive(frame, {std::move(content)}); },
      .kind = "bottomSheet"});
  return Navigator::of(context, o.useRootNavigator).push(route);
}

base::Future<std::optional<std::string>> showMenu(BuildContext& context, MenuOptions o) {
  auto items = o.items;
  auto position = o.position;
  auto color = o.backgroundColor;
  auto route = std::make_shared<ModalRoute>(ModalRouteOptions{
      .builder = [items, position, color](BuildContext& c) -> Widget {
        std::vector<Widget> rows;
        for (const auto& item : items) {
          // Each row has a Builder and so a context of its own inside the menu's route, which is
          // where Navigator::pop must start its search.
          rows.push_back(Builder({.builder = [item](BuildContext& rc) {
            BuildContext* row = &rc;
            std::function<void()> choose;
            // A disabled item leaves choose empty, so a tap on it does not pop the menu.
            if (item.enabled) choose = [row, v = item.value] { Navigator::pop(*row, v); };
            return GestureDetector({.onTap = choose, .child = item.child});
          }}));
        }
        return makePrimitive(
            PopupMenuProps{.position = position,
                           .backgroundColor = color.value_or(Theme::of(c).cardColor)},
            std::move(rows));
      },
      .opaque = false,
      .barrierDismissible = true,
      .kind = "popup"});
  return Navigator::of(context).push<std::string>(route);
}

Widget PopupMenuButton(PopupMenuButtonProps p) {
  return Builder({.key = p.key, .builder = [p](BuildContext& c) -> Widget {
                    BuildContext* ctx = &c;
                    auto open = [ctx, p] {
                      auto f = showMenu(*ctx, {.items = p.itemBuilder(*ctx)});
                      // The callback keeps a copy of the future to read its result. An error, or
                      // no value after a dismissal, does not reach onSelected.
                      f.onComplete([f, cb = p.onSelected] {
                        if (!f.hasError() && f.get() && cb) cb(*f.get());
                      });
                    };
                    Widget face = p.child ? p.child : (p.icon ? p.icon : Icon(Icons::more_vert));
                    return IconButton({.onPressed = open, .tooltip = p.tooltip, .child = face});
                  }});
}

// ---- Snack bars ---------------------------------------------------------------------------------

std::shared_ptr<const SnackBarProps> SnackBar(SnackBarProps p) {
  return std::make_shared<const SnackBarProps>(std::move(p));
}

// Searches upward, so the context must lie below a ScaffoldMessenger. It throws when there is
// none, which is why callers get a reference and need no null test.
ScaffoldMessengerState& ScaffoldMessenger::of(BuildContext& context) {
  if (auto* s = context.findAncestorState<ScaffoldMessengerState>()) return *s;
  throw std::logic_error("ScaffoldMessenger::of: no snack-bar host above this widget");
}

Widget ScaffoldMessenger(Widget child, Key key) {
  return make<ScaffoldMessengerWidget>(std::move(child), std::move(key));
}

base::Future<SnackBarClosedReason> ScaffoldMessengerState::showSnackBar(
    std::shared_ptr<const SnackBarProps> bar) {
  // The completer is shared with the queue entry, so the caller's future can be completed
  // whichever way the bar goes.
  auto done = std::make_shared<base::Completer<SnackBarClosedReason>>();
  auto f = done->future();
  setState([&] { queue_.push_back({std::move(bar), done}); });
  // A size of one means this bar is at the front and its time starts now. A later bar leaves the
  // running timer alone; hideCurrentSnackBar starts its time when it moves up.
  if (queue_.size() == 1) startTimer();
  return f;
}

void ScaffoldMessengerState::startTimer() {
  timer_.cancel();
  // A persistent bar gets no timer and stays until something hides it. Bars are timed one after
  // another: two of 4 seconds each take about 8 in all.
  if (queue_.empty() || queue_.front().bar->persist) return;
  timer_ = base::Timer::oneShot(queue_.front().bar->duration,
                                [this] { hideCurrentSnackBar(SnackBarClosedReason::timeout); });
}

void ScaffoldMessengerState::hideCurrentSnackBar(SnackBarClosedReason reason) {
  if (queue_.empty()) return;
  timer_.cancel();
  // Kept aside because the erase below destroys the queue entry that holds it.
  auto done = queue_.front().done;
  setState([&] { queue_.erase(queue_.begin()); });
  // Completed after the entry is gone, so code that reacts to the result finds a queue without
  // this bar.
  if (!done->isCompleted()) done->complete(reason);
  startTimer();
}

// Goes through hideCurrentSnackBar for each bar, so the waiting ones complete their futures with
// remove as well. Each round starts the next bar's timer and the following round cancels it.
void ScaffoldMessengerState::clearSnackBars() {
  while (!queue_.empty()) hideCurrentSnackBar(SnackBarClosedReason::remove);
}

// Completes the futures still open, so that no caller waits for a bar whose host is gone. It uses
// no setState, as there is nothing left to rebuild.
void ScaffoldMessengerState::dispose() {
  timer_.cancel();
  for (auto& e : queue_)
    if (!e.done->isCompleted()) e.done->complete(SnackBarClosedReason::remove);
  queue_.clear();
}

Widget ScaffoldMessengerState::build(BuildContext& c) {
  // The child is the bottom layer and the bar at the front of the queue lies over it; the bars
  // behind it are not built.
  std::vector<Widget> layers{widget().child};
  if (!queue_.empty()) {
    const auto& bar = *queue_.front().bar;
    SnackBarProps shown = bar;
    shown.backgroundColor = bar.backgroundColor.value_or(Theme::of(c).colorScheme.onSurface);
    std::vector<Widget> parts;
    // The text takes surface because the default background is onSurface, the theme's pair
    // swapped. It stays surface when the bar sets a background of its own.
    parts.push_back(DefaultTextStyle(
        {.style = TextStyle{.color = Theme::of(c).colorScheme.surface}, .child = bar.content}));
    if (bar.action) {
      // Copied for the callback, since bar refers to an object that can go away once its entry
      // leaves the queue.
      auto action = *bar.action;
      parts.push_back(TextButton({.onPressed =
                                      [this, action] {
                                        if (action.onPressed) action.onPressed();
                                        // The action may have removed this state, for example by
                                        // navigating, so the queue is touched only while it is
                                        // mounted.
                                        if (mounted())
                                          hideCurrentSnackBar(SnackBarClosedReason::action);
                                      },
                                  .child = Text(action.label)}));
    }
    if (bar.showCloseIcon) {
      parts.push_back(
          IconButton({.onPressed = [this] { hideCurrentSnackBar(SnackBarClosedReason::dismiss); },
                      .child = Icon(Icons::close)}));
    }
    shown.content = nullptr;
    layers.push_back(
        Positioned({.left = 0,
                    .right = 0,
                    .bottom = 0,
                    .child = makePrimitive(std::move(shown), std::move(parts), bar.key)}));
  }
  return Stack({.children = std::move(layers)});
}

}  // namespace ui
