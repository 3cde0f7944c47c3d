/*
 * Opens popup menus as routes on the nearest navigator and brings back the value of the chosen
 * item. showMenu does the work for both widgets: PopupMenuButton gives it a point under its own
 * box, and ContextMenuRegion the last pointer-down position. Both points are in window
 * coordinates, which showMenu shifts into the navigator's. A tap on a row pops the route with the
 * item's value; a dismissal gives none, and onSelected is then not called.
 */
#include "engine/widgets/menus.h"

#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/core/localizations.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"

namespace ui {

base::Future<std::optional<std::string>> showMenu(BuildContext& context, MenuOptions o) {
  auto items = o.items;
  auto position = o.position;
  auto color = o.backgroundColor;
  const double minWidth = o.minWidth;
  // Looked up once, so the navigator whose offset corrects the position is also the one that takes
  // the route.
  NavigatorState& navigator = Navigator::of(context);
  // The position is in window coordinates; the menu is laid out in the navigator's own, which
  // start lower where something sits above the navigator (a strip above every page).
  if (position) {
    // With a navigator that starts at y 44, the window point (150, 122) becomes (150, 78). Without
    // a laid-out rectangle the position stays as given.
    if (auto frame = laidOutRect(navigator.context().element())) {
      *position = *position - Offset{frame->left, frame->top};
    }
  }
  auto route = std::make_shared<ModalRoute>(ModalRouteOptions{
      .builder = [items, position, color, minWidth](BuildContext& c) -> Widget {
        std::vector<Widget> rows;
        for (const auto& item : items) {
          // The Builder gives each row a context inside the menu's route, from which its tap can
          // pop that route.
          rows.push_back(Builder({.builder = [item](BuildContext& rc) {
            BuildContext* row = &rc;
            std::function<void()> choose;
            // Left empty for a disabled item, so a tap on its row leaves the menu open.
            if (item.enabled) choose = [row, v = item.value] { Navigator::pop(*row, v); };
            // The whole row takes the tap; the item sits inset and centred in it. One that
            // cannot be chosen shows faded, as a desktop menu greys it.
            Widget shown = item.enabled ? item.child
                                        : Opacity({.opacity = 0.38, .child = item.child});
            return GestureDetector({.onTap = choose,
                                    .child = Container({.alignment = Alignments::centerLeft,
                                                        .padding = EdgeInsets::symmetric(12, 0),
                                                        .child = std::move(shown)})});
          }}));
        }
        return makePrimitive(
            PopupMenuProps{.position = position,
                           .backgroundColor = color.value_or(Theme::of(c).cardColor),
                           .minWidth = minWidth},
            std::move(rows));
      },
      .opaque = false,
      .barrierDismissible = true,
      .kind = "popup"});
  return navigator.push<std::string>(route);
}

std::optional<Offset> anchorBelow(const Element& anchor) {
  // A box at left 120, top 80 and 40 high gives (120, 120). Without a laid-out box there is no
  // point to give.
  auto r = laidOutRect(anchor);
  if (!r) return std::nullopt;
  return Offset{r->left, r->top + r->height};
}

Widget PopupMenuButton(PopupMenuButtonProps p) {
  return Builder({.key = p.key, .builder = [p](BuildContext& c) -> Widget {
                    BuildContext* ctx = &c;
                    auto open = [ctx, p] {
                      // Worked out at the press and not at build, so the menu follows a button
                      // that has moved since.
                      auto f = showMenu(*ctx, {.items = p.itemBuilder(*ctx),
                                               .position = anchorBelow(ctx->element())});
                      // A failed or dismissed menu is passed over; the callback holds its own copy
                      // of the future to read it.
                      f.onComplete([f, cb = p.onSelected] {
                        if (!f.hasError() && f.get() && cb) cb(*f.get());
                      });
                    };
                    Widget face = p.child ? p.child : (p.icon ? p.icon : Icon(Icons::more_vert));
                    // An icon alone says nothing to a screen reader: the tip names the button.
                    std::string tip = p.tooltip;
                    // A tooltip from the caller comes first, and a button with its own child gets
                    // no default.
                    if (tip.empty() && !p.child) tip = EngineLocalizations::of(c).moreButtonTooltip;
                    return IconButton({.onPressed = open, .tooltip = tip, .child = face});
                  }});
}

namespace {

class ContextMenuRegionWidget : public StatefulWidget {
 public:
  explicit ContextMenuRegionWidget(ContextMenuRegionProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  ContextMenuRegionProps props;
  std::shared_ptr<StateBase> createState() const override;
};

// Remembers where the pointer last went down and opens the menu there when either gesture fires.
class ContextMenuRegionState : public State<ContextMenuRegionWidget> {
 public:
  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    // Stays empty when long presses are turned off, so the detector gets no handler for them.
    std::function<void()> longPress;
    if (p.openOnLongPress) longPress = [this] { (void)open(); };
    // The press's position is kept from the raw event: the gesture that opens the menu has none.
    return Listener({.onPointerDown = [this](const PointerEvent& e) { pressedAt_ = e.position; },
                     .child = GestureDetector({.onLongPress = std::move(longPress),
                                               .onSecondaryTap = [this] { (void)open(); },
                                               .child = p.child})});
  }

 private:
  Task<> open() {
    // Without an itemBuilder no route is pushed.
    if (!widget().props.itemBuilder) co_return;
    // The pointer-down that began the gesture has already set pressedAt_ by now.
    auto chosen = co_await showMenu(context(), {.items = widget().props.itemBuilder(context()),
                                                .position = pressedAt_});
    // The props are read again after the wait, so a rebuild while the menu was open puts the newer
    // onSelected in charge.
    if (chosen && widget().props.onSelected) widget().props.onSelected(*chosen);
  }
  Offset pressedAt_;
};

std::shared_ptr<StateBase> ContextMenuRegionWidget::createState() const {
  return std::make_shared<ContextMenuRegionState>();
}

}  // namespace

Widget ContextMenuRegion(ContextMenuRegionProps p) {
  return make<ContextMenuRegionWidget>(std::move(p));
}

}  // namespace ui
