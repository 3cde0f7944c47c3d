// Dialogs and modal bottom sheets, each shown on a modal route above the pages.
#pragma once

#include <any>
#include <optional>
#include <vector>

#include "base/future.h"
#include "engine/core/builders.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/navigator.h"

namespace ui {

struct AlertDialogProps {
  Key key;
  Widget title;
  Widget content;
  std::vector<Widget> actions;
  std::optional<Color> backgroundColor;  // none: the theme's card colour
  std::optional<double> width;
  EdgeInsets insetPadding = EdgeInsets::symmetric(40, 24);
  // Content taller than this scrolls: a height, or a share of the window's height.
  std::optional<double> maxContentHeight;
  std::optional<double> maxContentHeightFactor;
};
// What a renderer draws for a dialog: its colour resolved against the theme; title, content and
// actions are its children in slots of those names.
struct AlertDialogPrimitiveProps {
  static constexpr const char* kind = "Dialog";
  Color backgroundColor;
  std::optional<double> width;
  EdgeInsets insetPadding;
};
Widget AlertDialog(AlertDialogProps p);
Widget Dialog(AlertDialogProps p);

struct DialogOptions {
  WidgetBuilder builder;
  bool barrierDismissible = true;
  Color barrierColor = Colors::black54;
  bool useRootNavigator = true;
  RouteSettings settings;
};
base::Future<std::any> showDialogAny(BuildContext& context, DialogOptions o);
template <typename T>
base::Future<std::optional<T>> showDialog(BuildContext& context, DialogOptions o) {
  return castPopResult<T>(showDialogAny(context, std::move(o)));
}

struct BottomSheetProps {
  static constexpr const char* kind = "BottomSheet";
  std::optional<double> heightFactor;  // of the window height
  std::optional<Color> backgroundColor;
  bool showDragHandle = false;
  bool enableDrag = true;
  bool isScrollControlled = false;  // may take the window's full height, else 9/16 of it
};
struct BottomSheetOptions {
  WidgetBuilder builder;
  bool isDismissible = true;
  bool isScrollControlled = false;
  std::optional<double> heightFactor;
  std::optional<Color> backgroundColor;
  Color barrierColor = Colors::black54;
  bool showDragHandle = false;
  // A dismissible sheet follows a downward drag and closes past a third of its height.
  bool enableDrag = true;
  bool useRootNavigator = false;
};
base::Future<std::any> showModalBottomSheetAny(BuildContext& context, BottomSheetOptions o);
template <typename T>
base::Future<std::optional<T>> showModalBottomSheet(BuildContext& context, BottomSheetOptions o) {
  return castPopResult<T>(showModalBottomSheetAny(context, std::move(o)));
}

}  // namespace ui
