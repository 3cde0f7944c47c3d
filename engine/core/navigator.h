// A stack of routes over an Overlay. push() returns a future of the value the route is popped
// with; dialogs and bottom sheets are modal routes with a barrier above the pages.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "engine/core/animation.h"
#include "engine/core/builders.h"
#include "engine/core/focus.h"
#include "engine/core/overlay.h"

namespace ui {

class Binding;

class NavigatorState;
class PopScopeState;

// How a pushed page comes in: the builder wraps the page in what the animation (0 to 1) drives.
// App puts one above its navigator; pages pushed while the desktop asks for less motion, and the
// first page, come in at once.
using RouteTransitionsBuilder =
    std::function<Widget(BuildContext&, std::shared_ptr<Animation>, Widget page)>;
struct PageTransitionsData {
  base::Duration duration{0};
  std::shared_ptr<const RouteTransitionsBuilder> builder;
  bool operator==(const PageTransitionsData&) const = default;
};
class PageTransitions : public InheritedValue<PageTransitionsData> {
 public:
  using InheritedValue::InheritedValue;
  static const PageTransitionsData* maybeOf(BuildContext& context);
};
Widget PageTransitions(PageTransitionsData data, Widget child);

struct RouteSettings {
  std::string name;
  std::any arguments;
};

class Route : public std::enable_shared_from_this<Route> {
 public:
  explicit Route(RouteSettings settings = {}) : settings_(std::move(settings)) {}
  virtual ~Route();
  const RouteSettings& settings() const { return settings_; }
  NavigatorState* navigator() const { return navigator_; }
  bool isCurrent() const;
  bool isActive() const { return navigator_ != nullptr; }
  // Completes with the pop result (empty when popped without one or removed).
  base::Future<std::any> popped() const { return completer_.future(); }
  // False while a PopScope inside the route refuses.
  bool popAllowed() const;
  // Tells the route's PopScopes that a pop happened (true) or was refused (false).
  void notifyPopInvoked(bool didPop, const std::any& result);
  const std::vector<std::shared_ptr<OverlayEntry>>& overlayEntries() const { return entries_; }
  // Whether Escape pops the route when it is on top and no focused widget takes the key.
  virtual bool closesOnEscape() const { return false; }

  // Where the route is between coming in and going, for its content: forward while it comes in,
  // completed while it shows, reverse from the moment it is popped or removed (its widgets still
  // stand), dismissed once they are gone.
  AnimationStatus transitionStatus() const { return status_; }
  base::Listenable::ListenerId addStatusListener(std::function<void(AnimationStatus)> fn);
  void removeStatusListener(base::Listenable::ListenerId id);

 protected:
  virtual std::vector<std::shared_ptr<OverlayEntry>> createOverlayEntries() = 0;
  // Called on the first install of a route pushed above others, before its entries are made.
  virtual void willEnter(const PageTransitionsData&) {}
  void setTransitionStatus(AnimationStatus status);

 private:
  friend class NavigatorState;
  friend class PopScopeState;
  // `entering`: the transitions in force when the route comes in above others (none: at once).
  void install(NavigatorState* nav, const PageTransitionsData* entering = nullptr);
  // `closing`: the content hears that the route goes (not when the whole navigator does).
  void complete(std::any result, bool closing = true);

  RouteSettings settings_;
  NavigatorState* navigator_ = nullptr;
  base::Completer<std::any> completer_;
  std::vector<std::shared_ptr<OverlayEntry>> entries_;
  std::vector<PopScopeState*> popScopes_;
  AnimationStatus status_ = AnimationStatus::dismissed;
  AnimationStatusListeners statusListeners_;
};

struct ModalRouteOptions {
  WidgetBuilder builder;
  RouteSettings settings;
  bool opaque = true;  // pages cover what is below; dialogs and sheets do not
  bool barrierDismissible = false;
  std::optional<Color> barrierColor;  // a barrier is shown for non-opaque routes
  bool maintainState = true;
  // Wraps the built content (a dialog's placement, a sheet's frame).
  std::function<Widget(BuildContext&, Widget)> frame;
  const char* kind = "page";  // "page", "dialog", "bottomSheet", "popup"
};

// A route with its own focus scope, reachable from below by ModalRoute::of(context).
class ModalRoute : public Route {
 public:
  explicit ModalRoute(ModalRouteOptions o) : Route(o.settings), options_(std::move(o)) {}
  const ModalRouteOptions& options() const { return options_; }
  static ModalRoute* of(BuildContext& context);
  FocusScopeNode& focusScope() { return *scope_; }
  // True while the page is coming in (what is below still shows).
  bool isEntering() const { return entering_; }
  // Dialogs and sheets a tap outside closes also close on Escape.
  bool closesOnEscape() const override { return !options_.opaque && options_.barrierDismissible; }

 protected:
  std::vector<std::shared_ptr<OverlayEntry>> createOverlayEntries() override;
  void willEnter(const PageTransitionsData& t) override;

 private:
  friend class RouteTransitionState;
  void entered();
  ModalRouteOptions options_;
  std::optional<PageTransitionsData> transition_;
  bool entering_ = false;
  std::shared_ptr<OverlayEntry> page_;
  std::shared_ptr<FocusScopeNode> scope_ = FocusScopeNode::create();
};

std::shared_ptr<ModalRoute> PageRoute(WidgetBuilder builder, RouteSettings settings = {});

struct ModalBarrierProps {
  static constexpr const char* kind = "ModalBarrier";
  Color color = Colors::transparent;
  bool dismissible = false;
  std::string semanticsLabel;
  GestureCallbacks gestures;
};

struct NavigatorProps {
  Key key;  // a GlobalKey<NavigatorState> reaches it from services
  std::vector<std::shared_ptr<Route>> initialRoutes;
  // Told after every change of the history.
  std::function<void(NavigatorState&)> onHistoryChanged;
};

class Navigator : public StatefulWidget {
 public:
  explicit Navigator(NavigatorProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  NavigatorProps props;
  std::shared_ptr<StateBase> createState() const override;

  // The nearest navigator, or the outermost one. Throws when there is none.
  static NavigatorState& of(BuildContext& context, bool rootNavigator = false);
  static NavigatorState* maybeOf(BuildContext& context, bool rootNavigator = false);

  static base::Future<std::any> push(BuildContext& context, std::shared_ptr<Route> route);
  template <typename T>
  static base::Future<std::optional<T>> push(BuildContext& context, std::shared_ptr<Route> route);
  // Pops the route that context is in (the top route for a context above every route). Does
  // nothing once that route has left the history, so a second tap on a closing dialog's button
  // cannot pop the page below it.
  static void pop(BuildContext& context, std::any result = {});
  // A text literal is popped as std::string, the type showDialog<std::string> waits for.
  static void pop(BuildContext& context, const char* text) { pop(context, std::string(text)); }
  static base::Future<bool> maybePop(BuildContext& context, std::any result = {});
  static bool canPop(BuildContext& context);
};
Widget Navigator(NavigatorProps props);

class NavigatorState : public State<class Navigator> {
 public:
  base::Future<std::any> push(std::shared_ptr<Route> route);
  template <typename T>
  base::Future<std::optional<T>> push(std::shared_ptr<Route> route);
  // Pops the top route, ignoring pop guards. Does nothing on the last route.
  void pop(std::any result = {});
  void pop(const char* text) { pop(std::any(std::string(text))); }
  // Pops unless the top route's guards refuse (they hear of the refusal). Resolves to whether it
  // popped.
  base::Future<bool> maybePop(std::any result = {});
  bool canPop() const { return history_.size() > 1; }
  // Replaces the top route; the old one completes with result.
  base::Future<std::any> pushReplacement(std::shared_ptr<Route> route, std::any result = {});
  void popUntil(const std::function<bool(const Route&)>& predicate);
  void removeRoute(Route* route, std::any result = {});
  // Replaces the whole history (routers use this to show their pages).
  void setHistory(std::vector<std::shared_ptr<Route>> routes);
  const std::vector<std::shared_ptr<Route>>& history() const { return history_; }
  Route* topRoute() const { return history_.empty() ? nullptr : history_.back().get(); }

  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

 private:
  void changed();
  // The transitions a route pushed now comes in with (none: at once).
  const PageTransitionsData* enteringTransitions();
  // Keeps a route that left the history alive until its widgets are gone.
  void retire(std::shared_ptr<Route> route);
  std::vector<std::shared_ptr<Route>> history_;
  std::vector<std::shared_ptr<Route>> retired_;
  int escapeHandler_ = 0;
  // Its tree's binding, whose focus holds the Escape handler until dispose.
  Binding* binding_ = nullptr;
};

namespace detail {
// A pop result of another type than the route waits for: a fault of the caller, not a dismissal.
[[noreturn]] void throwPopResultType(const std::type_info& popped, const std::type_info& wanted);
}  // namespace detail

// Converts a pop result to T (empty when popped without a value). A value of another type is an
// error in debug builds and empty in release builds.
template <typename T>
base::Future<std::optional<T>> castPopResult(base::Future<std::any> f) {
  std::any v = co_await f;
  if (auto* p = std::any_cast<T>(&v)) co_return std::optional<T>(*p);
#ifndef NDEBUG
  if (v.has_value()) detail::throwPopResultType(v.type(), typeid(T));
#endif
  co_return std::optional<T>();
}

template <typename T>
base::Future<std::optional<T>> NavigatorState::push(std::shared_ptr<Route> route) {
  return castPopResult<T>(push(std::move(route)));
}

template <typename T>
base::Future<std::optional<T>> Navigator::push(BuildContext& context,
                                               std::shared_ptr<Route> route) {
  return castPopResult<T>(push(context, std::move(route)));
}

// Guards the route it sits in: while canPop is false, maybePop (the back button, Escape, a barrier
// tap) does not pop and onPopInvoked(false, result) runs instead.
struct PopScopeProps {
  Key key;
  bool canPop = true;
  std::function<void(bool didPop, const std::any& result)> onPopInvoked;
  Widget child;
};
class PopScope : public StatefulWidget {
 public:
  explicit PopScope(PopScopeProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  PopScopeProps props;
  std::shared_ptr<StateBase> createState() const override;
};
Widget PopScope(PopScopeProps props);

class PopScopeState : public State<class PopScope> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext&) override { return widget().props.child; }

 private:
  std::weak_ptr<Route> route_;
};

}  // namespace ui
