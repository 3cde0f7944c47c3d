/*
 * Shows a row of text-button tabs in a horizontally scrolling strip, cross-fading colours and
 * label styles as the selection moves and centring the selected tab where the scroll range allows.
 * A tap asks the tab controller to move; the bar's state learns of the new index through its two
 * listeners on the controller, and followIndex then starts both the fade and the scroll. Fade
 * ticks rebuild the bar, with unchanged tabs reused from a cache. The offset functions at the top
 * keep no state and work on the tab widths they are given.
 */
#include "app/wexloom_ui/widgets/button_tab_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/animation.h"
#include "engine/core/builders.h"
#include "engine/core/default_tab_controller.h"
#include "engine/core/media_query.h"
#include "engine/core/text_measure.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

// Returns the tab edges in index order, one more than there are tabs, so tab i lies between
// entries i and i + 1. Widths 100 and 60 give 0, 100, 160 left to right; right to left they give
// 160, 60, 0, because the total goes in front.
std::vector<double> tabOffsets(const std::vector<double>& widths, TextDirection direction) {
  double total = 0;
  for (double w : widths) total += w;
  std::vector<double> offsets;
  double x = 0;
  for (double w : widths) {
    // Right-to-left rows lay their first child at the right end.
    offsets.push_back(direction == TextDirection::ltr ? x : total - x - w);
    x += w;
  }
  if (direction == TextDirection::ltr)
    offsets.push_back(total);
  else
    offsets.insert(offsets.begin(), total);
  return offsets;
}

double tabScrollOffset(const std::vector<double>& offsets, int index, double viewport,
                       double minExtent, double maxExtent, TextDirection direction,
                       double stripWidth, const EdgeInsets& stripPadding) {
  if (index < 0 || index + 1 >= static_cast<int>(offsets.size())) return minExtent;
  double centre = (offsets[index] + offsets[index + 1]) / 2;
  double startInset = stripPadding.left;
  // Right to left, the offset counts from the right end, so the centre is mirrored: in a strip 160
  // wide the first tab's centre at 110 becomes 50.
  if (direction == TextDirection::rtl) {
    startInset = stripPadding.right;
    centre = stripWidth - centre;
  }
  // Subtracting half the viewport puts the tab's centre in the middle: centre 130, inset 10 and
  // viewport 80 give 100. The inner max is needed because std::clamp requires an upper bound no
  // smaller than the lower one.
  return std::clamp(centre + startInset - viewport / 2, minExtent, std::max(minExtent, maxExtent));
}

namespace {
constexpr double kTextTabHeight = 46;  // a text tab's own height
}  // namespace

double buttonTabBarHeight(const WexloomButtonTabBarProps& p) {
  return kTextTabHeight + p.labelPadding.top + p.labelPadding.bottom + p.tabMargin.top +
         p.tabMargin.bottom;
}

namespace {

// Blend of two label styles: size, spacing, line height and weight run linearly (a side without
// one takes the other's; weight defaults to 400), the other fields switch half way.
TextStyle lerpLabelStyle(const TextStyle& a, const TextStyle& b, double t) {
  auto blend = [t](std::optional<double> x, std::optional<double> y) -> std::optional<double> {
    if (!x && !y) return std::nullopt;
    return lerp(x.value_or(*y), y.value_or(*x), t);
  };
  TextStyle out = t < 0.5 ? a : b;
  out.color = lerp(a.color.value_or(Colors::black), b.color.value_or(Colors::black), t);
  out.fontSize = blend(a.fontSize, b.fontSize);
  out.letterSpacing = blend(a.letterSpacing, b.letterSpacing);
  out.height = blend(a.height, b.height);
  if (a.fontWeight || b.fontWeight) {
    double w = lerp(a.fontWeight.value_or(400), b.fontWeight.value_or(400), t);
    // Rounded to whole hundreds and kept within 100 to 900: a fade from 400 to 600 has 440 at t =
    // 0.2, which becomes 400.
    out.fontWeight = std::clamp(static_cast<int>(std::lround(w / 100)) * 100, 100, 900);
  }
  return out;
}

class ButtonTabBarState : public WexloomButtonTabBarState {
 public:
  void initState() override {
    // The value starts at 1, a finished fade, so the tab selected at the start is drawn fully
    // selected at once.
    selection_ = std::make_unique<AnimationController>(AnimationControllerOptions{
        .duration = std::chrono::milliseconds(200), .value = 1, .vsync = this});
    selectionListener_ = selection_->addListener([this] {
      if (mounted()) setState();
    });
    scroll_ = ScrollController::create();
    tabKeys_.resize(widget().props.tabs.size());
    built_.resize(widget().props.tabs.size());
  }
  // The controller is picked up (and changed) in build, where the default one can be looked up.
  void didUpdateWidget(const WexloomButtonTabBarWidget&) override {
    // Existing tabs keep their keys; new ones get keys at the end.
    tabKeys_.resize(widget().props.tabs.size());
    // Cached tabs are dropped because they were built from the old properties.
    built_.assign(widget().props.tabs.size(), {});
  }
  void dispose() override {
    detach();
    selection_->removeListener(selectionListener_);
  }

  Widget build(BuildContext& c) override {
    const auto& p = widget().props;
    // Without a controller of its own the bar follows the scope's default one.
    auto source = p.controller ? p.controller : DefaultTabController::maybeOf(c);
    // Comparing pointers catches a swapped controller, whether given or default, and the old
    // listeners go before new ones are added.
    if (source != controller_) {
      detach();
      attach(source);
      initialScrollPending_ = true;
    }
    // Returning here leaves initialScrollPending_ set, so the first build that has tabs still
    // jumps to the selected one.
    if (!controller_ || controller_->length() == 0 || p.tabs.empty())
      return SizedBox({.height = buttonTabBarHeight(p)});
    // Until the scroll controller reports a size, the width from MediaQuery stands in. This must
    // come before the extent and offset calls below, which read viewport_.
    viewport_ = scroll_->viewportDimension() > 0 ? scroll_->viewportDimension()
                                                 : MediaQuery::sizeOf(c).width;
    // Without a renderer to report them, the strip's dimensions come from the measured tabs.
    if (scroll_->viewportDimension() <= 0 || !scroll_->hasClients())
      scroll_->applyDimensions(estimatedMaxExtent(), viewport_);
    if (initialScrollPending_) {
      initialScrollPending_ = false;
      scroll_->jumpTo(centredOffset(current_));
    }
    std::vector<Widget> tabs;
    for (int i = 0; i < static_cast<int>(p.tabs.size()); ++i) tabs.push_back(styledTab(i));
    Widget strip = Container(
        {.decoration = BoxDecoration{.color = Color(0x00000000),
                                     .border = Border::all({p.borderColor, p.borderWidth}),
                                     .borderRadius = BorderRadius::circular(p.borderRadius)},
         .clipBehavior = Clip::antiAlias,
         .child = Row({.mainAxisSize = MainAxisSize::min, .children = tabs})});
    return SingleChildScrollView({.key = ValueKey("tab-strip"),
                                  .scrollDirection = Axis::horizontal,
                                  .controller = scroll_,
                                  .padding = p.stripPadding,
                                  .child = strip});
  }

 private:
  std::vector<double> widths() const {
    const auto& p = widget().props;
    std::vector<double> w;
    // Each label is measured in the selected style, so the offsets don't depend on which tab is
    // selected.
    for (const auto& label : p.tabs)
      w.push_back(measureTextWidth(label, p.labelStyle) + p.labelPadding.left +
                  p.labelPadding.right);
    return w;
  }

  double stripWidth() const {
    double strip = 0;
    for (double x : widths()) strip += x;
    return strip;
  }
  double estimatedMaxExtent() const {
    const auto& p = widget().props;
    return std::max(0.0, stripWidth() + p.stripPadding.left + p.stripPadding.right - viewport_);
  }

  double centredOffset(int index) const {
    const auto& p = widget().props;
    auto w = widths();
    double strip = stripWidth();
    double maxExtent = scroll_->maxScrollExtent();
    return tabScrollOffset(tabOffsets(w, p.textDirection), index, viewport_, 0, maxExtent,
                           p.textDirection, strip, p.stripPadding);
  }

  // A tab whose progress is unchanged since the last build is handed back as the same widget, so
  // only the tabs taking part in a cross-fade are updated (and redrawn) on its ticks.
  Widget styledTab(int i) {
    const auto& p = widget().props;
    // The selected tab fades in while the one before it fades out, so their progress sums to 1: at
    // 0.3 the new tab has 0.3 and the old one 0.7. previous_ starts at -1 and then matches no tab.
    double t = i == current_ ? selection_->value() : i == previous_ ? 1 - selection_->value() : 0;
    if (built_[i].widget && built_[i].t == t) return built_[i].widget;
    TextStyle unselected = p.unselectedLabelStyle, selected = p.labelStyle;
    unselected.color = p.unselectedLabelColor;
    selected.color = p.labelColor;
    TextStyle style = lerpLabelStyle(unselected, selected, t);
    int last = static_cast<int>(p.tabs.size()) - 1;
    BorderSide hair{p.separatorColor, 1};
    BorderSide none{Color(0x00000000), 0};
    Border border;
    // Neighbours both draw a line on their shared edge and the outer ends stay bare, except that a
    // lone tab gets a line on one side.
    border.left = i > 0 ? hair : none;
    border.right = (i < last || last == 0) ? hair : none;
    if (p.textDirection == TextDirection::rtl) std::swap(border.left, border.right);
    Widget tab = TextButton(
        {.key = tabKeys_[i],
         .onPressed = [this, i] { handleTap(i); },
         .style =
             ButtonStyle{.foregroundColor = [c = style.color](const WidgetStates&) { return c; },
                         .elevation = 0,
                         .padding = EdgeInsets{},
                         .borderRadius = BorderRadius{},
                         .minimumSize = Size{10, 10},
                         .textStyle = style},
         .child = Container(
             {.alignment = Alignment{0, 0},
              .padding = p.labelPadding,
              .decoration = BoxDecoration{.color = lerp(p.unselectedColor, p.selectedColor, t),
                                          .border = border},
              .height = kTextTabHeight + p.labelPadding.top + p.labelPadding.bottom,
              .child = Text(p.tabs[i], {.style = style})})});
    built_[i] = {tab, t};
    return tab;
  }

  void handleTap(int i) {
    // The selection is not changed here; it follows from the controller's notifications. onTap
    // also runs when the tapped tab is already selected.
    if (controller_) controller_->animateTo(i);
    if (widget().props.onTap) widget().props.onTap(i);
  }

  void attach(std::shared_ptr<TabController> controller) {
    controller_ = std::move(controller);
    if (!controller_) return;
    current_ = controller_->index();
    changeId_ = controller_->addListener([this] { onControllerChange(); });
    animId_ = controller_->animation().addListener([this] { onControllerAnimation(); });
  }
  void detach() {
    if (!controller_) return;
    controller_->removeListener(changeId_);
    controller_->animation().removeListener(animId_);
    controller_ = nullptr;
  }

  void onControllerChange() {
    if (!mounted() || !controller_) return;
    followIndex();
    setState();
  }

  // Both listeners may see a new index first: the one that does starts the cross-fade and scroll.
  void followIndex() {
    if (controller_->index() == current_) return;
    previous_ = current_;
    current_ = controller_->index();
    base::unawaited(selection_->forward(0.0));
    base::unawaited(
        scroll_->animateTo(centredOffset(current_), std::chrono::milliseconds(300), Curves::ease));
  }

  // A swipe of the tab view moves the strip along with it.
  void onControllerAnimation() {
    // While the controller is changing its index, the scroll started by followIndex does the
    // moving, and a jump from here would compete with it.
    if (!mounted() || !controller_ || controller_->indexIsChanging()) return;
    if (controller_->index() != current_) {
      followIndex();
      return;
    }
    double v = controller_->animationValue();
    int n = current_;
    int last = controller_->length() - 1;
    double middle = centredOffset(n);
    // At either end the missing neighbour is replaced by the middle, so pulling past the first or
    // last tab leaves the strip where it is.
    double leading = n > 0 ? centredOffset(n - 1) : middle;
    double trailing = n < last ? centredOffset(n + 1) : middle;
    // The strip moves in proportion to the swipe: with offsets 100 and 160 for tabs 1 and 2, a
    // value of 1.25 gives 100 + 60 * 0.25 = 115. The cap of 1 stops it at the neighbour's offset.
    double target = middle;
    if (v < n) target = middle + (leading - middle) * std::min(1.0, n - v);
    if (v > n) target = middle + (trailing - middle) * std::min(1.0, v - n);
    scroll_->jumpTo(target);
  }

  std::shared_ptr<TabController> controller_;
  base::Listenable::ListenerId changeId_ = 0, animId_ = 0, selectionListener_ = 0;
  std::unique_ptr<AnimationController> selection_;
  std::shared_ptr<ScrollController> scroll_;
  struct BuiltTab {
    Widget widget;
    // -1 lies outside the progress range of 0 to 1, so an entry not yet built matches no progress.
    double t = -1;
  };
  std::vector<BuiltTab> built_;
  int current_ = 0, previous_ = -1;
  double viewport_ = 0;
  bool initialScrollPending_ = true;
};

}  // namespace

std::shared_ptr<StateBase> WexloomButtonTabBarWidget::createState() const {
  return std::make_shared<ButtonTabBarState>();
}
Widget WexloomButtonTabBar(WexloomButtonTabBarProps p) {
  return make<WexloomButtonTabBarWidget>(std::move(p));
}

}  // namespace app
