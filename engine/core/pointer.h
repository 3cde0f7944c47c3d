// Pointer events and the small gesture arena: the renderer (or the tester) finds the primitives
// under the pointer and hands the path here; the deepest detector that wants a gesture wins it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "engine/core/geometry.h"

namespace ui {

class BuildOwner;
class RenderElement;
class Element;

enum class PointerEventType { down, move, up, cancel, hover, exit, scroll };
enum class PointerDeviceKind { mouse, touch, stylus, trackpad };

inline constexpr int kPrimaryButton = 1;
inline constexpr int kSecondaryButton = 2;
inline constexpr int kMiddleButton = 4;
inline constexpr int kBackButton = 8;
inline constexpr int kForwardButton = 16;

struct PointerEvent {
  PointerEventType type = PointerEventType::down;
  Offset position;
  Offset delta;                  // move and scroll
  int buttons = kPrimaryButton;  // pressed-buttons mask
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  int pointer = 0;
  // Where it is in the frame of the innermost detector that received it, from hosts that lay
  // nothing out themselves (the native GTK renderer); elsewhere laidOutRect gives the frame.
  std::optional<Offset> localPosition;
  // Shift held (a click that extends a selection), from the host.
  bool shift = false;
  // On a press: 1, or 2 and 3 for a double and triple click (presses of the same button in
  // quick succession near the last one). The router counts; what the host sets is replaced.
  int clickCount = 1;
  // When the device saw it, in microseconds of the host's event clock (0: unknown, the time it
  // arrives counts). Clicks are counted by it, so a busy main loop does not part a double click.
  std::int64_t timeMicros = 0;
};

struct DragStartDetails {
  Offset globalPosition;
};
struct DragUpdateDetails {
  Offset globalPosition;
  Offset delta;
};
struct DragEndDetails {
  Offset velocity;
};

// What a primitive offers to the arena. Unset callbacks take no part.
struct GestureCallbacks {
  std::function<void()> onTap;
  std::function<void()> onDoubleTap;
  std::function<void()> onLongPress;
  std::function<void()> onSecondaryTap;
  std::function<void(DragStartDetails)> onPanStart;
  std::function<void(DragUpdateDetails)> onPanUpdate;
  std::function<void(DragEndDetails)> onPanEnd;
  // Set: a drag mostly across this axis goes to a pan handler further out that takes it (a list
  // inside a page view), if there is one.
  std::optional<Axis> panAxis;
  std::function<void(bool)> onHoverChanged;
  std::function<void(bool)> onPressedChanged;
  // Raw events, delivered to every listener on the path (not competing).
  std::function<void(const PointerEvent&)> onPointer;
  base::Duration longPressDelay = std::chrono::milliseconds(500);
  // Stops the search for handlers here (a modal barrier).
  bool absorb = false;
};

inline constexpr double kTouchSlop = 18.0;
inline constexpr auto kDoubleTapTimeout = std::chrono::milliseconds(300);
// How far apart the presses of a double or triple click may be.
inline constexpr double kDoubleClickSlop = 8.0;

class PointerRouter {
 public:
  // owner: the tree whose primitives the paths hold (a press's timers look them up later).
  explicit PointerRouter(BuildOwner* owner = nullptr);
  ~PointerRouter();
  // path: the primitives under the pointer, deepest first.
  void dispatch(const PointerEvent& event, const std::vector<RenderElement*>& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Deepest first: e and its render ancestors.
std::vector<RenderElement*> hitPathFrom(RenderElement* e);

}  // namespace ui
