#include "engine/widgets/dialogs.h"

#include <algorithm>

#include "engine/core/media_query.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"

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
  SlotChildren kids;
  auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
  add(p.title, "title");
  add(p.content, "content");
  for (auto& a : p.actions) add(a, "action");
  AlertDialogPrimitiveProps dialog{.width = p.width, .insetPadding = p.insetPadding};
  return Builder({.key = std::move(p.key),
                  .builder = [dialog, color = p.backgroundColor, kids](BuildContext& c) {
                    AlertDialogPrimitiveProps shown = dialog;
                    shown.backgroundColor = color.value_or(Theme::of(c).cardColor);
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

base::Future<std::any> showModalBottomSheetAny(BuildContext& context, BottomSheetOptions o) {
  BottomSheetProps frame{.heightFactor = o.heightFactor,
                         .backgroundColor = o.backgroundColor,
                         .showDragHandle = o.showDragHandle,
                         .isScrollControlled = o.isScrollControlled};
  auto route = std::make_shared<ModalRoute>(ModalRouteOptions{
      .builder = std::move(o.builder),
      .opaque = false,
      .barrierDismissible = o.isDismissible,
      .barrierColor = o.barrierColor,
      .frame = [frame](BuildContext&,
                       Widget content) { return makePrimitive(frame, {std::move(content)}); },
      .kind = "bottomSheet"});
  return Navigator::of(context, o.useRootNavigator).push(route);
}

}  // namespace ui
