// Scrolling: a single scrolled child, lazy lists that build only the rows in view, and the
// desktop form of pull-to-refresh.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/future.h"
#include "engine/core/controllers.h"
#include "engine/core/element.h"
#include "engine/widgets/basic.h"

namespace ui {

struct SingleChildScrollViewProps {
  static constexpr const char* kind = "ScrollView";
  Key key;
  Axis scrollDirection = Axis::vertical;
  std::shared_ptr<ScrollController> controller;
  EdgeInsets padding;
  bool reverse = false;
  Widget child;
};
// Moves by the wheel (the layout finds it under the pointer) and by a drag along its axis; a drag
// across its axis goes to what holds it, so a sideways row inside a vertical view moves each way.
Widget SingleChildScrollView(SingleChildScrollViewProps p);

// The scroll view's element: its controller (the props' one, else its own for its lifetime) and
// the drag that moves it.
class ScrollViewElement : public RenderElement {
 public:
  explicit ScrollViewElement(Widget widget);
  void update(const Widget& newWidget) override;
  std::shared_ptr<ScrollController> sharedController() const { return controller_; }
  const GestureCallbacks* gestures() const override;

 private:
  const SingleChildScrollViewProps& props() const;
  std::shared_ptr<ScrollController> controller_;
  std::shared_ptr<ScrollController> own_;
  mutable GestureCallbacks gestures_;
};

using IndexedWidgetBuilder = std::function<Widget(BuildContext&, int index)>;

struct ListViewProps {
  static constexpr const char* kind = "ListView";
  Key key;
  Axis scrollDirection = Axis::vertical;
  std::shared_ptr<ScrollController> controller;  // made by the list when absent
  EdgeInsets padding;
  bool reverse = false;
  bool shrinkWrap = false;
  int itemCount = 0;
  IndexedWidgetBuilder itemBuilder;
  IndexedWidgetBuilder separatorBuilder;  // between items, when given
  // Estimated extent of a row; headless lists use it to decide what is in view.
  double itemExtent = 56;
  int cacheItems = 3;            // rows built beyond each edge of the view
  std::vector<Widget> children;  // a fixed list (used when no builder is given)
};
// Rows and separators are children keyed by their index; each row is a "ListItem" primitive.
Widget ListViewBuilder(ListViewProps p);
Widget ListView(ListViewProps p);

struct ListItemProps {
  static constexpr const char* kind = "ListItem";
  int index = 0;
  bool separator = false;
};

// The list element: renderers report the viewport extent; scrolling goes through the controller.
class LazyListElement : public RenderElement {
 public:
  using RenderElement::RenderElement;
  void mount(Element* parent) override;
  void update(const Widget& newWidget) override;
  void unmount() override;
  void dependencyChanged() override;
  void setViewportExtent(double extent);
  // A layout that measures the rows decides which exist from then on (and sets the scroll range).
  void setLayoutRange(int first, int last);
  // A layout measures the rows and sets the scroll range: the estimate no longer does.
  void setMeasuredByLayout() { measuredByLayout_ = true; }
  ScrollController& controller() { return *controller_; }
  std::shared_ptr<ScrollController> sharedController() const { return controller_; }
  std::pair<int, int> builtRange() const { return range_; }  // [first, last)
  const GestureCallbacks* gestures() const override { return &gestures_; }

 protected:
  std::vector<Widget> childWidgets() const override;
  void performRebuild() override;

 private:
  const ListViewProps& props() const;
  std::pair<int, int> computeRange();
  void attachController();
  void detachController();
  // A rebuild only for rows coming into or leaving the view keeps the rows that stay.
  void rangeChanged();

  std::shared_ptr<ScrollController> controller_;
  base::Listenable::ListenerId listener_ = 0;
  std::optional<double> viewport_;
  std::optional<std::pair<int, int>> layoutRange_;
  bool measuredByLayout_ = false;
  std::pair<int, int> range_{0, 0};
  // The rows of the last build (each with the separator after it) from rowsFirst_ on; reusable
  // while neither the list nor what its rows read has changed.
  mutable std::vector<std::pair<Widget, Widget>> rows_;
  mutable int rowsFirst_ = 0;
  mutable bool rowsCurrent_ = false;
  GestureCallbacks gestures_;
};

// What scrolls a widget's subtree.
class Scrollable {
 public:
  // Scrolls every scroll view and list around context's widget, innermost first, by the least
  // that shows it whole (its start edge when it is longer than the view); the next frame draws
  // it there. False when nothing had to move, or nothing knows where the widget is yet.
  static bool ensureVisible(BuildContext& context);
};

struct RefreshIndicatorProps {
  Key key;
  std::function<base::Future<void>()> onRefresh;
  Widget child;
};
// What a renderer draws around the refreshed child.
struct RefreshIndicatorPrimitiveProps {
  static constexpr const char* kind = "RefreshIndicator";
  bool refreshing = false;  // an onRefresh is running
};
// Runs onRefresh on F5 or Ctrl+R (and when the renderer's refresh control asks); a second request
// while one runs is ignored.
Widget RefreshIndicator(RefreshIndicatorProps p);

}  // namespace ui
