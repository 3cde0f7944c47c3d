// Scrolling viewports: a list that lays out only the rows near the view, whatever their heights,
// and a single scrolled child.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/change_notifier.h"
#include "engine/core/controllers.h"
#include "engine/layout/render_box.h"

namespace ui {

// One built row (or the separator after it) of a lazy list.
class RenderListItem : public RenderBox {
 public:
  const char* kindName() const override { return "ListItem"; }
  int index = 0;
  bool separator = false;

 protected:
  // The list reads only a row's extent: a change inside lays out the row, and the list only when
  // that extent changed.
  bool relayoutsAlone() const override { return true; }
};

// Rows are measured as they are built; rows never built count at the average measured extent
// (the list's estimate until one is measured), so the scroll range settles as rows are seen.
class RenderListViewport : public RenderBox {
 public:
  RenderListViewport();
  ~RenderListViewport() override;
  const char* kindName() const override { return "ListView"; }

  Axis axis = Axis::vertical;
  bool reverse = false;
  bool shrinkWrap = false;
  EdgeInsets padding;
  int itemCount = 0;
  double estimate = 56;
  int cacheItems = 3;
  void setController(std::shared_ptr<ScrollController> controller);
  ScrollController* controller() const { return controller_.get(); }
  // Told the rows [first, last) the view needs when the built ones do not cover them; the frame
  // builds those and lays out again.
  std::function<void(int first, int last)> requestRange;

  // The extent a row counts for now (measured, or the estimate) and where it starts.
  double extentOf(int index) const;
  double startOf(int index) const;
  double totalExtent() const;
  // The rows the view shows, with the cache rows on either side: [first, last).
  std::pair<int, int> neededRange() const { return needed_; }

  void paint(PaintContext& context, Offset origin) override;
  bool hitTestChildren(HitTestResult& result, Offset position) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
  bool sizedByConstraints() const override;

 private:
  double average() const;
  void detach();

  std::shared_ptr<ScrollController> controller_;
  base::Listenable::ListenerId listener_ = 0;
  // Per row up to the last one measured: its measured extent with its separator, or a negative
  // number when never measured. Rows past its end were never measured, so a long list costs only
  // the rows seen.
  std::vector<double> measured_;
  double measuredSum_ = 0;
  int measuredCount_ = 0;
  std::pair<int, int> needed_{0, 0};
  double view_ = 0;
};

// A single child that scrolls along one axis (its content may be longer than the view).
class RenderScrollView : public RenderBox {
 public:
  RenderScrollView();
  ~RenderScrollView() override;
  const char* kindName() const override { return "ScrollView"; }
  Axis axis = Axis::vertical;
  bool reverse = false;
  EdgeInsets padding;
  void setController(std::shared_ptr<ScrollController> controller);
  ScrollController* controller() const { return controller_.get(); }
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestChildren(HitTestResult& result, Offset position) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  void detach();
  std::shared_ptr<ScrollController> controller_;
  base::Listenable::ListenerId listener_ = 0;
};

// Pages side by side along an axis, each as large as the view; `page` (fractional while moving)
// is the one at the view's start. The child at position i shows page indexes[i].
class RenderPageViewport : public RenderBox {
 public:
  const char* kindName() const override { return "PageView"; }
  Axis axis = Axis::horizontal;
  double page = 0;
  std::vector<int> indexes;
  // Told the page length on each layout, so that drags move by whole pages.
  std::function<void(double)> onExtent;
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestChildren(HitTestResult& result, Offset position) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
  bool sizedByConstraints() const override {
    return constraints().hasBoundedWidth() && constraints().hasBoundedHeight();
  }
};

}  // namespace ui
