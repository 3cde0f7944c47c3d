// A sheet the user drags between a least and a greatest share of the window's height, and the
// simple dialog of options.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/change_notifier.h"
#include "base/future.h"
#include "engine/core/animation.h"
#include "engine/core/controllers.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

// Reads and moves the size of the sheet it is given to. Listeners hear every change of size.
class DraggableScrollableController : public base::ChangeNotifier {
 public:
  static std::shared_ptr<DraggableScrollableController> create() {
    return std::make_shared<DraggableScrollableController>();
  }
  bool isAttached() const { return static_cast<bool>(sheet_.jump); }
  // The share of the window's height the sheet takes; 0 while no sheet is attached.
  double size() const { return size_; }
  // Both clamp to the sheet's minimum and maximum; without a sheet they do nothing.
  void jumpTo(double size);
  base::Future<void> animateTo(double size, base::Duration duration, Curve curve = Curves::ease);

  // Called by the sheet.
  struct Sheet {
    std::function<void(double)> jump;
    std::function<base::Future<void>(double, base::Duration, Curve)> animate;
  };
  void attach(Sheet sheet) { sheet_ = std::move(sheet); }
  void detach() { sheet_ = {}; }
  void report(double size);

 private:
  Sheet sheet_;
  double size_ = 0;
};

using ScrollableWidgetBuilder =
    std::function<Widget(BuildContext&, std::shared_ptr<ScrollController>)>;

struct DraggableScrollableSheetProps {
  Key key;
  double initialChildSize = 0.5;
  double minChildSize = 0.25;
  double maxChildSize = 1.0;
  bool expand = true;  // fill the room above it (else only the sheet's own height)
  // On release the sheet settles on the nearest of min, these and max.
  bool snap = false;
  std::vector<double> snapSizes;
  base::Duration snapAnimationDuration = std::chrono::milliseconds(200);
  std::shared_ptr<DraggableScrollableController> controller;
  // Gets the scroll controller for the sheet's list: scrolling it on grows the sheet first, up to
  // its largest size. Dragging the sheet resizes it.
  ScrollableWidgetBuilder builder;
};
// Anchored to the bottom; its height is its size times the window's height. An on-screen keyboard
// lifts it: then the sizes are shares of the height above the keyboard.
Widget DraggableScrollableSheet(DraggableScrollableSheetProps p);

struct SimpleDialogOptionProps {
  Key key;
  std::function<void()> onPressed;
  EdgeInsets padding = EdgeInsets::symmetric(24, 8);
  Widget child;
};
Widget SimpleDialogOption(SimpleDialogOptionProps p);

struct SimpleDialogProps {
  Key key;
  Widget title;
  std::optional<Color> backgroundColor;
  std::optional<double> width;
  // Options taller than this share of the window's height scroll.
  double maxContentHeightFactor = 0.7;
  std::vector<Widget> children;  // usually SimpleDialogOptions
};
// A dialog of choices: a title over its options, without buttons.
Widget SimpleDialog(SimpleDialogProps p);

// One option of showSimpleDialog: `key` is what choosing it answers, and its widget's key.
struct SimpleDialogChoice {
  std::string key;
  std::string label;
};
// A simple dialog of one option per choice. Choosing one closes it and answers its key; a tap on
// the barrier or Escape closes it answering none.
base::Future<std::optional<std::string>> showSimpleDialog(BuildContext& context, std::string title,
                                                          std::vector<SimpleDialogChoice> choices);

}  // namespace ui
