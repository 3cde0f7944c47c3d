/*
 * Publishes window metrics to the widgets below. WindowScope listens to the binding, and each
 * change marks its state for rebuilding; build then copies the current metrics into a new
 * MediaQuery, which of() and maybeOf() read.
 */
#include "engine/core/media_query.h"

#include <stdexcept>

#include "engine/core/binding.h"

namespace ui {

// The pointer refers to data inside the inherited widget, so use it during the build rather than
// storing it.
const MediaQueryData* MediaQuery::maybeOf(BuildContext& context) {
  auto* w = context.dependOnInherited<MediaQuery>();
  return w ? &w->value() : nullptr;
}

const MediaQueryData& MediaQuery::of(BuildContext& context) {
  if (auto* d = maybeOf(context)) return *d;
  throw std::logic_error("MediaQuery::of: no MediaQuery above this widget");
}

Widget MediaQuery(MediaQueryProps props) {
  return std::make_shared<const class MediaQuery>(std::move(props.data), std::move(props.child));
}

namespace {

class WindowScopeWidget : public StatefulWidget {
 public:
  explicit WindowScopeWidget(Widget child) : child_(std::move(child)) {}
  Widget child_;
  std::shared_ptr<StateBase> createState() const override;
};

class WindowScopeState : public State<WindowScopeWidget> {
 public:
  void initState() override {
    // The binding is kept so that dispose() can unregister without looking it up through the
    // context again.
    binding_ = &Binding::of(context());
    listener_ = binding_->metricsChanged().addListener([this] { setState(); });
  }
  // The listener captures this, so it must be gone before the state is destroyed.
  void dispose() override { binding_->metricsChanged().removeListener(listener_); }
  Widget build(BuildContext&) override {
    // Metrics are read afresh on each build; the listener itself carries no values.
    const WindowMetrics& m = binding_->metrics();
    return MediaQuery({.data = {.size = m.size,
                                .viewInsets = m.viewInsets,
                                .padding = m.padding,
                                .platformBrightness = m.platformBrightness,
                                .textScaleFactor = m.textScaleFactor,
                                .devicePixelRatio = m.devicePixelRatio,
                                .disableAnimations = m.disableAnimations},
                       .child = widget().child_});
  }

 private:
  base::Listenable::ListenerId listener_ = 0;
  Binding* binding_ = nullptr;
};

std::shared_ptr<StateBase> WindowScopeWidget::createState() const {
  return std::make_shared<WindowScopeState>();
}

}  // namespace

Widget WindowScope(Widget child) {
  return make<WindowScopeWidget>(std::move(child));
}

}  // namespace ui
