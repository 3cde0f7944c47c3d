/*
 * Holds the draggable sheet, its controller and the simple option dialogs. The sheet's size lives
 * in one AnimationController: drags, list scrolling, snapping and the outside controller all write
 * to it, and its listener rebuilds the sheet and reports the new size. Pixels become shares of the
 * height through the room measured in the last build. The dialogs are thin layers over AlertDialog
 * and showDialog.
 */
#include "engine/widgets/sheets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/focus_widgets.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"

namespace ui {

void DraggableScrollableController::jumpTo(double size) {
  if (sheet_.jump) sheet_.jump(size);
}

base::Future<void> DraggableScrollableController::animateTo(double size, base::Duration duration,
                                                            Curve curve) {
  // Without a sheet the future is ready at once, so a caller waiting on it is not held up.
  if (!sheet_.animate) return base::readyFuture();
  return sheet_.animate(size, duration, std::move(curve));
}

void DraggableScrollableController::report(double size) {
  // Listeners are told of real changes only; attaching to a sheet of the same size stays silent.
  if (size == size_) return;
  size_ = size;
  notifyListeners();
}

namespace {

class DraggableSheetWidget : public StatefulWidget {
 public:
  explicit DraggableSheetWidget(DraggableScrollableSheetProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  DraggableScrollableSheetProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class DraggableSheetState : public State<DraggableSheetWidget> {
 public:
  // size_ has to exist before attach(), which reports its value. The size listener looks the
  // controller up on each call, so it follows a controller swapped in later.
  void initState() override {
    scroll_ = ScrollController::create();
    // The controller's value is the size itself: sizes are shares between 0 and 1.
    size_ = std::make_shared<AnimationController>(AnimationControllerOptions{
        .value = clampSize(widget().props.initialChildSize), .vsync = this});
    listenTo(size_, [this] {
      setState();
      if (auto& c = widget().props.controller) c->report(size_->value());
    });
    attach(widget().props.controller);
    listenTo(scroll_, [this] { takeScroll(); });
  }

  // A rebuild keeps the current size and does not return to initialChildSize; only new limits move
  // it, so 0.8 under a new maximum of 0.6 becomes 0.6.
  void didUpdateWidget(const DraggableSheetWidget& old) override {
    if (old.props.controller != widget().props.controller) {
      if (old.props.controller) old.props.controller->detach();
      attach(widget().props.controller);
    }
    double clamped = clampSize(size_->value());
    if (clamped != size_->value()) size_->setValue(clamped);
  }

  // The attached functions hold a bare `this`; detaching clears them before the state goes away.
  void dispose() override {
    if (auto& c = widget().props.controller) c->detach();
  }

  Widget build(BuildContext& c) override {
    const auto& p = widget().props;
    // The sheet stands on an on-screen keyboard: its sizes are shares of the height above it.
    const MediaQueryData& media = MediaQuery::of(c);
    double keyboard = std::max(0.0, media.viewInsets.bottom);
    // Kept for the drag and takeScroll(), which divide by it. A window of 1000 with a keyboard of
    // 300 leaves 700, so a size of 0.92 is 644 high.
    height_ = std::max(0.0, media.size.height - keyboard);
    Widget content = p.builder ? p.builder(c, scroll_) : nullptr;
    Widget sheet = SizedBox(
        {.height = size_->value() * height_,
         .child = GestureDetector({.onPanStart = [this](DragStartDetails) { size_->stop(); },
                                   .onPanUpdate =
                                       [this](DragUpdateDetails d) {
                                         if (height_ <= 0) return;
                                         size_->setValue(
                                             clampSize(size_->value() - d.delta.dy / height_));
                                       },
                                   .onPanEnd = [this](DragEndDetails) { settle(); },
                                   .child = std::move(content)})});
    if (keyboard > 0)
      sheet =
          Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, keyboard), .child = std::move(sheet)});
    if (!p.expand) return sheet;
    return Column({.mainAxisAlignment = MainAxisAlignment::end,
                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {std::move(sheet)}});
  }

 private:
  double clampSize(double s) const {
    const auto& p = widget().props;
    // std::clamp is undefined when the upper bound is below the lower, so a maximum under the
    // minimum counts as the minimum.
    double lo = p.minChildSize, hi = std::max(p.minChildSize, p.maxChildSize);
    return std::clamp(s, lo, hi);
  }

  void attach(const std::shared_ptr<DraggableScrollableController>& c) {
    if (!c) return;
    c->attach({.jump = [this](double s) { size_->setValue(clampSize(s)); },
               .animate =
                   [this](double s, base::Duration d, Curve curve) {
                     return size_->animateTo(clampSize(s), d, std::move(curve));
                   }});
    // Gives the controller the right size before the first change.
    c->report(size_->value());
  }

  // The list's first pixels of scrolling grow the sheet, until it is at its largest.
  void takeScroll() {
    if (adjusting_ || height_ <= 0) return;
    double offset = scroll_->offset();
    double largest = clampSize(1);
    double now = size_->value();
    if (offset <= 0 || now >= largest) return;
    double grown = std::min(largest, now + offset / height_);
    // jumpTo changes the offset this method listens to; the flag stops that from re-entering
    // halfway through.
    adjusting_ = true;
    size_->setValue(grown);
    scroll_->jumpTo(offset - (grown - now) * height_);
    adjusting_ = false;
  }

  void settle() {
    const auto& p = widget().props;
    if (!p.snap) return;
    std::vector<double> stops{p.minChildSize, p.maxChildSize};
    stops.insert(stops.end(), p.snapSizes.begin(), p.snapSizes.end());
    double now = size_->value();
    // On a tie the earlier stop wins: minimum, maximum, then snapSizes in order. From 0.64 with
    // stops 0.25, 0.9 and 0.6 it picks 0.6. A snap size outside the limits is clamped before the
    // animation.
    double best = *std::min_element(stops.begin(), stops.end(), [now](double a, double b) {
      return std::abs(a - now) < std::abs(b - now);
    });
    (void)size_->animateTo(clampSize(best), p.snapAnimationDuration, Curves::ease);
  }

  std::shared_ptr<ScrollController> scroll_;
  std::shared_ptr<AnimationController> size_;
  // Zero until the first build; drags and scrolling are ignored while it is.
  double height_ = 0;
  bool adjusting_ = false;
};

std::shared_ptr<StateBase> DraggableSheetWidget::createState() const {
  return std::make_shared<DraggableSheetState>();
}

}  // namespace

Widget DraggableScrollableSheet(DraggableScrollableSheetProps p) {
  return make<DraggableSheetWidget>(std::move(p));
}

Widget SimpleDialogOption(SimpleDialogOptionProps p) {
  return GestureDetector({.key = std::move(p.key),
                          .onTap = std::move(p.onPressed),
                          .child = Padding({.padding = p.padding, .child = std::move(p.child)})});
}

Widget SimpleDialog(SimpleDialogProps p) {
  return AlertDialog({.key = std::move(p.key),
                      .title = std::move(p.title),
                      .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(p.children)}),
                      .backgroundColor = p.backgroundColor,
                      .width = p.width,
                      .maxContentHeightFactor = p.maxContentHeightFactor});
}

base::Future<std::optional<std::string>> showSimpleDialog(BuildContext& context, std::string title,
                                                          std::vector<SimpleDialogChoice> choices) {
  return showDialog<std::string>(
      context,
      {.builder = [title = std::move(title), choices = std::move(choices)](BuildContext& c) {
        BuildContext* ctx = &c;
        std::vector<Widget> options;
        for (const auto& choice : choices)
          options.push_back(SimpleDialogOption(
              {.key = ValueKey(choice.key),
               .onPressed = [ctx, key = choice.key] { Navigator::pop(*ctx, key); },
               .child = Text(choice.label)}));
        return SimpleDialog({.title = Text(title), .children = std::move(options)});
      }});
}

}  // namespace ui
