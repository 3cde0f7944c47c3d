#include "engine/core/widget.h"

#include <cxxabi.h>

#include <cstdlib>
#include <stdexcept>

#include "base/future.h"
#include "engine/core/binding.h"
#include "engine/core/element.h"

namespace ui {

std::string WidgetBase::typeName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  if (name.rfind("ui::", 0) == 0) name = name.substr(4);
  return name;
}

bool canUpdate(const WidgetBase& oldWidget, const WidgetBase& newWidget) {
  return typeid(oldWidget) == typeid(newWidget) && oldWidget.key() == newWidget.key();
}

std::unique_ptr<Element> StatelessWidget::createElement() const {
  return std::make_unique<StatelessElement>(shared_from_this());
}

std::unique_ptr<Element> StatefulWidget::createElement() const {
  return std::make_unique<StatefulElement>(shared_from_this());
}

std::unique_ptr<Element> InheritedWidget::createElement() const {
  return std::make_unique<InheritedElement>(shared_from_this());
}

RenderWidget::RenderWidget(std::vector<Widget> children, Key key) : WidgetBase(std::move(key)) {
  children_.reserve(children.size());
  for (auto& c : children)
    if (c) children_.push_back(std::move(c));
}

std::string RenderWidget::slotName(std::size_t index) const {
  return std::to_string(index);
}

std::unique_ptr<Element> RenderWidget::createElement() const {
  return std::make_unique<RenderElement>(shared_from_this());
}

StateBase::~StateBase() = default;

void StateBase::setState(const std::function<void()>& fn) {
  if (disposed_ || !element_) {
    base::reportUnhandledError(std::make_exception_ptr(
        std::logic_error("setState() called after dispose() on the state of " +
                         (widget_ ? widget_->typeName() : std::string("a widget")))));
    return;
  }
  if (fn) fn();
  element_->markNeedsBuild();
}

BuildContext& StateBase::context() const {
  if (!element_) throw std::logic_error("State::context used after the state was unmounted");
  return *element_;
}

std::unique_ptr<Ticker> StateBase::createTicker(Ticker::Callback onTick) {
  return std::make_unique<Ticker>(std::move(onTick));
}

}  // namespace ui
