/*
 * Keeps the constraints last reported for an element and runs a builder callback with them. A
 * report enters through setConstraints, which stores it and marks the element for a rebuild if the
 * builder would now see something else. The rebuild asks childWidgets for the child, and that
 * calls the builder with whatever constraints() gives at that moment.
 */
#include "engine/widgets/layout_builder.h"

#include "base/future.h"
#include "engine/core/media_query.h"

namespace ui {

namespace {
class LayoutBuilderWidget : public Primitive<LayoutBuilderProps> {
 public:
  explicit LayoutBuilderWidget(LayoutBuilderProps p)
      : Primitive<LayoutBuilderProps>(p, {}, p.key) {}
  std::unique_ptr<Element> createElement() const override {
    return std::make_unique<LayoutBuilderElement>(shared_from_this());
  }
};
}  // namespace

Widget LayoutBuilder(LayoutBuilderProps p) {
  return make<LayoutBuilderWidget>(std::move(p));
}

bool LayoutBuilderElement::setConstraints(const BoxConstraints& c) {
  if (reported_ && *reported_ == c) return false;
  // Compared before the store, since constraints() returns the new report afterwards. A first
  // report equal to the window-sized fallback is therefore stored without a rebuild.
  bool changed = constraints() != c;
  reported_ = c;
  if (changed) markNeedsBuild();
  return changed;
}

bool LayoutBuilderElement::setAllocatedSize(Size size) {
  return setConstraints({0, size.width, 0, size.height});
}

BoxConstraints LayoutBuilderElement::constraints() const {
  if (reported_) return *reported_;
  auto* mq = findInherited<class MediaQuery>();
  return BoxConstraints::loose(mq ? mq->value().size : Size{1280, 720});
}

std::vector<Widget> LayoutBuilderElement::childWidgets() const {
  const auto& builder = static_cast<const LayoutBuilderWidget&>(*widget()).props().builder;
  if (!builder) return {};
  auto* self = const_cast<LayoutBuilderElement*>(this);
  Widget child;
  // A builder that throws shows the error in its place, like any failed build.
  try {
    child = builder(*self, constraints());
  } catch (...) {
    auto error = std::current_exception();
    base::reportUnhandledError(error);
    child = std::make_shared<const ErrorWidget>(ErrorProps{base::describeError(error)});
  }
  if (!child) return {};
  return {std::move(child)};
}

}  // namespace ui
