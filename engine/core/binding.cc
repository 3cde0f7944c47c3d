/*
 * Runs a window's frames and finds the binding that code should use. A change calls
 * scheduleFrame(), which asks the embedder once. drawFrame() then ticks tickers, rebuilds dirty
 * elements, lays out and runs post-frame callbacks, in that order, with phase_ recording the
 * stage. The free functions look up the current binding and forward to its layout, giving an empty
 * answer when there is none.
 */
#include "engine/core/binding.h"

#include <stdexcept>

#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/focus.h"
#include "engine/core/framework_errors.h"
#include "engine/core/media_query.h"
#include "engine/core/pointer.h"

namespace ui {

namespace {
Binding* g_instance = nullptr;
}

// The delegated constructor has finished by the time this throws, so the destructor runs; it
// leaves g_instance alone because that points to the other binding.
Binding::Binding() : Binding(Detached{}) {
  if (g_instance) throw std::logic_error("a ui::Binding exists already in this process");
  g_instance = this;
}

Binding::Binding(Detached)
    : measurer_(std::make_shared<HeadlessTextMeasurer>()),
      focus_(std::make_unique<FocusManager>()),
      pointer_(std::make_unique<PointerRouter>(&owner_)),
      handle_(std::make_shared<Binding*>(this)) {
  owner_.setBinding(this);
  owner_.onBuildScheduled = [this] { scheduleFrame(); };
  owner_.onDeactivate = [this](Element& top, Element& parent) {
    focus_->subtreeLeaving(top, parent);
  };
}

Binding::~Binding() {
  // The tree unmounts first, while the focus manager and pointer router still exist for code that
  // runs on the way out.
  detachRootWidget();
  pointer_.reset();
  *handle_ = nullptr;
  if (g_instance == this) g_instance = nullptr;
}

// previous_ is read before the body overwrites g_instance. Scopes must close in reverse order of
// opening, or an outer binding is restored too early.
Binding::Scope::Scope(Binding& b) : previous_(g_instance), ambient_(b.handle_) {
  g_instance = &b;
}

Binding::Scope::~Scope() {
  g_instance = previous_;
}

Binding& Binding::instance() {
  if (!g_instance) throw std::logic_error("no ui::Binding: create one (or a WidgetTester) first");
  return *g_instance;
}

Binding* Binding::maybeInstance() {
  // Work that resumes after an await (a service's coroutine) carries the binding it began in.
  if (const auto& ambient = base::ambientContext()) {
    // The ambient pointer is a binding's handle_, which holds null once that binding is destroyed;
    // the lookup then falls through to g_instance.
    if (Binding* b = *static_cast<Binding**>(ambient.get())) return b;
  }
  return g_instance;
}

Binding& Binding::of(const BuildContext& c) {
  return of(c.element());
}

// The element's own owner comes first, so this works with no Scope open. Without an owner or its
// binding it falls back to instance(), which may throw.
Binding& Binding::of(const Element& e) {
  if (BuildOwner* owner = e.owner(); owner && owner->binding()) return *owner->binding();
  return instance();
}

void Binding::attachRootWidget(Widget app) {
  detachRootWidget();
  root_ = WindowScope(std::move(app))->createElement();
  // Mounting builds the whole tree at once, outside any frame.
  const FramePhase before = phase_;
  phase_ = FramePhase::building;
  try {
    root_->mountAsRoot(&owner_);
  } catch (...) {
    phase_ = before;
    throw;
  }
  phase_ = before;
  scheduleFrame();
}

void Binding::detachRootWidget() {
  if (!root_) return;
  // The removed primitives stay listed for the next takeFrameChanges(), so a renderer lets go of
  // the old tree's native widgets; unmounting already dropped them from the updated list.
  root_->unmount();
  root_.reset();
  owner_.finalizeTree();
}

// Requests collapse into one until drawFrame() clears the flag. The flag is set before the handler
// runs, so a handler that calls back in returns at once.
void Binding::scheduleFrame() {
  if (framePending_) return;
  framePending_ = true;
  if (onFrameRequest_) onFrameRequest_();
}

void Binding::drawFrame() {
  if (inFrame_) return;
  inFrame_ = true;
  framePending_ = false;
  frameMicros_ = base::Clock::current().monotonicMicros();
  ++frameCount_;
  phase_ = FramePhase::building;
  // Ticks a copy, since a tick may register or unregister tickers. One unregistered by an earlier
  // tick is skipped; one registered now waits for the next frame.
  auto tickers = tickers_;
  for (auto& [id, t] : tickers) {
    if (!tickers_.count(id)) continue;
    try {
      t->tick(frameMicros_);
    } catch (...) {
      reportFrameworkError(std::current_exception());
    }
  }
  owner_.buildScope();
  phase_ = FramePhase::layingOut;
  if (layout_ && root_) {
    try {
      layout_->layoutFrame(*this);
    } catch (...) {
      reportFrameworkError(std::current_exception());
    }
  }
  phase_ = FramePhase::postFrameCallbacks;
  // Taken out of the member first, so a callback added by one of these lands in postFrame_ for the
  // next frame instead of extending this loop.
  auto callbacks = std::move(postFrame_);
  postFrame_.clear();
  for (auto& cb : callbacks) {
    try {
      cb();
    } catch (...) {
      reportFrameworkError(std::current_exception());
    }
  }
  phase_ = FramePhase::idle;
  inFrame_ = false;
  // Clearing the flag makes scheduleFrame() call the handler even if something already asked
  // during this frame.
  if (!tickers_.empty() || owner_.hasDirtyElements()) {
    framePending_ = false;
    scheduleFrame();
  }
}

FramePhase Binding::framePhase() const {
  // Covers builds that run during layout: phase_ is layingOut then, but the tree is changing.
  if (owner_.isBuilding()) return FramePhase::building;
  return phase_;
}

std::optional<Rect> laidOutRect(const Element& e) {
  auto* b = Binding::maybeInstance();
  auto* layout = b ? b->frameLayout() : nullptr;
  return layout ? layout->rectOf(e) : std::nullopt;
}

std::vector<Element*> elementsAt(Offset position) {
  auto* b = Binding::maybeInstance();
  auto* layout = b ? b->frameLayout() : nullptr;
  return layout ? layout->elementsAt(position) : std::vector<Element*>{};
}

std::optional<EnclosingScroll> enclosingScroll(const Element& e, Axis axis) {
  auto* b = Binding::maybeInstance();
  auto* layout = b ? b->frameLayout() : nullptr;
  return layout ? layout->enclosingScroll(e, axis) : std::nullopt;
}

bool ensureVisible(const Element& e) {
  auto* b = Binding::maybeInstance();
  if (!b) return false;
  if (auto* layout = b->frameLayout()) return layout->ensureVisible(e);
  return b->ensureVisibleHandler() && b->ensureVisibleHandler()(e);
}

namespace {

// A keyed element without a rectangle does not count, and the search goes on below it.
// visitChildren() offers no early exit, so found only stops further recursion.
bool laysOut(const Element& e, const Key& key) {
  if (e.widget() && e.widget()->key() == key && laidOutRect(e)) return true;
  bool found = false;
  e.visitChildren([&](Element& child) { found = found || laysOut(child, key); });
  return found;
}

}  // namespace

void whenLaidOut(Key key, std::function<void()> then) {
  Binding& binding = Binding::instance();
  if (binding.rootElement() && laysOut(*binding.rootElement(), key)) {
    then();
    return;
  }
  // A callback added during a frame's callbacks runs at the end of the next frame, and asks for
  // no frame of its own: the watch costs nothing while nothing changes.
  binding.addPostFrameCallback(
      [key = std::move(key), then = std::move(then)]() mutable {
        whenLaidOut(std::move(key), std::move(then));
      });
}

// Added by a ticker or a build, fn still runs at the end of the current frame; outside a frame it
// requests one.
void Binding::addPostFrameCallback(std::function<void()> fn) {
  postFrame_.push_back(std::move(fn));
  if (!inFrame_) scheduleFrame();
}

bool Binding::hasActiveTickers() const {
  return !tickers_.empty();
}

// Stores a bare pointer, so a ticker must unregister before it is destroyed. Ids are not reused,
// which keeps the check in drawFrame() exact.
std::uint64_t Binding::registerTicker(Ticker* t) {
  auto id = nextTicker_++;
  tickers_[id] = t;
  return id;
}

void Binding::unregisterTicker(std::uint64_t id) {
  tickers_.erase(id);
}

void Binding::setMetrics(WindowMetrics m) {
  if (m == metrics_) return;
  metrics_ = std::move(m);
  metricsChanged_.notifyListeners();
}

void Binding::handleLifecycleStateChanged(AppLifecycleState state) {
  if (state == lifecycle_) return;
  lifecycle_ = state;
  // Iterates a copy so listeners may add or remove others; one removed meanwhile is not called.
  auto listeners = lifecycleListeners_;
  for (auto& [id, fn] : listeners)
    if (lifecycleListeners_.count(id)) fn(state);
}

base::Listenable::ListenerId Binding::addLifecycleListener(
    std::function<void(AppLifecycleState)> fn) {
  auto id = nextLifecycleId_++;
  lifecycleListeners_[id] = std::move(fn);
  return id;
}

void Binding::removeLifecycleListener(base::Listenable::ListenerId id) {
  lifecycleListeners_.erase(id);
}

}  // namespace ui
