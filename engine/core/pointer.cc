/*
 * Turns pointer events into taps, long presses, drags, hover changes and raw callbacks. A press
 * walks the hit path, deepest element first, and settles who may get the tap and who may get a
 * drag; moves and the release then work from those choices until reset clears them. Elements are
 * held by id and looked up again for each callback, so one that has left the tree is skipped.
 * Click counting and the wait for a second tap outlive a press, and hover is tracked apart from
 * it.
 */
#include "engine/core/pointer.h"

#include <cmath>
#include <set>

#include "engine/core/binding.h"
#include "engine/core/element.h"
#include "engine/core/focus.h"

namespace ui {

namespace {

// The pointer belongs to the element and is fetched anew for each call, not stored between events.
// Without an owner, the current binding's is used.
const GestureCallbacks* callbacksOf(BuildOwner* owner, std::uint64_t id) {
  if (!owner)
    if (auto* b = Binding::maybeInstance()) owner = &b->buildOwner();
  auto* e = owner ? owner->renderById(id) : nullptr;
  return e ? e->gestures() : nullptr;
}

template <typename F>
void withCallbacks(BuildOwner* owner, std::uint64_t id, F&& f) {
  if (id == 0) return;
  if (const GestureCallbacks* g = callbacksOf(owner, id)) f(*g);
}

double distance(Offset a, Offset b) {
  return std::hypot(a.dx - b.dx, a.dy - b.dy);
}

}  // namespace

struct PointerRouter::Impl {
  BuildOwner* owner = nullptr;
  std::vector<std::uint64_t> listeners;  // raw listeners of the pressed pointer
  // Winners are element ids, with 0 for none.
  std::uint64_t tapWinner = 0;
  std::uint64_t panWinner = 0;
  std::vector<std::uint64_t> panCandidates;
  bool panning = false;
  bool longPressed = false;
  bool secondary = false;
  Offset start;
  Offset last;
  base::Timer longPressTimer;
  base::Timer singleTapTimer;
  std::uint64_t lastTapId = 0;
  std::int64_t lastTapMicros = 0;
  std::set<std::uint64_t> hovered;
  // The last press, for counting double and triple clicks.
  int clicks = 0;
  int clickButtons = 0;
  std::int64_t clickMicros = 0;
  Offset clickAt;

  // Counted across presses, whatever each press landed on, as desktops count clicks.
  int countClick(const PointerEvent& e) {
    // Time and distance are measured from the previous press, not from the first of the series, so
    // three clicks may together take longer than kDoubleTapTimeout. An event with time 0 is timed
    // by the clock.
    const std::int64_t now =
        e.timeMicros ? e.timeMicros : base::Clock::current().monotonicMicros();
    const bool again = clicks > 0 && e.buttons == clickButtons &&
                       now - clickMicros <= base::Duration(kDoubleTapTimeout).count() &&
                       distance(e.position, clickAt) <= kDoubleClickSlop;
    // A fourth click starts over, as in a desktop entry.
    clicks = again && clicks < 3 ? clicks + 1 : 1;
    clickButtons = e.buttons;
    clickMicros = now;
    clickAt = e.position;
    return clicks;
  }

  void setPressed(bool pressed) {
    withCallbacks(owner, tapWinner, [&](const GestureCallbacks& g) {
      if (g.onPressedChanged) g.onPressedChanged(pressed);
    });
  }

  void raw(const std::vector<std::uint64_t>& ids, const PointerEvent& e) {
    for (auto id : ids)
      withCallbacks(owner, id, [&](const GestureCallbacks& g) {
        if (g.onPointer) g.onPointer(e);
      });
  }

  void down(const PointerEvent& pressed, const std::vector<RenderElement*>& path) {
    // A press that arrives before the last one was released drops that gesture first, so its
    // winners and timer cannot mix with the new one.
    reset();
    PointerEvent e = pressed;
    e.clickCount = countClick(e);
    start = last = e.position;
    secondary = (e.buttons & kSecondaryButton) != 0;
    // Only the primary and secondary buttons make gestures; a middle, back or forward press
    // reaches the raw listeners alone, so going back over a button does not also press it.
    const bool gesture = secondary || (e.buttons & kPrimaryButton) != 0;
    // Any button gets here, before the callbacks of the press run; a press that hit nothing leaves
    // focus alone.
    if (!path.empty())
      if (Binding* b = owner && owner->binding() ? owner->binding() : Binding::maybeInstance())
        b->focusManager().handlePointerDown(path.front());
    // Above an absorbing primitive (a modal barrier) no gesture is offered the press, but raw
    // listeners, which take nothing from anyone, still hear it.
    bool absorbed = false;
    for (RenderElement* r : path) {
      const GestureCallbacks* g = r->gestures();
      if (!g) continue;
      if (g->onPointer) listeners.push_back(r->id());
      if (gesture && !absorbed) {
        // The first element on the path that wants the tap wins it alone, while every one that
        // handles pans stays a candidate until the drag shows its direction.
        bool wantsTap =
            secondary ? bool(g->onSecondaryTap) : (g->onTap || g->onDoubleTap || g->onLongPress);
        if (!tapWinner && wantsTap) tapWinner = r->id();
        if (g->onPanStart || g->onPanUpdate || g->onPanEnd) panCandidates.push_back(r->id());
      }
      // Set after the element's own callbacks were considered, so a barrier can still take the tap
      // that lands on it.
      if (g->absorb) absorbed = true;
    }
    raw(listeners, e);
    setPressed(true);
    withCallbacks(owner, tapWinner, [&](const GestureCallbacks& g) {
      if (!g.onLongPress || secondary) return;
      std::uint64_t id = tapWinner;
      // Movement beyond the slop, a release and reset all cancel this timer, so when it fires the
      // tap winner is still id. Setting longPressed makes the later release skip the tap.
      longPressTimer = base::Timer::oneShot(g.longPressDelay, [this, id] {
        longPressed = true;
        setPressed(false);
        withCallbacks(owner, id, [](const GestureCallbacks& cb) { cb.onLongPress(); });
      });
    });
  }

  // The deepest candidate that takes a drag along its main direction; else the deepest.
  std::uint64_t panWinnerFor(Offset moved) {
    // A drag of (3, 12) is vertical, so a horizontal list inside a vertical one leaves it to the
    // outer list. Equal distances count as vertical. The caller makes sure there is a candidate,
    // as the fallback takes the front one.
    Axis along = std::abs(moved.dx) > std::abs(moved.dy) ? Axis::horizontal : Axis::vertical;
    for (std::uint64_t id : panCandidates) {
      bool takes = false;
      withCallbacks(owner, id,
                    [&](const GestureCallbacks& g) { takes = !g.panAxis || *g.panAxis == along; });
      if (takes) return id;
    }
    return panCandidates.front();
  }

  void move(const PointerEvent& e) {
    raw(listeners, e);
    Offset delta = e.position - last;
    last = e.position;
    // A press that became a long press keeps the pointer: no pan (a list's scroll) starts.
    if (longPressed) return;
    if (!panning && distance(e.position, start) > kTouchSlop && !panCandidates.empty()) {
      panning = true;
      panWinner = panWinnerFor(e.position - start);
      longPressTimer.cancel();
      setPressed(false);
      // Cleared only after the pressed state is taken back, which needs the winner; with no winner
      // left, the release cannot tap.
      tapWinner = 0;
      withCallbacks(owner, panWinner, [&](const GestureCallbacks& g) {
        if (g.onPanStart) g.onPanStart({start});
      });
      // The first update covers the whole way from the press, so the drag does not lag by the
      // slop. Pressed at x 100 and moved to 110, still within the slop, then to 125, it reports 25
      // and not 15.
      delta = e.position - start;
    } else if (!panning && distance(e.position, start) > kTouchSlop) {
      longPressTimer.cancel();
      setPressed(false);
      tapWinner = 0;
    }
    if (panning) {
      withCallbacks(owner, panWinner, [&](const GestureCallbacks& g) {
        if (g.onPanUpdate) g.onPanUpdate({e.position, delta});
      });
    }
  }

  void up(const PointerEvent& e) {
    raw(listeners, e);
    longPressTimer.cancel();
    if (panning) {
      withCallbacks(owner, panWinner, [&](const GestureCallbacks& g) {
        if (g.onPanEnd) g.onPanEnd({});
      });
    } else if (tapWinner && !longPressed) {
      setPressed(false);
      std::uint64_t id = tapWinner;
      withCallbacks(owner, id, [&](const GestureCallbacks& g) {
        if (secondary) {
          g.onSecondaryTap();
          return;
        }
        if (!g.onDoubleTap) {
          if (g.onTap) g.onTap();
          return;
        }
        // The first tap is remembered with its time; a second on the same element within the
        // timeout cancels the pending single tap and runs onDoubleTap instead. Clearing lastTapId
        // makes a third tap begin a new pair.
        std::int64_t now = base::Clock::current().monotonicMicros();
        if (lastTapId == id && now - lastTapMicros <= base::Duration(kDoubleTapTimeout).count()) {
          singleTapTimer.cancel();
          lastTapId = 0;
          g.onDoubleTap();
          return;
        }
        lastTapId = id;
        lastTapMicros = now;
        if (g.onTap) {
          // A single tap is known only once no second one followed.
          singleTapTimer = base::Timer::oneShot(kDoubleTapTimeout, [owner = owner, id] {
            withCallbacks(owner, id, [](const GestureCallbacks& cb) {
              if (cb.onTap) cb.onTap();
            });
          });
        }
      });
    }
    reset();
  }

  // Leaves the single tap timer, the last tap and the click count alone, because they must last
  // from one press to the next. The pressed state goes first, while tapWinner is still known.
  void reset() {
    if (tapWinner && !longPressed) setPressed(false);
    listeners.clear();
    panCandidates.clear();
    tapWinner = panWinner = 0;
    panning = longPressed = false;
    longPressTimer.cancel();
  }

  void hover(const PointerEvent& e, const std::vector<RenderElement*>& path) {
    // The new set is compared with the last one: going from {4, 7} to {7, 9} tells 4 false, then 9
    // true, and 7 nothing. An exit leaves the new set empty, so everything hovered hears false.
    std::set<std::uint64_t> now;
    std::vector<std::uint64_t> rawIds;
    if (e.type != PointerEventType::exit) {
      for (RenderElement* r : path) {
        const GestureCallbacks* g = r->gestures();
        if (!g) continue;
        if (g->onHoverChanged) now.insert(r->id());
        if (g->onPointer) rawIds.push_back(r->id());
        if (g->absorb) break;
      }
    }
    for (auto id : hovered)
      if (!now.count(id))
        withCallbacks(owner, id, [](const GestureCallbacks& g) { g.onHoverChanged(false); });
    for (auto id : now)
      if (!hovered.count(id))
        withCallbacks(owner, id, [](const GestureCallbacks& g) { g.onHoverChanged(true); });
    hovered = std::move(now);
    raw(rawIds, e);
  }
};

PointerRouter::PointerRouter(BuildOwner* owner) : impl_(std::make_unique<Impl>()) {
  impl_->owner = owner;
}
PointerRouter::~PointerRouter() = default;

// Only down, hover, exit and scroll use the path. Moves and the release go to the elements chosen
// at the press, so a drag goes on after the pointer has left them.
void PointerRouter::dispatch(const PointerEvent& event, const std::vector<RenderElement*>& path) {
  switch (event.type) {
    case PointerEventType::down:
      impl_->down(event, path);
      break;
    case PointerEventType::move:
      impl_->move(event);
      break;
    case PointerEventType::up:
      impl_->up(event);
      break;
    case PointerEventType::cancel:
      impl_->reset();
      break;
    case PointerEventType::hover:
    case PointerEventType::exit:
      impl_->hover(event, path);
      break;
    case PointerEventType::scroll: {
      // Raw listeners above an absorbing element hear a scroll too, unlike a hover.
      std::vector<std::uint64_t> ids;
      for (RenderElement* r : path)
        if (auto* g = r->gestures(); g && g->onPointer) ids.push_back(r->id());
      impl_->raw(ids, event);
      break;
    }
  }
}

// The order, from the element out to the root, is what makes the deepest one win in the router. A
// null element gives an empty path.
std::vector<RenderElement*> hitPathFrom(RenderElement* e) {
  std::vector<RenderElement*> out;
  for (RenderElement* r = e; r; r = r->renderParent()) out.push_back(r);
  return out;
}

}  // namespace ui
