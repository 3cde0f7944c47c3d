/*
 * Works out which section header is pinned at the top of a scrolling list and builds the list with
 * that header laid over it. A build flattens the sections into one run of entries and records
 * where each section starts, both as an entry index and as a distance from the top. The scroll
 * listener reuses those distances and asks for a rebuild when the pinned position differs from the
 * one last built.
 */
#include "engine/widgets/sticky_headers.h"

#include <algorithm>

#include "engine/widgets/basic.h"

namespace ui {

// The tops must be ascending, since they are searched by bisection. With headers of 40 and tops 0
// and 208, offset 100 pins section 0 at top 0, while offset 180 gives 208 - 180 - 40 = -12, a
// header partly pushed out.
StickyHeaderPosition stickyHeaderAt(const std::vector<double>& sectionTops, double headerExtent,
                                    double offset) {
  // Nothing sticks until the list has scrolled past the first header's top.
  auto after = std::upper_bound(sectionTops.begin(), sectionTops.end(), offset);
  if (after == sectionTops.begin() || offset <= 0) return {};
  int section = static_cast<int>(after - sectionTops.begin()) - 1;
  // At offset 208 the list's own header for section 1 is exactly at the top, so no pinned copy is
  // needed.
  if (sectionTops[section] >= offset) return {};
  double top = 0;
  if (after != sectionTops.end()) top = std::min(0.0, *after - offset - headerExtent);
  return {section, top};
}

namespace {

class StickyListWidget : public StatefulWidget {
 public:
  explicit StickyListWidget(StickyHeaderListViewProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  StickyHeaderListViewProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class StickyListState : public State<StickyListWidget> {
 public:
  void initState() override { attach(); }
  void didUpdateWidget(const StickyListWidget& old) override {
    if (old.props.controller != widget().props.controller) attach();
  }

  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    // Flat entries: each section's header, then its rows.
    firstEntry_.clear();
    tops_.clear();
    int entries = 0;
    double top = 0;
    for (int s = 0; s < p.sectionCount; ++s) {
      // A missing callback or a negative count gives a section with a header and no rows.
      int rows = p.itemCountOf ? std::max(0, p.itemCountOf(s)) : 0;
      firstEntry_.push_back(entries);
      tops_.push_back(top);
      entries += 1 + rows;
      top += p.headerExtent + rows * p.itemExtent;
    }
    stuck_ = stickyHeaderAt(tops_, p.headerExtent, controller_->offset());
    // Copies for the item builder, which may run after a later build has cleared the members or
    // the props have been replaced.
    auto first = firstEntry_;
    auto header = p.headerBuilder;
    auto item = p.itemBuilder;
    double headerExtent = p.headerExtent, itemExtent = p.itemExtent;
    Widget list = ListViewBuilder(
        {.controller = controller_,
         .itemCount = entries,
         .itemBuilder = [first, header, item, headerExtent, itemExtent](BuildContext& c,
                                                                        int entry) -> Widget {
           // With 3 rows in section 0, first starts {0, 4}: entry 2 gives section 0, row 1, and
           // entry 4 gives section 1, row -1, which is its header.
           int s = static_cast<int>(std::upper_bound(first.begin(), first.end(), entry) -
                                    first.begin()) -
                   1;
           int row = entry - first[s] - 1;
           if (row < 0)
             return SizedBox({.height = headerExtent, .child = header ? header(c, s) : nullptr});
           return SizedBox({.height = itemExtent, .child = item ? item(c, s, row) : nullptr});
         },
         .itemExtent = (p.headerExtent + p.itemExtent) / 2});
    Widget pinned = nullptr;
    if (stuck_.section >= 0 && header) {
      pinned = Positioned({.left = 0,
                           .top = stuck_.top,
                           .right = 0,
                           .height = p.headerExtent,
                           .child = header(context(), stuck_.section)});
    }
    return Stack({.fit = StackFit::expand, .children = {list, pinned}});
  }

 private:
  void attach() {
    // If the caller withdraws its controller, the present one stays in use, which keeps the scroll
    // offset.
    controller_ = widget().props.controller
                      ? widget().props.controller
                      : (controller_ ? controller_ : ScrollController::create());
    listenTo(controller_, [this] {
      auto now = stickyHeaderAt(tops_, widget().props.headerExtent, controller_->offset());
      // While a header rests at top 0, different offsets give equal positions and no rebuild;
      // during the push-out, top changes with the offset.
      if (now != stuck_) setState();
    });
  }

  std::shared_ptr<ScrollController> controller_;
  std::vector<int> firstEntry_;
  std::vector<double> tops_;
  StickyHeaderPosition stuck_;
};

std::shared_ptr<StateBase> StickyListWidget::createState() const {
  return std::make_shared<StickyListState>();
}

}  // namespace

Widget StickyHeaderListView(StickyHeaderListViewProps p) {
  return make<StickyListWidget>(std::move(p));
}

}  // namespace ui
