// The engine of one window: the root of the element tree, the build owner and the frame scheduler.
// The embedder (GTK renderer) or the headless tester creates one and drives its frames.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/change_notifier.h"
#include "base/future.h"
#include "engine/core/build_owner.h"
#include "engine/core/geometry.h"
#include "engine/core/locale.h"
#include "engine/core/text_measure.h"
#include "engine/core/widget.h"

namespace ui {

class BuildContext;
class FocusManager;
class PointerRouter;

enum class AppLifecycleState { resumed, inactive, paused, hidden, detached };

// Where the frame scheduler is: between frames, building (tickers and dirty elements), laying
// out, or running the post-frame callbacks. Work that must not change the tree mid-build asks it.
enum class FramePhase { idle, building, layingOut, postFrameCallbacks };

// What the window tells the tree: MediaQuery is built from it.
struct WindowMetrics {
  Size size{1280, 720};
  EdgeInsets viewInsets;  // e.g. an on-screen keyboard
  EdgeInsets padding;     // safe area
  Brightness platformBrightness = Brightness::light;
  double textScaleFactor = 1.0;
  double devicePixelRatio = 1.0;
  // The desktop asks for less motion; page transitions are skipped.
  bool disableAnimations = false;
  std::vector<Locale> locales{Locale{"en", "US"}};
  bool operator==(const WindowMetrics&) const = default;
};

class Binding;
class ScrollController;

// A scroll view or list around an element, as laid out.
struct EnclosingScroll {
  ScrollController* controller = nullptr;
  Rect viewport;  // in window coordinates
  bool reverse = false;
};

// Lays out what a frame built, before its post-frame callbacks run; the engine's layout library
// provides one, installed by the host or the tester.
class FrameLayout {
 public:
  virtual ~FrameLayout() = default;
  // May build again (a lazy list asking for the rows its view needs).
  virtual void layoutFrame(Binding& binding) = 0;
  // Where the nearest primitive at or below e was laid out, in window coordinates; none before
  // its first layout.
  virtual std::optional<Rect> rectOf(const Element& e) const = 0;
  // The primitives under a point of the window, innermost first.
  virtual std::vector<Element*> elementsAt(Offset position) const = 0;
  // Scrolls the scroll views around e so that it shows; false when nothing had to move.
  virtual bool ensureVisible(const Element& e) = 0;
  // The innermost scroll view or list around e that scrolls along axis.
  virtual std::optional<EnclosingScroll> enclosingScroll(const Element& e, Axis axis) const {
    (void)e, (void)axis;
    return std::nullopt;
  }
  // The text offset (in code points) nearest a window point in the text field or the text at or
  // below e.
  virtual std::optional<int> textOffsetAt(const Element& e, Offset position) const {
    (void)e, (void)position;
    return std::nullopt;
  }
};

// The window rectangle of a context's widget, when the binding lays frames out (the engine's
// painted host and the headless tester); none under the native renderer.
std::optional<Rect> laidOutRect(const Element& e);
// The primitives under a window point, innermost first (empty when frames are not laid out).
std::vector<Element*> elementsAt(Offset position);
// Scrolls what holds a context's widget so that it shows (the next frame lays it out there).
bool ensureVisible(const Element& e);
// Calls then once, as soon as a widget with key is laid out: at once when the last frame laid
// one out, else at the end of the first frame that does (before the window paints it). For a
// start-up bench that waits for a screen's content, which arrives frames after its first page.
void whenLaidOut(Key key, std::function<void()> then);
// The innermost scroll view or list around e along axis (none when frames are not laid out), so
// a drag near its edge can scroll it.
std::optional<EnclosingScroll> enclosingScroll(const Element& e, Axis axis);

class Binding {
 public:
  Binding();
  // A binding beside others in one process (one per browser session of the HTML renderer): it
  // is the instance only while a Scope of it is open, and never claims the place on its own.
  struct Detached {};
  explicit Binding(Detached);
  ~Binding();
  // Makes b the instance until the scope closes, then restores the one before.
  class Scope {
   public:
    explicit Scope(Binding& b);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Binding* previous_;
    base::AmbientScope ambient_;
  };
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  // The binding of this process; throws when none exists.
  static Binding& instance();
  static Binding* maybeInstance();
  // The binding of e's tree, which code run later (a timer, a completed request) must use: the
  // instance then may be another session's, or none.
  static Binding& of(const Element& e);
  static Binding& of(const BuildContext& c);
  // Null once the binding is gone; what outlives a frame (a ticker) holds this.
  const std::shared_ptr<Binding*>& handle() const { return handle_; }

  // Replaces the whole tree's root widget (wrapped in the window's MediaQuery). The old tree's
  // primitives are listed as removed in the next takeFrameChanges().
  void attachRootWidget(Widget app);
  void detachRootWidget();
  Element* rootElement() const { return root_.get(); }
  BuildOwner& buildOwner() { return owner_; }

  // Frames. The embedder installs a handler that arranges a drawFrame() call soon.
  void setFrameRequestHandler(std::function<void()> handler) {
    onFrameRequest_ = std::move(handler);
  }
  void scheduleFrame();
  bool hasScheduledFrame() const { return framePending_; }
  // Ticks tickers at the clock's time, rebuilds dirty elements, then runs post-frame callbacks.
  void drawFrame();
  std::int64_t frameMicros() const { return frameMicros_; }
  std::uint64_t frameCount() const { return frameCount_; }
  void addPostFrameCallback(std::function<void()> fn);
  // A build outside a frame (mounting a root) counts as building too.
  FramePhase framePhase() const;
  void setFrameLayout(std::shared_ptr<FrameLayout> layout) { layout_ = std::move(layout); }
  FrameLayout* frameLayout() const { return layout_.get(); }
  // How a host that lays out natively scrolls a widget into view, where there is no FrameLayout.
  void setEnsureVisibleHandler(std::function<bool(const Element&)> handler) {
    ensureVisible_ = std::move(handler);
  }
  const std::function<bool(const Element&)>& ensureVisibleHandler() const { return ensureVisible_; }
  // A host without native text editors (the painted window): text fields edit their text from
  // the keys they get.
  void setTextFieldsEditFromKeys(bool on) { textFieldsEditFromKeys_ = on; }
  bool textFieldsEditFromKeys() const { return textFieldsEditFromKeys_; }
  bool hasActiveTickers() const;

  // Renderers call this after each frame to learn what to update.
  FrameChanges takeFrameChanges() { return owner_.takeChanges(); }

  const WindowMetrics& metrics() const { return metrics_; }
  void setMetrics(WindowMetrics m);
  base::ChangeNotifier& metricsChanged() { return metricsChanged_; }

  AppLifecycleState lifecycleState() const { return lifecycle_; }
  // Fed by the embedder (window activation, iconify).
  void handleLifecycleStateChanged(AppLifecycleState state);
  base::Listenable::ListenerId addLifecycleListener(std::function<void(AppLifecycleState)> fn);
  void removeLifecycleListener(base::Listenable::ListenerId id);

  TextMeasurer& textMeasurer() { return *measurer_; }
  void setTextMeasurer(std::shared_ptr<TextMeasurer> m) { measurer_ = std::move(m); }

  FocusManager& focusManager() { return *focus_; }
  PointerRouter& pointerRouter() { return *pointer_; }

 private:
  friend class Ticker;
  std::uint64_t registerTicker(Ticker* t);
  void unregisterTicker(std::uint64_t id);

  BuildOwner owner_;
  std::unique_ptr<Element> root_;
  std::function<void()> onFrameRequest_;
  bool framePending_ = false;
  bool inFrame_ = false;
  FramePhase phase_ = FramePhase::idle;
  std::int64_t frameMicros_ = 0;
  std::uint64_t frameCount_ = 0;
  std::vector<std::function<void()>> postFrame_;
  std::shared_ptr<FrameLayout> layout_;
  bool textFieldsEditFromKeys_ = false;
  std::function<bool(const Element&)> ensureVisible_;
  std::map<std::uint64_t, Ticker*> tickers_;
  std::uint64_t nextTicker_ = 1;
  WindowMetrics metrics_;
  base::ChangeNotifier metricsChanged_;
  AppLifecycleState lifecycle_ = AppLifecycleState::resumed;
  std::map<base::Listenable::ListenerId, std::function<void(AppLifecycleState)>>
      lifecycleListeners_;
  base::Listenable::ListenerId nextLifecycleId_ = 1;
  std::shared_ptr<TextMeasurer> measurer_;
  std::unique_ptr<FocusManager> focus_;
  std::unique_ptr<PointerRouter> pointer_;
  std::shared_ptr<Binding*> handle_;
};

}  // namespace ui
