#include "engine/testing/widget_tester.h"

#include "engine/layout/frame_layout.h"
#include "engine/layout/viewport.h"

#if UI_TESTING_GTEST
#include <gtest/gtest.h>
#endif

#include <glib.h>

#include <algorithm>

#include "base/debug_log.h"
#include "base/future.h"
#include "base/run_loop.h"
#include "engine/core/focus.h"
#include "engine/core/pointer.h"
#include "engine/widgets/text.h"

namespace ui {

namespace {

RenderElement* findKindBelow(Element& e, const char* kind) {
  RenderElement* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& x) {
    if (auto* r = dynamic_cast<RenderElement*>(&x)) {
      if (r->renderWidget().hidesChildren()) return;
      if (std::string(r->kind()) == kind) found = r;  // the last one paints on top
    }
    x.visitChildren(walk);
  };
  walk(e);
  return found;
}

Rect intersect(Rect a, Rect b) {
  double left = std::max(a.left, b.left), top = std::max(a.top, b.top);
  double right = std::min(a.left + a.width, b.left + b.width);
  double bottom = std::min(a.top + a.height, b.top + b.height);
  return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

// Children of these primitives are painted over each other, later ones on top.
bool stacksChildren(const Element& e) {
  auto* r = dynamic_cast<const RenderElement*>(&e);
  if (!r) return false;
  std::string kind = r->kind();
  return kind == "Overlay" || kind == "Scaffold" || kind == "Stack";
}

// The topmost modal barrier painted over target (a dialog's, an open drawer's), if any.
RenderElement* barrierAbove(Element* target) {
  RenderElement* top = nullptr;
  Element* below = target;
  for (Element* p = target->parent(); p; below = p, p = p->parent()) {
    if (!stacksChildren(*p)) continue;
    bool after = false;
    RenderElement* here = nullptr;
    p->visitChildren([&](Element& child) {
      if (&child == below) {
        after = true;
        return;
      }
      if (!after) return;
      if (auto* b = findKindBelow(child, "ModalBarrier")) here = b;
    });
    // An outer container's later children paint over everything inside an earlier one.
    if (here) top = here;
  }
  return top;
}

TextInputClient* findEditableBelow(Element& e) {
  return findTextInputBelow(e);
}

// Work posted by the last frame (continuations, post-frame rebuilds) gets its frames at the same
// moment; animations wait for time to pass.
void settleFrames(Binding& binding, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    bool ran = base::drainPendingTasks();
    if (!ran && !binding.buildOwner().hasDirtyElements()) return;
    binding.drawFrame();
    binding.takeFrameChanges();
  }
  throw std::runtime_error("WidgetTester: still building after " + std::to_string(maxFrames) +
                           " frames at the same moment");
}

}  // namespace

WidgetTester::WidgetTester(TesterOptions o) {
  clock_ = base::FakeClock::installed();
  if (!clock_) {
    ownClock_ = std::make_unique<base::FakeClock>();
    clock_ = ownClock_.get();
  }
  base::setUnhandledErrorHandler(
      [this](std::exception_ptr e) { errors_.push_back(base::describeError(e)); });
  previousClipboard_ = Clipboard::installed();
  Clipboard::install(clipboard_);
  previousPrimary_ = PrimarySelection::installed();
  PrimarySelection::install(primary_);
  binding_ = std::make_unique<Binding>();
  WindowMetrics m;
  m.size = o.size;
  m.platformBrightness = o.brightness;
  m.textScaleFactor = o.textScaleFactor;
  m.disableAnimations = o.disableAnimations;
  m.locales = {o.locale};
  binding_->setMetrics(m);
  if (o.layout) binding_->setFrameLayout(std::make_shared<EngineLayout>());
  strictTaps_ = o.strictTaps;
}

WidgetTester::~WidgetTester() {
  binding_.reset();
  base::drainPendingTasks();
  base::setUnhandledErrorHandler({});
  Clipboard::install(previousClipboard_);
  PrimarySelection::install(previousPrimary_);
  // An error the test did not take with takeErrors() fails it.
  for (const auto& e : errors_) {
#if UI_TESTING_GTEST
    ADD_FAILURE() << "error not taken by the test: " << e;
#else
    base::debugConsole("WidgetTester: error not taken: " + e);
#endif
  }
}

Element& WidgetTester::root() const {
  if (!binding_->rootElement()) throw std::logic_error("WidgetTester: pumpWidget first");
  return *binding_->rootElement();
}

void WidgetTester::frame() {
  base::drainPendingTasks();
  binding_->drawFrame();
  binding_->takeFrameChanges();
}

void WidgetTester::settle() {
  frame();
  settleFrames(*binding_, kMaxSettleFrames);
}

void WidgetTester::pumpWidget(Widget w) {
  binding_->attachRootWidget(std::move(w));
  frame();
}

void WidgetTester::advance(base::Duration d) {
  clock_->advance(d);
  base::drainPendingTasks();
}

void WidgetTester::pump(base::Duration d) {
  if (d > base::Duration::zero()) clock_->advance(d);
  frame();
}

void WidgetTester::pumpUntil(const std::function<bool()>& done, const std::string& what) {
  const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) {
#if UI_TESTING_GTEST
      ADD_FAILURE() << "timed out waiting for " << what;
#else
      base::debugConsole("WidgetTester: timed out waiting for " + what);
#endif
      return;
    }
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // Small steps: the fake clock must not run past the time limits of what is awaited.
    pump(std::chrono::milliseconds(1));
  }
  pumpAndSettle();
}

int WidgetTester::pumpAndSettle(base::Duration step, int maxFrames) {
  int frames = 0;
  bool landed = false;
  do {
    pump(step);
    ++frames;
    if (frames > maxFrames) throw std::runtime_error("pumpAndSettle: still animating");
    // A read the frame started on a database thread lands at this moment, with the frames it
    // asks for: no frame is pending while it runs, and the loop would stop before it landed.
    // Those frames may start the next read, or leave a timer for the next step (as a read done
    // inside the frame would have), so a landing always earns one more step.
    landed = false;
    while (base::settleBackgroundWork()) {
      settleFrames(*binding_, kMaxSettleFrames);
      landed = true;
    }
  } while (landed || binding_->hasScheduledFrame() || binding_->hasActiveTickers());
  return frames;
}

void WidgetTester::updateMetrics(const std::function<void(WindowMetrics&)>& change) {
  auto m = binding_->metrics();
  change(m);
  binding_->setMetrics(m);
}

void WidgetTester::setWindowSize(Size size) {
  updateMetrics([&](WindowMetrics& m) { m.size = size; });
}
void WidgetTester::setViewInsets(EdgeInsets insets) {
  updateMetrics([&](WindowMetrics& m) { m.viewInsets = insets; });
}
void WidgetTester::setBrightness(Brightness b) {
  updateMetrics([&](WindowMetrics& m) { m.platformBrightness = b; });
}
void WidgetTester::setLocale(Locale l) {
  updateMetrics([&](WindowMetrics& m) { m.locales = {l}; });
}
void WidgetTester::setTextScaleFactor(double f) {
  updateMetrics([&](WindowMetrics& m) { m.textScaleFactor = f; });
}

std::vector<Element*> WidgetTester::findAll(const Finder& f) const {
  return ui::findAll(root(), f);
}

Element& WidgetTester::findOne(const Finder& f) const {
  auto all = findAll(f);
  if (all.size() != 1)
    throw std::logic_error("expected exactly one match of " + f.description + ", found " +
                           std::to_string(all.size()));
  return *all.front();
}

RenderElement* WidgetTester::firstRenderBelow(Element& e) const {
  if (auto* r = dynamic_cast<RenderElement*>(&e)) return r;
  RenderElement* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& x) {
    if (found) return;
    if (auto* r = dynamic_cast<RenderElement*>(&x)) {
      found = r;
      return;
    }
    x.visitChildren(walk);
  };
  e.visitChildren(walk);
  if (!found) throw std::logic_error("no primitive below " + e.widget()->typeName());
  return found;
}

std::vector<RenderElement*> WidgetTester::pathFor(const Finder& f, bool pressing) {
  Element& target = findOne(f);
  pointerAt_ = {};
  if (RenderElement* barrier = barrierAbove(&target)) {
    if (auto r = laidOutRect(target)) pointerAt_ = {r->left + r->width / 2, r->top + r->height / 2};
    return hitPathFrom(barrier);
  }
  if (isOffstage(target))
    throw std::logic_error("cannot reach " + f.description + ": it is offstage (hidden)");
  RenderElement* primitive = firstRenderBelow(target);
  if (!pressing) return hitPathFrom(primitive);
  auto point = checkReachable(f, *primitive);
  pointerAt_ = point.value_or(Offset{});
  // A press on a wrapper lands on what lies under the pointer inside it (the button a tooltip
  // wraps), as it would in a window.
  if (auto* layout = point ? EngineLayout::of(*binding_) : nullptr) {
    std::vector<RenderElement*> under;
    for (Element* e : layout->elementsAt(*point))
      if (auto* r = dynamic_cast<RenderElement*>(e)) under.push_back(r);
    if (!under.empty() && under.front() != primitive &&
        std::find(under.begin(), under.end(), primitive) != under.end())
      return under;
  }
  return hitPathFrom(primitive);
}

std::optional<Offset> WidgetTester::checkReachable(const Finder& f, RenderElement& primitive) {
  auto* layout = EngineLayout::of(*binding_);
  RenderBox* box = layout ? layout->tree().boxFor(primitive.id()) : nullptr;
  if (!box || !box->hasSize()) return std::nullopt;
  Rect r = box->globalRect();
  Offset middle{r.left + r.width / 2, r.top + r.height / 2};
  if (!strictTaps_) return middle;
  auto describe = [](double v) {
    std::string s = std::to_string(v);
    return s.substr(0, s.find('.') == std::string::npos ? s.size() : s.find('.') + 2);
  };
  if (r.width <= 0 || r.height <= 0)
    throw std::logic_error("cannot tap " + f.description + ": it has no size (" + describe(r.width) +
                           " by " + describe(r.height) + ")");
  // A pointer can only land on the part that shows: inside the window and inside every scroll
  // view around the target (they clip what lies beyond their edges).
  Size window = binding_->metrics().size;
  Rect shown = intersect(r, {0, 0, window.width, window.height});
  bool scrolled = false;
  for (RenderBox* at = box->parent(); at; at = at->parent()) {
    if (!dynamic_cast<RenderListViewport*>(at) && !dynamic_cast<RenderScrollView*>(at)) continue;
    scrolled = true;
    shown = intersect(shown, at->globalRect());
  }
  if (shown.width <= 0 || shown.height <= 0) {
    Rect inWindow = intersect(r, {0, 0, window.width, window.height});
    std::string where = inWindow.width > 0 && inWindow.height > 0 ? "it is scrolled out of view"
                                                                  : "it lies outside the window";
    throw std::logic_error("cannot tap " + f.description + ": " + where +
                           (scrolled ? " (ensureVisible scrolls it into view)" : ""));
  }
  Offset centre{shown.left + shown.width / 2, shown.top + shown.height / 2};
  // The pointer lands on the innermost box that takes it: the target, something inside it or
  // the surface it sits on (a button around its label) are all the target; anything else lies
  // over it.
  HitTestResult hits = layout->tree().hitTest(centre);
  auto within = [](const RenderBox* inner, const RenderBox* outer) {
    for (const RenderBox* b = inner; b; b = b->parent())
      if (b == outer) return true;
    return false;
  };
  if (!hits.empty()) {
    RenderBox* landed = hits.path().front().box;
    if (within(landed, box) || within(box, landed)) return centre;
  }
  std::string over = hits.empty() ? "nothing" : hits.path().front().box->kindName();
  throw std::logic_error("cannot tap " + f.description + ": " + over + " lies over it");
}

void WidgetTester::sendPointer(const Finder& f, const PointerEvent& e) {
  const bool pressing =
      e.type == PointerEventType::down || e.type == PointerEventType::hover;
  binding_->pointerRouter().dispatch(e, pathFor(f, pressing));
  settle();
}

void WidgetTester::tap(const Finder& f) {
  auto path = pathFor(f);
  binding_->pointerRouter().dispatch({.type = PointerEventType::down, .position = pointerAt_}, path);
  binding_->pointerRouter().dispatch({.type = PointerEventType::up, .position = pointerAt_}, path);
  settle();
}

void WidgetTester::secondaryTap(const Finder& f) {
  auto path = pathFor(f);
  binding_->pointerRouter().dispatch(
      {.type = PointerEventType::down, .position = pointerAt_, .buttons = kSecondaryButton}, path);
  binding_->pointerRouter().dispatch(
      {.type = PointerEventType::up, .position = pointerAt_, .buttons = 0}, path);
  settle();
}

void WidgetTester::doubleTap(const Finder& f) {
  auto path = pathFor(f);
  auto& router = binding_->pointerRouter();
  router.dispatch({.type = PointerEventType::down, .position = pointerAt_}, path);
  router.dispatch({.type = PointerEventType::up, .position = pointerAt_}, path);
  advance(std::chrono::milliseconds(50));
  router.dispatch({.type = PointerEventType::down, .position = pointerAt_}, path);
  router.dispatch({.type = PointerEventType::up, .position = pointerAt_}, path);
  settle();
}

void WidgetTester::longPress(const Finder& f) {
  auto path = pathFor(f);
  binding_->pointerRouter().dispatch({.type = PointerEventType::down, .position = pointerAt_}, path);
  pump(std::chrono::milliseconds(1000));
  binding_->pointerRouter().dispatch({.type = PointerEventType::up, .position = pointerAt_}, path);
  settle();
}

void WidgetTester::hover(const Finder& f) {
  auto path = pathFor(f);
  binding_->pointerRouter().dispatch(
      {.type = PointerEventType::hover, .position = pointerAt_, .buttons = 0}, path);
  settle();
}

void WidgetTester::hoverExit() {
  binding_->pointerRouter().dispatch({.type = PointerEventType::exit, .buttons = 0}, {});
  settle();
}

void WidgetTester::drag(const Finder& f, Offset by) {
  auto path = pathFor(f);
  auto& router = binding_->pointerRouter();
  // From the middle of what was found, where frames are laid out.
  Offset start{100, 100};
  if (auto r = path.empty() ? std::nullopt : laidOutRect(*path.front()))
    start = {r->left + r->width / 2, r->top + r->height / 2};
  router.dispatch({.type = PointerEventType::down, .position = start}, path);
  const int steps = 5;
  for (int i = 1; i <= steps; ++i) {
    Offset p{start.dx + by.dx * i / steps, start.dy + by.dy * i / steps};
    router.dispatch({.type = PointerEventType::move, .position = p}, path);
  }
  router.dispatch({.type = PointerEventType::up, .position = start + by}, path);
  settle();
}

void WidgetTester::ensureVisible(const Finder& f) {
  // A scroll may move the target under another scroll view's edge: a few rounds settle it. Each
  // round finds it again, since a scroll may build it anew.
  for (int round = 0; round < 4 && ui::ensureVisible(findOne(f)); ++round) settle();
}

void WidgetTester::showKeyboard(const Finder& f) {
  auto* field = findEditableBelow(findOne(f));
  if (!field) throw std::logic_error("no text field at " + f.description);
  field->requestFocus();
  settle();
}

void WidgetTester::enterText(const Finder& f, const std::string& text) {
  auto* field = findEditableBelow(findOne(f));
  if (!field) throw std::logic_error("no text field at " + f.description);
  field->requestFocus();
  field->userEdited(text);
  settle();
}

KeyEventResult WidgetTester::sendKeyEvent(const KeyEvent& e) {
  auto r = binding_->focusManager().dispatchKey(e);
  settle();
  return r;
}

KeyEventResult WidgetTester::sendKey(LogicalKey key, bool shift, bool control) {
  KeyEvent e{.type = KeyEventType::down, .key = key, .shift = shift, .control = control};
  auto r = binding_->focusManager().dispatchKey(e);
  e.type = KeyEventType::up;
  binding_->focusManager().dispatchKey(e);
  settle();
  return r;
}

void WidgetTester::tapBarrier() {
  auto all = findAll(find::byKind("ModalBarrier"));
  if (all.empty()) throw std::logic_error("tapBarrier: no modal barrier shown");
  auto path = hitPathFrom(static_cast<RenderElement*>(all.back()));
  binding_->pointerRouter().dispatch({.type = PointerEventType::down}, path);
  binding_->pointerRouter().dispatch({.type = PointerEventType::up}, path);
  settle();
}

std::vector<std::string> WidgetTester::takeErrors() {
  auto out = std::move(errors_);
  errors_.clear();
  return out;
}

std::string WidgetTester::snackBarText() const {
  std::string text;
  for (Element* e : findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
    text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
  return text;
}

}  // namespace ui
