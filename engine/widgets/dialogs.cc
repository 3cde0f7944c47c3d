#include "engine/widgets/dialogs.h"

#include "engine/core/theme.h"
#include "engine/widgets/basic.h"

namespace ui {

Widget AlertDialog(AlertDialogProps p) {
  SlotChildren kids;
  auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
  add(p.title, "title");
  add(p.content, "content");
  for (auto& a : p.actions) add(a, "action");
  p.title = p.content = nullptr;
  p.actions.clear();
  Key key = p.key;
  p.key = {};
  return Builder({.key = std::move(key), .builder = [p, kids](BuildContext& c) {
                    AlertDialogProps q = p;
                    if (!q.backgroundColor) q.backgroundColor = Theme::of(c).cardColor;
                    return makePrimitive(std::move(q), kids.widgets, {}, kids.names);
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
                         .showDragHandle = o.showDragHandle};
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
