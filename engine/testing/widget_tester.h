// Runs widgets headless: a binding with a fake clock, frames on demand, finders and simulated
// input. Errors that reach the unhandled-error handler are collected; any the test has not taken
// with takeErrors() by the end fails it.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "engine/core/binding.h"
#include "engine/core/clipboard.h"
#include "engine/core/element.h"
#include "engine/core/keyboard.h"
#include "engine/testing/finders.h"

namespace ui {

struct TesterOptions {
  Size size{1280, 720};
  Locale locale{"en", "US"};
  Brightness brightness = Brightness::light;
  double textScaleFactor = 1.0;
  // Lays every frame out with the engine's layout, so geometry is real.
  bool layout = true;
  // Taps fail unless the target has a size, shows in the window (not scrolled out of its scroll
  // views) and is what a pointer at the centre of its visible part lands on (needs layout).
  bool strictTaps = true;
  // The desktop's reduce-motion setting. On by default, so a pushed page shows at once; tests of
  // page transitions turn it off.
  bool disableAnimations = true;
};

class WidgetTester {
 public:
  explicit WidgetTester(TesterOptions options = {});
  ~WidgetTester();
  WidgetTester(const WidgetTester&) = delete;
  WidgetTester& operator=(const WidgetTester&) = delete;

  Binding& binding() { return *binding_; }
  base::FakeClock& clock() { return *clock_; }
  // The clipboard the widgets see while this tester lives: in memory, empty at the start.
  InMemoryClipboard& clipboard() { return *clipboard_; }
  // The primary selection likewise.
  InMemoryClipboard& primarySelection() { return *primary_; }

  // Mounts w as the whole app and draws a frame.
  void pumpWidget(Widget w);
  // Moves fake time by d (firing due timers), runs posted tasks, then draws a frame.
  void pump(base::Duration d = base::Duration::zero());
  // Pumps in steps until no frame is pending and no ticker runs (timers further off, such as a
  // snack bar's, are not waited for). Returns the number of frames; throws after maxFrames.
  int pumpAndSettle(base::Duration step = std::chrono::milliseconds(100), int maxFrames = 500);
  // Runs the real main loop (where a backend's answers arrive) and pumps frames in 1 ms steps of
  // the fake clock until done holds, then settles; fails the test after 30 s of real time.
  void pumpUntil(const std::function<bool()>& done, const std::string& what);
  // Moves fake time without drawing.
  void advance(base::Duration d);

  void setWindowSize(Size size);
  void setViewInsets(EdgeInsets insets);
  void setBrightness(Brightness b);
  void setLocale(Locale l);
  void setTextScaleFactor(double f);

  // Finding.
  std::vector<Element*> findAll(const Finder& f) const;
  // Exactly one match, else throws with the finder's description.
  Element& findOne(const Finder& f) const;
  bool exists(const Finder& f) const { return !findAll(f).empty(); }
  std::size_t count(const Finder& f) const { return findAll(f).size(); }
  // The texts of the snack bars shown, run together; empty while none shows.
  std::string snackBarText() const;
  // The widget, as W, of the single match.
  template <typename W>
  const W& widget(const Finder& f) const {
    auto* w = dynamic_cast<const W*>(findOne(f).widget().get());
    if (!w) throw std::logic_error("widget of " + f.description + " is not the type asked for");
    return *w;
  }
  // The primitive properties P at (or first below) the single match.
  template <typename P>
  const P& props(const Finder& f) const {
    if (auto* p = firstRenderBelow(findOne(f))->propsAs<P>()) return *p;
    throw std::logic_error("no " + std::string(P::kind) + " at " + f.description);
  }
  template <typename S>
  S& state(const Finder& f) const {
    auto* se = dynamic_cast<StatefulElement*>(&findOne(f));
    auto* s = se ? dynamic_cast<S*>(se->state()) : nullptr;
    if (!s) throw std::logic_error("no state of the type asked for at " + f.description);
    return *s;
  }

  // Input. Each action then draws frames until nothing is left to build at that moment, like the
  // event loop would. A tap on something under a modal barrier (a dialog's, an open drawer's)
  // reaches the barrier; one on something offstage fails.
  void tap(const Finder& f);
  void secondaryTap(const Finder& f);
  void doubleTap(const Finder& f);
  void longPress(const Finder& f);
  void hover(const Finder& f);
  void hoverExit();
  void drag(const Finder& f, Offset by);
  // Scrolls the scroll views around what f finds until it shows (needs layout), then settles.
  void ensureVisible(const Finder& f);
  // Sends raw pointer events (buttons mask, device kind) to the primitives under f.
  void sendPointer(const Finder& f, const PointerEvent& e);
  // Focuses the text field under f and replaces its text (input filters apply).
  void enterText(const Finder& f, const std::string& text);
  void showKeyboard(const Finder& f);
  // Down then up (Enter, Tab, arrows...).
  KeyEventResult sendKey(LogicalKey key, bool shift = false, bool control = false);
  KeyEventResult sendKeyEvent(const KeyEvent& e);
  // Taps the topmost modal barrier.
  void tapBarrier();

  // Errors collected since the last take.
  std::vector<std::string> takeErrors();
  const std::vector<std::string>& errors() const { return errors_; }

  Element& root() const;

 private:
  void updateMetrics(const std::function<void(WindowMetrics&)>& change);
  RenderElement* firstRenderBelow(Element& e) const;
  // `pressing`: the pointer goes down here, so the target must be reachable; later events of a
  // gesture go where the press went, however the target has moved since.
  std::vector<RenderElement*> pathFor(const Finder& f, bool pressing = true);
  // Where a pointer lands on the target (none before layout). With strict taps the target must
  // have a size, show in the window and be what a pointer there lands on; otherwise the tap
  // fails with the reason.
  std::optional<Offset> checkReachable(const Finder& f, RenderElement& primitive);
  void frame();
  // Frames until nothing is left to build at this moment (after each action).
  void settle();
  static constexpr int kMaxSettleFrames = 100;

  std::unique_ptr<base::FakeClock> ownClock_;
  base::FakeClock* clock_;
  std::unique_ptr<Binding> binding_;
  std::shared_ptr<InMemoryClipboard> clipboard_ = std::make_shared<InMemoryClipboard>();
  bool strictTaps_ = true;
  Offset pointerAt_;  // where the last action's pointer went down
  std::shared_ptr<ClipboardPlatform> previousClipboard_;
  std::shared_ptr<InMemoryClipboard> primary_ = std::make_shared<InMemoryClipboard>();
  std::shared_ptr<ClipboardPlatform> previousPrimary_;
  std::vector<std::string> errors_;
};

}  // namespace ui
