/*
 * Keeps a stack of routes and shows them as one overlay, bottom route first. Adding a route
 * installs it, which creates its overlay entries, and hands the caller a future for its result.
 * Removing one completes that future, announces the reverse status and retires the route, which
 * reports dismissed only after a frame. Each change of history ends in changed(), which rebuilds
 * the overlay and calls the history callback. RouteScope links widgets back to their route, so
 * that pop calls and PopScope find the right one.
 */
#include "engine/core/navigator.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "engine/core/asking_state.h"
#include "engine/core/binding.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/pop_result.h"

namespace ui {

namespace {

// Lets ModalRoute::of find the route of a context.
class RouteScope : public InheritedWidget {
 public:
  RouteScope(ModalRoute* route, Widget child) : InheritedWidget(std::move(child)), route(route) {}
  ModalRoute* route;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const RouteScope&>(old).route != route;
  }
};

}  // namespace

// ---- Page transitions ---------------------------------------------------------------------------

const PageTransitionsData* PageTransitions::maybeOf(BuildContext& context) {
  // Looks the data up without a dependency, so later changes to it do not rebuild the caller.
  auto* w = context.findInherited<class PageTransitions>();
  return w ? &w->value() : nullptr;
}

Widget PageTransitions(PageTransitionsData data, Widget child) {
  return std::make_shared<const class PageTransitions>(std::move(data), std::move(child));
}

// Runs a page's entrance once and tells the route when it is done.
class RouteTransition : public StatefulWidget {
 public:
  RouteTransition(ModalRoute* route, Widget child) : route(route), child(std::move(child)) {}
  ModalRoute* route;
  Widget child;
  std::shared_ptr<StateBase> createState() const override;
};

class RouteTransitionState : public State<RouteTransition> {
 public:
  // The controller starts at 1, so a page that is not entering appears in its final place at once.
  // An entering page runs from 0, and the status listener is attached before that so completion
  // reaches entered(). If this state is created again later, entering_ is already false and the
  // entrance does not repeat.
  void initState() override {
    ModalRoute* route = widget().route;
    controller_ = std::make_shared<AnimationController>(AnimationControllerOptions{
        .duration = route->transition_->duration, .value = 1, .vsync = this});
    if (!route->entering_) return;
    controller_->addStatusListener([route](AnimationStatus s) {
      if (s == AnimationStatus::completed) route->entered();
    });
    (void)controller_->forward(0);
  }
  void dispose() override { controller_->stop(); }
  Widget build(BuildContext& context) override {
    // transition_ is set here, because createOverlayEntries() adds a RouteTransition only when it
    // is.
    return (*widget().route->transition_->builder)(context, controller_, widget().child);
  }

 private:
  std::shared_ptr<AnimationController> controller_;
};

std::shared_ptr<StateBase> RouteTransition::createState() const {
  return std::make_shared<RouteTransitionState>();
}

// ---- Route --------------------------------------------------------------------------------------

Route::~Route() {
  // A route destroyed without being popped still completes its future, with an empty result, so
  // nobody waits forever.
  if (!completer_.isCompleted()) completer_.complete(std::any());
}

bool Route::isCurrent() const {
  // complete() clears navigator_, so a route that has left the history is no longer current.
  return navigator_ && navigator_->topRoute() == this;
}

bool Route::popAllowed() const {
  // With no PopScope registered this is true; otherwise a single scope with canPop false is enough
  // to refuse.
  return std::all_of(popScopes_.begin(), popScopes_.end(),
                     [](PopScopeState* s) { return s->widget().props.canPop; });
}

void Route::notifyPopInvoked(bool didPop, const std::any& result) {
  // The loop runs over a copy, because a callback may register or remove scopes in popScopes_.
  auto scopes = popScopes_;
  const std::any value = popResult(result);
  for (auto* s : scopes)
    if (s->widget().props.onPopInvoked) s->widget().props.onPopInvoked(didPop, value);
}

void Route::install(NavigatorState* nav, const PageTransitionsData* entering) {
  navigator_ = nav;
  // A second install only sets the navigator again and keeps the entries. setHistory() relies on
  // this for routes that stay in the history.
  if (!entries_.empty()) return;
  setTransitionStatus(AnimationStatus::completed);
  // Must come before createOverlayEntries(), which reads entering_ to decide whether the page
  // entry starts opaque.
  if (entering) willEnter(*entering);
  entries_ = createOverlayEntries();
}

void Route::complete(std::any result, bool closing) {
  // Cleared before anyone is notified, so status listeners and code waiting on the result see that
  // the route has left.
  navigator_ = nullptr;
  if (closing && status_ != AnimationStatus::dismissed)
    setTransitionStatus(AnimationStatus::reverse);
  // Only the first completion counts; the destructor makes the same check.
  if (!completer_.isCompleted()) completer_.complete(popResult(std::move(result)));
}

base::Listenable::ListenerId Route::addStatusListener(std::function<void(AnimationStatus)> fn) {
  return statusListeners_.add(std::move(fn));
}

void Route::removeStatusListener(base::Listenable::ListenerId id) {
  statusListeners_.remove(id);
}

void Route::setTransitionStatus(AnimationStatus status) {
  // Listeners hear only real changes, and status_ is stored first so that they read the new value.
  if (status == status_) return;
  status_ = status;
  statusListeners_.notify(status);
}

// ---- ModalRoute ---------------------------------------------------------------------------------

ModalRoute* ModalRoute::of(BuildContext& context) {
  auto* s = context.dependOnInherited<RouteScope>();
  return s ? s->route : nullptr;
}

bool inRouteThatIsGoing(BuildContext& context) {
  // Found without a dependency: this runs outside builds.
  auto* s = context.findInherited<RouteScope>();
  return s && s->route && !s->route->isActive();
}

std::vector<std::shared_ptr<OverlayEntry>> ModalRoute::createOverlayEntries() {
  std::vector<std::shared_ptr<OverlayEntry>> out;
  // The barrier goes in before the page and so lies beneath it. Opaque routes need none.
  if (!options_.opaque) {
    out.push_back(OverlayEntry::create([this](BuildContext&) -> Widget {
      ModalBarrierProps p{.color = options_.barrierColor.value_or(Colors::transparent),
                          .dismissible = options_.barrierDismissible};
      if (options_.barrierDismissible) {
        p.gestures.onTap = [this] {
          // A tap counts only while this route is on top, and it goes through maybePop() so that a
          // PopScope can refuse.
          if (auto* nav = navigator(); nav && isCurrent()) base::unawaited(nav->maybePop());
        };
      }
      p.gestures.absorb = true;
      return std::make_shared<const Primitive<ModalBarrierProps>>(std::move(p));
    }));
  }
  page_ = OverlayEntry::create(
      [this](BuildContext&) -> Widget {
        // The builder's context is inside the route, so ModalRoute::of and Navigator::pop with
        // it reach this route.
        Widget scope = make<RouteScope>(
            this,
            FocusScope({.focusNode = scope_, .child = Builder({.builder = [this](BuildContext& c) {
                                               Widget content = options_.builder(c);
                                               // The frame wraps the content inside the Builder, so
                                               // it receives the same context as the page's own
                                               // builder.
                                               if (options_.frame)
                                                 content = options_.frame(c, std::move(content));
                                               return content;
                                             }})}));
        if (!transition_) return scope;
        return make<RouteTransition>(this, std::move(scope));
      },
      // An entering page lets what is below show until it covers it.
      options_.opaque && !entering_, options_.maintainState);
  out.push_back(page_);
  return out;
}

void ModalRoute::willEnter(const PageTransitionsData& t) {
  // Dialogs and sheets bring their own entrance; only pages take the app's.
  if (std::string_view(options_.kind) != "page" || !options_.opaque) return;
  // Without a builder or a positive duration, the route keeps the completed status that install()
  // gave it.
  if (!t.builder || t.duration <= base::Duration::zero()) return;
  transition_ = t;
  entering_ = true;
  setTransitionStatus(AnimationStatus::forward);
}

void ModalRoute::entered() {
  // The page becomes opaque only now; until this point the routes beneath had to stay visible.
  entering_ = false;
  setTransitionStatus(AnimationStatus::completed);
  if (page_) page_->setOpaque(options_.opaque);
}

std::shared_ptr<ModalRoute> PageRoute(WidgetBuilder builder, RouteSettings settings) {
  return std::make_shared<ModalRoute>(
      ModalRouteOptions{.builder = std::move(builder), .settings = std::move(settings)});
}

// ---- Navigator ----------------------------------------------------------------------------------

std::shared_ptr<StateBase> Navigator::createState() const {
  return std::make_shared<NavigatorState>();
}

Widget Navigator(NavigatorProps props) {
  return make<class Navigator>(std::move(props));
}

NavigatorState* Navigator::maybeOf(BuildContext& context, bool rootNavigator) {
  if (rootNavigator) {
    // When no root navigator is found, the search goes on with the nearest one.
    if (auto* root = context.findRootAncestorState<NavigatorState>()) return root;
  }
  // A context that is the navigator's own element counts as below it (a navigator key's context).
  if (auto* se = dynamic_cast<StatefulElement*>(&context.element()))
    if (auto* n = dynamic_cast<NavigatorState*>(se->state())) return n;
  return context.findAncestorState<NavigatorState>();
}

NavigatorState& Navigator::of(BuildContext& context, bool rootNavigator) {
  if (auto* n = maybeOf(context, rootNavigator)) return *n;
  throw std::logic_error("Navigator::of: no Navigator above this widget");
}

base::Future<std::any> Navigator::push(BuildContext& context, std::shared_ptr<Route> route) {
  return of(context).push(std::move(route));
}

// Closes the route that the context belongs to, not just whatever is on top. If that route lies
// under another, it is taken out from beneath and the top one stays.
void Navigator::pop(BuildContext& context, std::any result) {
  NavigatorState& nav = of(context);
  auto* scope = context.findInherited<RouteScope>();
  ModalRoute* own = scope ? scope->route : nullptr;
  // A context of an outer navigator's route, or the navigator's own, pops this one's top.
  bool ownIsHere = own && std::any_of(nav.history().begin(), nav.history().end(),
                                      [&](const auto& r) { return r.get() == own; });
  // Holds when there is no enclosing route, or when the route belongs to a different navigator. In
  // both cases the context does not name a route of this history.
  if (!own || (!ownIsHere && own->navigator() != nullptr && own->navigator() != &nav)) {
    nav.pop(std::move(result));
    return;
  }
  // A button in a dialog tapped twice shows why: the first pop takes the dialog out and clears its
  // navigator, and the second ends here instead of closing the page beneath.
  if (!ownIsHere) return;  // already popped or removed
  if (nav.topRoute() == own)
    nav.pop(std::move(result));
  else
    nav.removeRoute(own, std::move(result));
}

// Turns C strings into std::string, so a pop with a literal matches a caller waiting for
// std::string, and the text no longer depends on the original buffer. A null pointer becomes an
// empty result; other types pass through unchanged.
std::any popResult(std::any result) {
  const char* text = nullptr;
  if (auto* c = std::any_cast<const char*>(&result))
    text = *c;
  else if (auto* m = std::any_cast<char*>(&result))
    text = *m;
  else
    return result;
  return text ? std::any(std::string(text)) : std::any();
}

namespace detail {
void throwPopResultType(const std::type_info& popped, const std::type_info& wanted) {
  auto name = [](const std::type_info& t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : t.name();
    // __cxa_demangle allocates its result with malloc, so it must be freed, after the copy into
    // out. On failure d is null, which free accepts, and the raw name is used.
    std::free(d);
    return out;
  };
  throw std::logic_error("Navigator: a route waiting for " + name(wanted) +
                         " was popped with a value of type " + name(popped));
}
}  // namespace detail

base::Future<bool> Navigator::maybePop(BuildContext& context, std::any result) {
  return of(context).maybePop(std::move(result));
}

bool Navigator::canPop(BuildContext& context) {
  auto* n = maybeOf(context);
  return n && n->canPop();
}

void NavigatorState::initState() {
  for (auto& r : widget().props.initialRoutes) {
    // Installed without transitions, so the initial routes appear at once.
    r->install(this);
    history_.push_back(r);
  }
  // The handler and its caller may outlast this state, so they hold it weakly and check on each
  // key press.
  std::weak_ptr<StateBase> weak = shared_from_this();
  binding_ = &Binding::of(context());
  escapeHandler_ =
      binding_->focusManager().addFallbackHandler([weak](FocusNode&, const KeyEvent& k) {
        // Repeats are ignored, so holding Escape closes at most one route.
        if (k.type != KeyEventType::down || k.key != LogicalKey::escape)
          return KeyEventResult::ignored;
        auto self = std::static_pointer_cast<NavigatorState>(weak.lock());
        Route* top = self ? self->topRoute() : nullptr;
        if (!top || !top->closesOnEscape() || !self->canPop()) return KeyEventResult::ignored;
        base::unawaited(self->maybePop());
        // The key counts as handled even if a PopScope then refuses the pop.
        return KeyEventResult::handled;
      });
}

void NavigatorState::dispose() {
  if (binding_) binding_->focusManager().removeFallbackHandler(escapeHandler_);
  // The history is emptied before any route completes, so a callback that looks at the navigator
  // finds no half-removed routes. Passing false for closing skips the reverse status, as nothing
  // remains to animate.
  auto routes = std::move(history_);
  history_.clear();
  for (auto& r : routes) r->complete({}, false);
}

void NavigatorState::retire(std::shared_ptr<Route> route) {
  // Only the first route of a batch schedules the callback: if popUntil() removes three routes in
  // one go, one callback dismisses all three.
  bool first = retired_.empty();
  retired_.push_back(std::move(route));
  if (!first) return;
  std::weak_ptr<StateBase> weak = shared_from_this();
  Binding::of(context()).addPostFrameCallback([weak] {
    auto self = std::static_pointer_cast<NavigatorState>(weak.lock());
    if (!self) return;
    // The list is taken out before listeners run, so a route retired by one of them starts a new
    // batch.
    auto gone = std::move(self->retired_);
    self->retired_.clear();
    for (auto& r : gone) r->setTransitionStatus(AnimationStatus::dismissed);
  });
}

void NavigatorState::changed() {
  setState();
  if (widget().props.onHistoryChanged) widget().props.onHistoryChanged(*this);
}

const PageTransitionsData* NavigatorState::enteringTransitions() {
  // An empty history means the first page, which has nothing to enter over.
  if (history_.empty() || !mounted()) return nullptr;
  if (Binding::of(context()).metrics().disableAnimations) return nullptr;
  return PageTransitions::maybeOf(context());
}

base::Future<std::any> NavigatorState::push(std::shared_ptr<Route> route) {
  // Taken first, because the route pointer is moved into the history below.
  auto f = route->popped();
  route->install(this, enteringTransitions());
  history_.push_back(std::move(route));
  changed();
  // Focus moves into the new route; the old route's focus is given up.
  Binding::of(context()).focusManager().setPrimaryFocus(nullptr);
  return f;
}

void NavigatorState::pop(std::any result) {
  // The last route is never popped, so the navigator does not go blank this way.
  if (history_.size() <= 1) return;
  auto top = history_.back();
  history_.pop_back();
  // Runs after the route has left the history but before the result is moved into complete(), so
  // callbacks see the new top and an intact value.
  top->notifyPopInvoked(true, result);
  if (auto* m = &Binding::of(context()).focusManager(); m->primaryFocus()) {
    auto* ctx = m->primaryFocus()->context();
    // Focus is dropped if it sits in the popped route or has no context; focus held elsewhere is
    // left alone.
    if (!ctx || ModalRoute::of(*ctx) == top.get()) m->setPrimaryFocus(nullptr);
  }
  top->complete(std::move(result));
  retire(top);
  changed();
}

base::Future<bool> NavigatorState::maybePop(std::any result) {
  Route* top = topRoute();
  if (!top) return base::Future<bool>::ready(false);
  // Checked before canPop(), so a PopScope on the only route still hears of the attempt, with
  // didPop false. The returned future is already settled: true only if a route was popped.
  if (!top->popAllowed()) {
    top->notifyPopInvoked(false, result);
    return base::Future<bool>::ready(false);
  }
  if (!canPop()) return base::Future<bool>::ready(false);
  pop(std::move(result));
  return base::Future<bool>::ready(true);
}

base::Future<std::any> NavigatorState::pushReplacement(std::shared_ptr<Route> route,
                                                       std::any result) {
  auto f = route->popped();
  // Read before the old route is taken out. With a single page in the history, reading it later
  // would find the history empty and lose the entrance.
  const PageTransitionsData* entering = enteringTransitions();
  std::shared_ptr<Route> old;
  if (!history_.empty()) {
    old = history_.back();
    history_.pop_back();
  }
  route->install(this, entering);
  history_.push_back(std::move(route));
  if (old) {
    old->complete(std::move(result));
    retire(old);
  }
  changed();
  return f;
}

// Stops at the last route even if the predicate never holds. Each step is a plain pop(), so canPop
// of a PopScope is not consulted.
void NavigatorState::popUntil(const std::function<bool(const Route&)>& predicate) {
  while (history_.size() > 1 && !predicate(*history_.back())) pop();
}

void NavigatorState::removeRoute(Route* route, std::any result) {
  auto it =
      std::find_if(history_.begin(), history_.end(), [&](auto& r) { return r.get() == route; });
  if (it == history_.end()) return;
  // Holds the route after it is erased, since the history may have been its only owner.
  auto keep = *it;
  history_.erase(it);
  keep->complete(std::move(result));
  retire(keep);
  changed();
}

void NavigatorState::setHistory(std::vector<std::shared_ptr<Route>> routes) {
  // Read while the old history is still in place, because enteringTransitions() returns null for
  // an empty one.
  const PageTransitionsData* entering = enteringTransitions();
  auto old = std::move(history_);
  history_.clear();
  for (std::size_t i = 0; i < routes.size(); ++i) {
    auto& r = routes[i];
    // Only a new top page comes in visibly; those below it are covered anyway.
    bool isNewTop = i + 1 == routes.size() && std::find(old.begin(), old.end(), r) == old.end();
    // Going from [A, B] to [A, C], A keeps its entries, C enters with a transition, and B is
    // completed and retired below. Going to [A] runs no entrance, as A was there before.
    r->install(this, isNewTop ? entering : nullptr);
    history_.push_back(r);
  }
  for (auto& r : old) {
    if (std::find(history_.begin(), history_.end(), r) != history_.end()) continue;
    r->complete({});
    retire(r);
  }
  changed();
}

Widget NavigatorState::build(BuildContext&) {
  std::vector<std::shared_ptr<OverlayEntry>> entries;
  // History order is paint order: entries of later routes lie above those of earlier ones.
  for (auto& r : history_)
    for (auto& e : r->overlayEntries()) entries.push_back(e);
  return Overlay({.entries = std::move(entries)});
}

// ---- PopScope -----------------------------------------------------------------------------------

std::shared_ptr<StateBase> PopScope::createState() const {
  return std::make_shared<PopScopeState>();
}

Widget PopScope(PopScopeProps props) {
  return make<class PopScope>(std::move(props));
}

void PopScopeState::initState() {
  auto* scope = context().findInherited<RouteScope>();
  // Outside a route there is nothing to guard, so the scope registers nowhere.
  if (!scope) return;
  // Held weakly because the route may be destroyed before this state is disposed.
  route_ = scope->route->weak_from_this();
  scope->route->popScopes_.push_back(this);
}

void PopScopeState::dispose() {
  auto route = route_.lock();
  if (!route) return;
  auto& v = route->popScopes_;
  // The route stores plain pointers to its scopes, so this one must be removed before it dies, or
  // popAllowed() would read a destroyed state.
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

}  // namespace ui
