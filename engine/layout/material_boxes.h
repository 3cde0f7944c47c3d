// Boxes of the material primitives: the scaffold and its bars, drawers, buttons, cards, list
// tiles and chips, laid out by the toolkit's usual metrics and painted in their resolved colours.
#pragma once

#include <optional>

#include "engine/layout/boxes.h"
#include "engine/layout/render_box.h"
#include "engine/widgets/scaffold.h"

namespace ui {

// Children by slot: app bar on top, bottom bar at the bottom, the body between, the floating
// button above the bottom bar's end, and an open drawer over everything at the start edge.
class RenderScaffold : public RenderBox {
 public:
  const char* kindName() const override { return "Scaffold"; }
  Color background = Colors::white;
  FloatingActionButtonLocation fabLocation = FloatingActionButtonLocation::endFloat;
  void paint(PaintContext& context, Offset origin) override;
  // Moves a floating button up by lift from where the layout put it; one docked on a bottom bar
  // clears the snack bar standing on that bar as well.
  void setFabLift(double lift);
  // The height of the bottom bar in the last layout (0 without one).
  double bottomBarHeight() const { return bottomBar_; }

 protected:
  Size performLayout(const BoxConstraints& c) override;
  bool hitTestChildren(HitTestResult& result, Offset position) override;

 private:
  // Bottom first: the floating button above the bottom bar (a docked one overlaps it), the
  // drawer above all.
  std::vector<RenderBox*> stacking() const;
  Offset fabRest_;
  Size fabSize_;
  bool fabDocked_ = false;
  double fabLift_ = 0;
  double bottomBar_ = 0;
};

// The snack-bar messenger's layers, as a stack: its child, and the shown bar in slot "snackBar".
// The bar stands above the bottom bar of a scaffold shown under it that reaches the host's
// bottom edge, so that bar's buttons still take presses. A scaffold under it whose content's
// bottom edge the bar covers lifts its floating button by the part covered: set here once the
// bar is laid out, and by the scaffold when it lays out alone.
class RenderSnackBarHost : public RenderStack {
 public:
  const char* kindName() const override { return "SnackBarHost"; }
  // A scaffold laid out alone (a page opened while the bar shows) with a bottom bar of that
  // height, at size: the bar moves above it at once. Its own offset and those above it are in
  // place; its size is not stored yet.
  void placeBarAbove(const RenderScaffold& scaffold, Size size, double bottomBar);
  // How far the bar reaches up over the bottom edge of box, at size (its own layout has not stored
  // it yet); 0 when the bar does not cover that edge or box is not under this host. Places are
  // layout offsets: a page transition's transform moves none.
  double overlapOf(const RenderBox& box, Size size) const;
  // The nearest host above box, or null.
  static const RenderSnackBarHost* above(const RenderBox& box);

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  void liftButtonsIn(RenderBox& box) const;
  // How high the bottom bars under box reach at the host's bottom edge.
  double bottomBarsIn(const RenderBox& box, const RenderScaffold* laying, Size layingSize,
                      double layingBar) const;
  void placeBar(double lift);
  bool barShown_ = false;
  Offset barRest_;
  double height_ = 0;
};

// A 56-pixel bar: leading at the start, the title after it (or centred), actions at the end,
// and a "bottom" (tabs) under the bar.
class RenderAppBar : public RenderBox {
 public:
  const char* kindName() const override { return "AppBar"; }
  Color background = Colors::white;
  double elevation = 0;
  bool centerTitle = false;
  static constexpr double kToolbarHeight = 56;
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

class RenderDrawer : public RenderBox {
 public:
  const char* kindName() const override { return "Drawer"; }
  double width = 304;
  Color background = Colors::white;
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset) const override { return true; }

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// Items share the width equally, each centred in its share.
class RenderBottomBar : public RenderBox {
 public:
  const char* kindName() const override { return "BottomNavigationBar"; }
  Color background = Colors::white;
  static constexpr double kHeight = 64;
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset) const override { return true; }

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// A padded surface of at least 64 by 40 (40 by 40 for icon buttons) around its content.
class RenderButton : public RenderBox {
 public:
  const char* kindName() const override { return "Button"; }
  bool iconOnly = false;
  Color background = Colors::transparent;
  std::optional<BorderSide> side;
  BorderRadius radius;
  double elevation = 0;
  EdgeInsets padding;
  std::optional<Size> fixedSize;
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// A rounded surface inside its margin, its content laid out inside.
class RenderCard : public RenderBox {
 public:
  const char* kindName() const override { return "Card"; }
  Color color = Colors::white;
  double elevation = 1;
  BorderRadius radius = BorderRadius::circular(12);
  EdgeInsets margin = EdgeInsets::all(4);
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset position) const override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// Leading, title over subtitle, trailing; 56, 72 or 88 pixels tall (48 or 64 when dense).
class RenderListTile : public RenderBox {
 public:
  const char* kindName() const override { return "ListTile"; }
  bool dense = false;
  bool threeLine = false;
  bool selected = false;
  Color selectedTint{0x14000000};
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// A 32-pixel rounded outline around its content row.
class RenderChip : public RenderBox {
 public:
  const char* kindName() const override { return "Chip"; }
  Color background = Colors::transparent;
  Color border{0xff79747e};
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

}  // namespace ui
