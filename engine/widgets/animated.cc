/*
 * Turns a change of a widget's properties into a run of frames from the old look to the new. The
 * opacity, container and tween states hand their target to an ImplicitRun, whose controller makes
 * the state rebuild, and build reads the value for that moment. The switcher gives each child a
 * controller of its own and keeps leaving children in its stack until they have faded. The size
 * widget leaves measuring to layout, which calls back to start a ticker; the elapsed time reaches
 * layout with the next build.
 */
#include "engine/widgets/animated.h"

#include <memory>
#include <vector>

#include "engine/core/builders.h"
#include "engine/widgets/basic.h"

namespace ui {

namespace {

// The run of one implicit animation: from the value shown when the target changed to the new
// target, on a controller the owning state ticks and rebuilds from.
template <typename V>
class ImplicitRun {
 public:
  using Lerp = V (*)(const V&, const V&, double);

  // Must run before the other methods, which use the controller unchecked. The controller starts
  // at 1, where value() gives the end value, so nothing moves until a run is started. onEnd points
  // at the owning state's field and is read when a run completes, so a callback replaced during
  // the run is the one called; the field has to outlive the listener.
  void init(StateBase& state, V value, base::Duration duration, std::function<void()>* onEnd) {
    begin_ = end_ = value;
    controller_ = std::make_shared<AnimationController>(
        AnimationControllerOptions{.duration = duration, .value = 1, .vsync = &state});
    state.listenTo(controller_, [&state] { state.setState(); });
    controller_->addStatusListener([onEnd](AnimationStatus s) {
      if (s == AnimationStatus::completed && *onEnd) (*onEnd)();
    });
  }

  // An unchanged target returns early, so an unrelated rebuild does not restart a run; a new
  // duration or curve then waits for the next new target. With a new target the run starts from
  // what is shown: going from 0 to 1 without a curve and turned back to 0 at 0.4, it runs from 0.4
  // to 0 over the full duration.
  void retarget(const V& target, base::Duration duration, Curve curve, Lerp lerp) {
    if (target == end_) return;
    // Has to come before end_ and curve_ are replaced, because value() computes the shown value
    // from the old ones.
    begin_ = value(lerp);
    end_ = target;
    curve_ = std::move(curve);
    controller_->setDuration(duration);
    (void)controller_->forward(0);
  }

  // A run from begin to end, as a tween builder's first one.
  void start(const V& begin, const V& end, Curve curve) {
    begin_ = begin;
    end_ = end;
    curve_ = std::move(curve);
    // Equal ends leave the controller at 1: no run takes place and onEnd is not called.
    if (begin_ != end_) (void)controller_->forward(0);
  }

  V value(Lerp lerp) const {
    double t = controller_->value();
    // A finished run gives the target itself, free of rounding and of whatever the curve yields at
    // 1. An empty curve means linear.
    if (t >= 1) return end_;
    return lerp(begin_, end_, curve_ ? curve_(t) : t);
  }

 private:
  V begin_{}, end_{};
  Curve curve_;
  std::shared_ptr<AnimationController> controller_;
};

// Gives lerp the reference signature that ImplicitRun's function pointer asks for.
double lerpDouble(const double& a, const double& b, double t) {
  return lerp(a, b, t);
}

template <typename T>
T lerpValue(const T& a, const T& b, double t) {
  return lerp(a, b, t);
}

template <typename T>
std::optional<T> lerpOptional(const std::optional<T>& a, const std::optional<T>& b, double t) {
  // With one side missing there is nothing to blend, so b applies from the first frame: a width
  // going from none to 200 is 200 at once, and one going from 200 to none is dropped at once.
  if (a && b) return lerp(*a, *b, t);
  return b;
}

EdgeInsets lerpInsets(const EdgeInsets& a, const EdgeInsets& b, double t) {
  return {lerp(a.left, b.left, t), lerp(a.top, b.top, t), lerp(a.right, b.right, t),
          lerp(a.bottom, b.bottom, t)};
}

BorderRadius lerpRadius(const BorderRadius& a, const BorderRadius& b, double t) {
  return {lerp(a.topLeft, b.topLeft, t), lerp(a.topRight, b.topRight, t),
          lerp(a.bottomLeft, b.bottomLeft, t), lerp(a.bottomRight, b.bottomRight, t)};
}

Alignment lerpAlignment(const Alignment& a, const Alignment& b, double t) {
  return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
}

// --- AnimatedOpacity ---

class AnimatedOpacityWidget : public StatefulWidget {
 public:
  explicit AnimatedOpacityWidget(AnimatedOpacityProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  AnimatedOpacityProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class AnimatedOpacityState : public State<AnimatedOpacityWidget> {
 public:
  void initState() override {
    onEnd_ = widget().props.onEnd;
    run_.init(*this, widget().props.opacity, widget().props.duration, &onEnd_);
  }
  void didUpdateWidget(const AnimatedOpacityWidget&) override {
    const auto& p = widget().props;
    // Refreshed even when the target is unchanged, so a run already under way ends with the newest
    // callback.
    onEnd_ = p.onEnd;
    run_.retarget(p.opacity, p.duration, p.curve, lerpDouble);
  }
  Widget build(BuildContext&) override {
    return Opacity({.opacity = run_.value(lerpDouble), .child = widget().props.child});
  }

 private:
  std::function<void()> onEnd_;
  ImplicitRun<double> run_;
};

std::shared_ptr<StateBase> AnimatedOpacityWidget::createState() const {
  return std::make_shared<AnimatedOpacityState>();
}

// --- AnimatedContainer ---

struct ContainerLook {
  std::optional<Alignment> alignment;
  EdgeInsets padding;
  std::optional<Color> color;
  std::optional<BoxDecoration> decoration;
  std::optional<double> width, height;
  EdgeInsets margin;
  // Decides whether a rebuild starts a new run. The fields share one run, so a new color in the
  // middle of a width change restarts both from their current values.
  bool operator==(const ContainerLook&) const = default;

  static ContainerLook of(const AnimatedContainerProps& p) {
    // Filled by position, so the order must follow the fields above; width and height swapped
    // would still compile.
    return {p.alignment, p.padding, p.color, p.decoration, p.width, p.height, p.margin};
  }
  static ContainerLook lerpLook(const ContainerLook& a, const ContainerLook& b, double t) {
    // Starting from b lets whatever is not blended below take its new value at once, such as an
    // alignment that one side lacks or the other parts of a decoration.
    ContainerLook out = b;
    if (a.alignment && b.alignment) out.alignment = lerpAlignment(*a.alignment, *b.alignment, t);
    out.padding = lerpInsets(a.padding, b.padding, t);
    out.margin = lerpInsets(a.margin, b.margin, t);
    out.color = lerpOptional(a.color, b.color, t);
    out.width = lerpOptional(a.width, b.width, t);
    out.height = lerpOptional(a.height, b.height, t);
    if (a.decoration && b.decoration) {
      out.decoration->color = lerpOptional(a.decoration->color, b.decoration->color, t);
      if (a.decoration->borderRadius && b.decoration->borderRadius)
        out.decoration->borderRadius =
            lerpRadius(*a.decoration->borderRadius, *b.decoration->borderRadius, t);
    }
    return out;
  }
};

class AnimatedContainerWidget : public StatefulWidget {
 public:
  explicit AnimatedContainerWidget(AnimatedContainerProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  AnimatedContainerProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class AnimatedContainerState : public State<AnimatedContainerWidget> {
 public:
  void initState() override {
    onEnd_ = widget().props.onEnd;
    run_.init(*this, ContainerLook::of(widget().props), widget().props.duration, &onEnd_);
  }
  void didUpdateWidget(const AnimatedContainerWidget&) override {
    const auto& p = widget().props;
    onEnd_ = p.onEnd;
    run_.retarget(ContainerLook::of(p), p.duration, p.curve, ContainerLook::lerpLook);
  }
  Widget build(BuildContext&) override {
    ContainerLook look = run_.value(ContainerLook::lerpLook);
    return Container({.alignment = look.alignment,
                      .padding = look.padding,
                      .color = look.color,
                      .decoration = look.decoration,
                      .width = look.width,
                      .height = look.height,
                      .margin = look.margin,
                      .child = widget().props.child});
  }

 private:
  std::function<void()> onEnd_;
  ImplicitRun<ContainerLook> run_;
};

std::shared_ptr<StateBase> AnimatedContainerWidget::createState() const {
  return std::make_shared<AnimatedContainerState>();
}

// --- AnimatedSize ---

class AnimatedSizeWidget : public StatefulWidget {
 public:
  explicit AnimatedSizeWidget(AnimatedSizeProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  AnimatedSizeProps props;
  std::shared_ptr<StateBase> createState() const override;
};

// The layout finds the sizes; this state only keeps time for each run it is told of.
class AnimatedSizeState : public State<AnimatedSizeWidget> {
 public:
  void initState() override {
    // The duration is read at each tick, so a change applies to the run under way. The last tick
    // is cut to the duration: with 200 ms, a tick at 210 ms stores 200.
    ticker_ = createTicker([this](base::Duration elapsed) {
      base::Duration d = widget().props.duration;
      if (elapsed >= d) ticker_->stop();
      setState([&] { elapsed_ = std::min(elapsed, d); });
    });
  }
  // A tick after this would call setState on a state that is gone.
  void dispose() override { ticker_->stop(); }

  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    // The run number tells the layout when a new run has begun, and the elapsed time how far it
    // has come.
    AnimatedSizePrimitiveProps box{.alignment = p.alignment,
                                   .clipBehavior = p.clipBehavior,
                                   .duration = p.duration,
                                   .curve = p.curve,
                                   .run = run_,
                                   .elapsed = elapsed_,
                                   .onResize = [this] { restart(); }};
    std::vector<Widget> children;
    if (p.child) children.push_back(p.child);
    return makePrimitive(std::move(box), std::move(children));
  }

 private:
  // Called from layout: the next frame's tick rebuilds with the new run.
  void restart() {
    ++run_;
    elapsed_ = base::Duration(0);
    // A resize can arrive while a run is going, so the ticker is stopped first to make the new run
    // count from its own start.
    ticker_->stop();
    ticker_->start();
  }

  std::unique_ptr<Ticker> ticker_;
  int run_ = 0;
  base::Duration elapsed_{0};
};

std::shared_ptr<StateBase> AnimatedSizeWidget::createState() const {
  return std::make_shared<AnimatedSizeState>();
}

// --- AnimatedSwitcher ---

class AnimatedSwitcherWidget : public StatefulWidget {
 public:
  explicit AnimatedSwitcherWidget(AnimatedSwitcherProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  AnimatedSwitcherProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class AnimatedSwitcherState : public State<AnimatedSwitcherWidget> {
 public:
  void initState() override {
    // The first child starts fully shown, with its controller at 1.
    if (widget().props.child) add(widget().props.child, /*animate=*/false);
  }

  void didUpdateWidget(const AnimatedSwitcherWidget&) override {
    const Widget& next = widget().props.child;
    // The current child can only be the last entry, and there is none if that one is already
    // leaving, as after the child was set to null.
    Entry* current = entries_.empty() || entries_.back().leaving ? nullptr : &entries_.back();
    // The child is replaced inside its entry, which keeps its id and controller, so no transition
    // runs.
    if (current && next && canUpdate(*current->child, *next)) {
      current->child = next;
      return;
    }
    // Must come before add, whose push_back may move the entries and leave `current` dangling.
    if (current) leave(*current);
    if (next) add(next, /*animate=*/true);
  }

  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    // Erasing keeps the order of the rest, so a newer child stays above those leaving.
    std::erase_if(entries_, [](const Entry& e) { return e.gone; });
    std::vector<Widget> children;
    for (const Entry& e : entries_) {
      auto transition = p.transitionBuilder;
      Widget child = e.child;
      auto animation = e.animation;
      // Keyed by entry, so a child keeps its state while the ones around it come and go.
      children.push_back(
          Builder({.key = ValueKey(e.id), .builder = [transition, child, animation](BuildContext&) {
                     return transition ? transition(child, animation)
                                       : FadeTransition({.opacity = animation, .child = child});
                   }}));
    }
    return Stack({.alignment = p.alignment, .children = std::move(children)});
  }

 private:
  struct Entry {
    std::int64_t id = 0;
    Widget child;
    std::shared_ptr<AnimationController> controller;
    std::shared_ptr<Animation> animation;
    bool leaving = false;
    bool gone = false;  // faded out; dropped at the next build, outside its controller's call
  };

  void add(Widget child, bool animate) {
    const auto& p = widget().props;
    Entry e{.id = nextId_++, .child = std::move(child)};
    e.controller = std::make_shared<AnimationController>(
        AnimationControllerOptions{.duration = p.duration,
                                   .reverseDuration = p.reverseDuration.value_or(p.duration),
                                   .value = animate ? 0.0 : 1.0,
                                   .vsync = this});
    e.animation = std::make_shared<CurvedAnimation>(e.controller, p.switchInCurve);
    std::int64_t id = e.id;
    // The listener holds the id and not the entry's address, since the vector moves its entries as
    // it grows and shrinks.
    e.controller->addStatusListener([this, id](AnimationStatus s) {
      if (s == AnimationStatus::dismissed) remove(id);
    });
    if (animate) (void)e.controller->forward();
    entries_.push_back(std::move(e));
  }

  void leave(Entry& e) {
    e.leaving = true;
    // Seen backwards: the out curve eases the fade as it runs from 1 to 0.
    Curve out = widget().props.switchOutCurve;
    // With out(x) = x * x, t = 0.75 gives 1 - 0.0625 = 0.9375 and t = 0.25 gives 1 - 0.5625 =
    // 0.4375: the fade starts slowly and speeds up. The ends stay at 1 and 0 for a curve that runs
    // from 0 to 1.
    e.animation =
        std::make_shared<CurvedAnimation>(e.controller, [out](double t) { return 1 - out(1 - t); });
    (void)e.controller->reverse();
  }

  void remove(std::int64_t id) {
    for (Entry& e : entries_)
      if (e.id == id) e.gone = true;
    setState();
  }

  // Oldest first, with at most one entry not leaving, and that one last. A leaving entry never
  // turns back: going from A to B and back to A before the fades end can hold three entries, the
  // last a new A.
  std::vector<Entry> entries_;
  std::int64_t nextId_ = 1;
};

std::shared_ptr<StateBase> AnimatedSwitcherWidget::createState() const {
  return std::make_shared<AnimatedSwitcherState>();
}

// --- TweenAnimationBuilder ---

template <typename T>
class TweenAnimationBuilderWidget : public StatefulWidget {
 public:
  explicit TweenAnimationBuilderWidget(TweenAnimationBuilderProps<T> p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  TweenAnimationBuilderProps<T> props;
  std::shared_ptr<StateBase> createState() const override;
};

template <typename T>
class TweenAnimationBuilderState : public State<TweenAnimationBuilderWidget<T>> {
 public:
  void initState() override {
    const auto& p = this->widget().props;
    onEnd_ = p.onEnd;
    // The run is set up resting at the tween's begin; start then moves it to the end, so this
    // widget animates when first shown.
    run_.init(*this, p.tween.begin, p.duration, &onEnd_);
    run_.start(p.tween.begin, p.tween.end, p.curve);
  }
  void didUpdateWidget(const TweenAnimationBuilderWidget<T>&) override {
    const auto& p = this->widget().props;
    onEnd_ = p.onEnd;
    // The new tween's begin is not used: a later run starts from the value now shown.
    run_.retarget(p.tween.end, p.duration, p.curve, lerpValue<T>);
  }
  Widget build(BuildContext& context) override {
    const auto& p = this->widget().props;
    return p.builder(context, run_.value(lerpValue<T>), p.child);
  }

 private:
  std::function<void()> onEnd_;
  ImplicitRun<T> run_;
};

template <typename T>
std::shared_ptr<StateBase> TweenAnimationBuilderWidget<T>::createState() const {
  return std::make_shared<TweenAnimationBuilderState<T>>();
}

}  // namespace

template <typename T>
Widget TweenAnimationBuilder(TweenAnimationBuilderProps<T> p) {
  return make<TweenAnimationBuilderWidget<T>>(std::move(p));
}
// The template's body is in this source file, so other files can link just the types listed here.
// Another type needs a line of its own and a lerp that accepts it.
template Widget TweenAnimationBuilder<double>(TweenAnimationBuilderProps<double>);
template Widget TweenAnimationBuilder<Offset>(TweenAnimationBuilderProps<Offset>);
template Widget TweenAnimationBuilder<Color>(TweenAnimationBuilderProps<Color>);

Widget AnimatedOpacity(AnimatedOpacityProps p) {
  return make<AnimatedOpacityWidget>(std::move(p));
}

Widget AnimatedContainer(AnimatedContainerProps p) {
  return make<AnimatedContainerWidget>(std::move(p));
}

Widget AnimatedSize(AnimatedSizeProps p) {
  return make<AnimatedSizeWidget>(std::move(p));
}

Widget AnimatedSwitcher(AnimatedSwitcherProps p) {
  return make<AnimatedSwitcherWidget>(std::move(p));
}

}  // namespace ui
