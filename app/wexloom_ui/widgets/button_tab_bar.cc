#include "app/wexloom_ui/widgets/button_tab_bar.h"

#include <algorithm>

#include "engine/core/animation.h"
#include "engine/core/builders.h"
#include "engine/core/media_query.h"
#include "engine/core/text_measure.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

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
  if (direction == TextDirection::rtl) {
    startInset = stripPadding.right;
    centre = stripWidth - centre;
  }
  return std::clamp(centre + startInset - viewport / 2, minExtent, std::max(minExtent, maxExtent));
}

double buttonTabBarHeight(const WexloomButtonTabBarProps& p) {
  return 46 + p.labelPadding.top + p.labelPadding.bottom + p.tabMargin.top + p.tabMargin.bottom;
}

namespace {

Color lerpColor(Color a, Color b, double t) {
  auto mix = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
  return Color::fromARGB(mix(a.alpha(), b.alpha()), mix(a.red(), b.red()),
                         mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

class ButtonTabBarState : public State<WexloomButtonTabBarWidget> {
 public:
  void initState() override {
    selection_ = std::make_unique<AnimationController>(AnimationControllerOptions{
        .duration = std::chrono::milliseconds(200), .value = 1, .vsync = this});
    selectionListener_ = selection_->addListener([this] {
      if (mounted()) setState();
    });
    scroll_ = ScrollController::create();
    attach(widget().props.controller);
    initialScrollPending_ = true;
  }
  void didUpdateWidget(const WexloomButtonTabBarWidget& old) override {
    if (old.props.controller != widget().props.controller) {
      detach();
      attach(widget().props.controller);
      initialScrollPending_ = true;
    }
  }
  void dispose() override {
    detach();
    selection_->removeListener(selectionListener_);
  }

  Widget build(BuildContext& c) override {
    const auto& p = widget().props;
    if (!controller_ || controller_->length() == 0 || p.tabs.empty())
      return SizedBox({.height = buttonTabBarHeight(p)});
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

  Widget styledTab(int i) {
    const auto& p = widget().props;
    double t = i == current_ ? selection_->value() : i == previous_ ? 1 - selection_->value() : 0;
    Color labelColor = lerpColor(p.unselectedLabelColor, p.labelColor, t);
    TextStyle style = t >= 0.5 ? p.labelStyle : p.unselectedLabelStyle;
    style.color = labelColor;
    int last = static_cast<int>(p.tabs.size()) - 1;
    BorderSide hair{p.separatorColor, 1};
    BorderSide none{Color(0x00000000), 0};
    Border border;
    border.left = i > 0 ? hair : none;
    border.right = (i < last || last == 0) ? hair : none;
    if (p.textDirection == TextDirection::rtl) std::swap(border.left, border.right);
    return TextButton(
        {.key = ValueKey("tab-" + std::to_string(i)),
         .onPressed = [this, i] { handleTap(i); },
         .style = ButtonStyle{.elevation = 0,
                              .padding = EdgeInsets{},
                              .borderRadius = BorderRadius{},
                              .minimumSize = Size{10, 10}},
         .child = Container(
             {.alignment = Alignment{0, 0},
              .padding = p.labelPadding,
              .decoration = BoxDecoration{.color = lerpColor(p.unselectedColor, p.selectedColor, t),
                                          .border = border},
              .child = Text(p.tabs[i], {.style = style})})});
  }

  void handleTap(int i) {
    if (controller_) controller_->animateTo(i);
    if (widget().props.onTap) widget().props.onTap(i);
  }

  void attach(TabController* controller) {
    controller_ = controller;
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
    if (!mounted() || !controller_ || controller_->indexIsChanging()) return;
    if (controller_->index() != current_) {
      followIndex();
      return;
    }
    double v = controller_->animationValue();
    int n = current_;
    int last = controller_->length() - 1;
    double middle = centredOffset(n);
    double leading = n > 0 ? centredOffset(n - 1) : middle;
    double trailing = n < last ? centredOffset(n + 1) : middle;
    double target = middle;
    if (v < n) target = middle + (leading - middle) * std::min(1.0, n - v);
    if (v > n) target = middle + (trailing - middle) * std::min(1.0, v - n);
    scroll_->jumpTo(target);
  }

  TabController* controller_ = nullptr;
  base::Listenable::ListenerId changeId_ = 0, animId_ = 0, selectionListener_ = 0;
  std::unique_ptr<AnimationController> selection_;
  std::shared_ptr<ScrollController> scroll_;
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
