// Pages side by side, each filling the view: moved by code through a PageController or by
// dragging, settling on a whole page when the drag ends. Pages that leave the view are dropped
// unless they ask to be kept (KeepAlive), so their state survives a trip away and back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/future.h"
#include "engine/core/animation.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

// The page shown, as a fraction while it moves (1.5: halfway from page 1 to page 2).
class PageController : public base::ChangeNotifier {
 public:
  struct Options {
    int initialPage = 0;
  };
  explicit PageController(Options o) : initialPage_(o.initialPage), page_(o.initialPage) {}
  PageController() : PageController(Options{}) {}
  ~PageController() override;
  static std::shared_ptr<PageController> create(int initialPage = 0) {
    return std::make_shared<PageController>(Options{.initialPage = initialPage});
  }

  int initialPage() const { return initialPage_; }
  // None while no page view shows this controller.
  std::optional<double> page() const;
  bool hasClients() const { return clients_ > 0; }
  void jumpToPage(int page);
  // Completes when the page is reached, or when something else moves the view first.
  base::Future<void> animateToPage(int page, base::Duration duration, Curve curve = Curves::ease);

  // Called by page views and what lays them out.
  double rawPage() const { return page_; }
  // Moves without animation to a fractional page (a drag), stopping any run.
  void setPage(double page);
  bool isAnimating() const { return anim_ && anim_->isAnimating(); }
  // Keeps the page within the pages there are (without telling listeners: the view is building).
  void setPageCount(int count) {
    count_ = count;
    page_ = clampPage(page_);
  }
  int pageCount() const { return count_; }
  // The length of one page along the view's axis, as last laid out (0 before).
  double viewportExtent() const { return extent_; }
  void setViewportExtent(double extent) { extent_ = extent; }
  void attach() { ++clients_; }
  void detach() { --clients_; }

 private:
  double clampPage(double page) const;

  int initialPage_;
  double page_;
  int count_ = -1;  // unknown until a view shows it
  double extent_ = 0;
  int clients_ = 0;
  // One run at a time, from `from_` to `to_` along `curve_`.
  std::unique_ptr<AnimationController> anim_;
  double from_ = 0, to_ = 0;
  Curve curve_;
};

// Marks a page of a page view (or a tab view) to be kept built while it is out of view.
struct KeepAliveProps {
  Key key;
  bool keepAlive = true;
  Widget child;
};
class KeepAliveWidget : public StatelessWidget {
 public:
  explicit KeepAliveWidget(KeepAliveProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  KeepAliveProps props;
  Widget build(BuildContext&) const override { return props.child; }
};
Widget KeepAlive(KeepAliveProps p);

struct PageViewProps {
  Key key;
  Axis scrollDirection = Axis::horizontal;
  std::shared_ptr<PageController> controller;  // made by the view when absent
  // Called with the page nearest the view's middle each time that changes.
  std::function<void(int)> onPageChanged;
  // Off: only code moves the pages.
  bool dragEnabled = true;
  base::Duration snapDuration = std::chrono::milliseconds(300);
  std::vector<Widget> children;
};
// The view's primitive: its children are the pages built, each an Offstage (hidden while kept
// out of view) at its index in `indexes`.
struct PageViewPrimitiveProps {
  static constexpr const char* kind = "PageView";
  Axis scrollDirection = Axis::horizontal;
  double page = 0;
  std::vector<int> indexes;
  std::shared_ptr<PageController> controller;
};
Widget PageView(PageViewProps p);

}  // namespace ui
