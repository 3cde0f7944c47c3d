#include "engine/widgets/dialogs.h"

#include <algorithm>

#include "engine/core/binding.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace ui {

Widget AlertDialog(AlertDialogProps p) {
  if (p.content && (p.maxContentHeight || p.maxContentHeightFactor)) {
    return Builder(
        {.key = std::move(p.key), .builder = [p](BuildContext& c) {
           AlertDialogProps bounded = p;
           double limit = p.maxContentHeight.value_or(kUnbounded);
           if (p.maxContentHeightFactor)
             limit = std::min(limit, *p.maxContentHeightFactor * MediaQuery::sizeOf(c).height);
           bounded.maxContentHeight.reset();
           bounded.maxContentHeightFactor.reset();
           bounded.content = ConstrainedBox({.constraints = {.maxHeight = limit},
                                             .child = SingleChildScrollView({.child = p.content})});
           return AlertDialog(std::move(bounded));
         }});
  }
  AlertDialogPrimitiveProps dialog{.width = p.width, .insetPadding = p.insetPadding};
  return Builder({.key = std::move(p.key),
                  .builder = [dialog, color = p.backgroundColor, title = p.title,
                              content = p.content, actions = p.actions](BuildContext& c) {
                    const ThemeData& theme = Theme::of(c);
                    SlotChildren kids;
                    // The title reads as the dialog's heading unless it sets a style of its own.
                    if (title)
                      kids.add(DefaultTextStyle({.style = theme.textTheme.headlineSmall,
                                                 .child = title}),
                               "title");
                    kids.add(content, "content");
                    for (const auto& a : actions) kids.add(a, "action");
                    AlertDialogPrimitiveProps shown = dialog;
                    shown.backgroundColor = color.value_or(theme.cardColor);
                    return makePrimitive(std::move(shown), kids.widgets, {}, kids.names);
                  }});
}

Widget Dialog(AlertDialogProps p) {
  return AlertDialog(std::move(p));
}

base::Future<std::any> showDialogAny(BuildContext& context, DialogOptions o) {
  auto route =
      std::make_shared<ModalRoute>(ModalRouteOptions{.builder = std::move(o.builder),
                                                     .settings = std::move(o.settings),
                                                     .opaque = false,
                                                     .barrierDismissible = o.barrierDismissible,
                                                     .barrierColor = o.barrierColor,
                                                     .kind = "dialog"});
  return Navigator::of(context, o.useRootNavigator).push(route);
}

namespace {

// A modal sheet dragged down by its content: it follows the pointer and closes when let go past a
// third of its height (or flung down), else goes back. Lists inside keep their own vertical drags.
class SheetDragFrame : public StatefulWidget {
 public:
  SheetDragFrame(BottomSheetProps frame, Widget content)
      : frame(std::move(frame)), content(std::move(content)) {}
  BottomSheetProps frame;
  Widget content;
  std::shared_ptr<StateBase> createState() const override;
};

class SheetDragFrameState : public State<SheetDragFrame> {
 public:
  Widget build(BuildContext&) override {
    GestureDetectorPrimitiveProps drag;
    drag.gestures.panAxis = Axis::vertical;
    drag.gestures.onPanStart = [this](DragStartDetails) {
      height_ = 0;
      if (contentContext_)
        if (auto r = laidOutRect(contentContext_->element())) height_ = r->height;
    };
    drag.gestures.onPanUpdate = [this](DragUpdateDetails d) {
      double next = std::max(0.0, offset_ + d.delta.dy);
      if (next != offset_) setState([&] { offset_ = next; });
    };
    drag.gestures.onPanEnd = [this](DragEndDetails d) {
      const double past = std::max(80.0, height_ / 3);
      if (offset_ > past || d.velocity.dy > 700) {
        letGo();
        return;
      }
      setState([&] { offset_ = 0; });
    };
    Widget content = Builder({.builder = [this](BuildContext& c) {
      contentContext_ = &c;
      return widget().content;
    }});
    Widget sheet =
        makePrimitive(widget().frame, {makePrimitive(std::move(drag), {std::move(content)})});
    // The native renderer places the sheet itself and would not stretch it through a transform:
    // there the sheet closes past the threshold without following the pointer.
    auto* binding = Binding::maybeInstance();
    if (!binding || !binding->frameLayout()) return sheet;
    return Transform({.translate = {0, offset_}, .child = std::move(sheet)});
  }

 private:
  // A drag is one more way to close: the sheet's PopScope may refuse it, and then it goes back.
  Task<> letGo() {
    if (co_await Navigator::maybePop(context())) co_return;
    setState([&] { offset_ = 0; });
  }

  double offset_ = 0;
  double height_ = 0;
  BuildContext* contentContext_ = nullptr;
};

std::shared_ptr<StateBase> SheetDragFrame::createState() const {
  return std::make_shared<SheetDragFrameState>();
}

}  // namespace

base::Future<std::any> showModalBottomSheetAny(BuildContext& context, BottomSheetOptions o) {
  BottomSheetProps frame{.heightFactor = o.heightFactor,
                         .backgroundColor = o.backgroundColor,
                         .showDragHandle = o.showDragHandle,
                         .enableDrag = o.enableDrag && o.isDismissible,
                         .isScrollControlled = o.isScrollControlled};
  // Without a colour of its own the sheet is a card of the theme in force, so the theme's text
  // (light in the dark theme) stands on it.
  auto sheetFrame = [frame](BuildContext& c, Widget content) {
    BottomSheetProps shown = frame;
    if (!shown.backgroundColor) shown.backgroundColor = Theme::of(c).cardColor;
    if (!shown.enableDrag) return makePrimitive(shown, {std::move(content)});
    return make<SheetDragFrame>(shown, std::move(content));
  };
  auto route = std::make_shared<ModalRoute>(ModalRouteOptions{.builder = std::move(o.builder),
                                                              .opaque = false,
                                                              .barrierDismissible = o.isDismissible,
                                                              .barrierColor = o.barrierColor,
                                                              .frame = std::move(sheetFrame),
                                                              .kind = "bottomSheet"});
  return Navigator::of(context, o.useRootNavigator).push(route);
}

}  // namespace ui
