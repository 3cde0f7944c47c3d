#include "engine/core/element.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "base/future.h"
#include "engine/core/build_owner.h"

namespace ui {

namespace {
std::uint64_t g_nextElementId = 1;

Widget errorWidgetFor(const std::exception_ptr& e) {
  return std::make_shared<const ErrorWidget>(ErrorProps{base::describeError(e)});
}
}  // namespace

// ---- BuildContext -------------------------------------------------------------------------------

Element& BuildContext::element() {
  return static_cast<Element&>(*this);
}
const Element& BuildContext::element() const {
  return static_cast<const Element&>(*this);
}
bool BuildContext::mounted() const {
  return element().isMounted();
}
const Widget& BuildContext::widget() const {
  return element().widget();
}

void BuildContext::visitAncestors(const std::function<bool(Element&)>& fn) const {
  for (Element* e = element().parent(); e; e = e->parent())
    if (!fn(*e)) return;
}

const InheritedWidget* BuildContext::findInheritedOfType(std::type_index type) const {
  for (Element* e = element().parent(); e; e = e->parent()) {
    const WidgetBase& w = *e->widget();
    if (std::type_index(typeid(w)) == type && dynamic_cast<InheritedElement*>(e))
      return static_cast<const InheritedWidget*>(e->widget().get());
  }
  return nullptr;
}

const InheritedWidget* BuildContext::dependOnInheritedOfType(std::type_index type) {
  for (Element* e = element().parent(); e; e = e->parent()) {
    auto* ie = dynamic_cast<InheritedElement*>(e);
    if (!ie) continue;
    const WidgetBase& w = *e->widget();
    if (std::type_index(typeid(w)) != type) continue;
    auto& deps = element().dependencies_;
    if (std::find(deps.begin(), deps.end(), ie) == deps.end()) {
      deps.push_back(ie);
      ie->addDependent(&element());
    }
    return static_cast<const InheritedWidget*>(e->widget().get());
  }
  return nullptr;
}

// ---- Element ------------------------------------------------------------------------------------

Element::Element(Widget widget) : widget_(std::move(widget)), id_(g_nextElementId++) {}

Element::~Element() = default;

void Element::mountAsRoot(BuildOwner* owner) {
  owner_ = owner;
  mount(nullptr);
}

void Element::mount(Element* parent) {
  parent_ = parent;
  if (parent) {
    owner_ = parent->owner_;
    depth_ = parent->depth_ + 1;
  }
  mounted_ = true;
  if (auto* slot = widget_->key().globalSlot(); slot && widget_->key().isGlobal()) {
    if (slot->element && slot->element != this) {
      base::reportUnhandledError(std::make_exception_ptr(
          std::logic_error("A GlobalKey was used by two widgets at once: " + widget_->typeName())));
    }
    slot->element = this;
  }
}

void Element::update(const Widget& newWidget) {
  widget_ = newWidget;
}

void Element::unmount() {
  for (auto* dep : dependencies_) dep->removeDependent(this);
  dependencies_.clear();
  if (auto* slot = widget_->key().globalSlot(); slot && slot->element == this)
    slot->element = nullptr;
  if (dirty_ && owner_) owner_->forget(this);
  dirty_ = false;
  mounted_ = false;
}

void Element::markNeedsBuild() {
  if (!mounted_ || dirty_) return;
  dirty_ = true;
  if (owner_) owner_->scheduleBuildFor(this);
}

void Element::rebuild() {
  if (!mounted_) return;
  dirty_ = false;
  if (owner_) owner_->countRebuild();
  performRebuild();
}

void Element::dependencyChanged() {
  markNeedsBuild();
}

void Element::visitChildren(const std::function<void(Element&)>&) const {}

RenderElement* Element::nearestRender() {
  for (Element* e = this; e; e = e->parent())
    if (auto* r = dynamic_cast<RenderElement*>(e)) return r;
  return nullptr;
}

std::unique_ptr<Element> Element::inflate(const Widget& widget) {
  auto child = widget->createElement();
  child->mount(this);
  return child;
}

void Element::unmountTree(std::unique_ptr<Element> element) {
  if (element) element->unmount();
}

std::unique_ptr<Element> Element::updateChild(std::unique_ptr<Element> child,
                                              const Widget& newWidget) {
  if (!newWidget) {
    unmountTree(std::move(child));
    return nullptr;
  }
  if (child) {
    if (child->widget() == newWidget) return child;
    if (canUpdate(*child->widget(), *newWidget)) {
      child->update(newWidget);
      return child;
    }
    unmountTree(std::move(child));
  }
  return inflate(newWidget);
}

std::vector<std::unique_ptr<Element>> Element::updateChildren(
    std::vector<std::unique_ptr<Element>> old, const std::vector<Widget>& widgets) {
  std::unordered_map<Key, std::size_t, KeyHash> keyed;
  std::vector<std::size_t> unkeyed;
  for (std::size_t i = 0; i < old.size(); ++i) {
    const Key& k = old[i]->widget()->key();
    if (k.empty())
      unkeyed.push_back(i);
    else
      keyed.emplace(k, i);
  }
  std::size_t nextUnkeyed = 0;
  std::vector<std::unique_ptr<Element>> result;
  result.reserve(widgets.size());
  for (const Widget& w : widgets) {
    if (!w) continue;
    std::unique_ptr<Element> match;
    if (!w->key().empty()) {
      auto it = keyed.find(w->key());
      if (it != keyed.end() && old[it->second] && canUpdate(*old[it->second]->widget(), *w))
        match = std::move(old[it->second]);
      if (it != keyed.end()) keyed.erase(it);
    } else if (nextUnkeyed < unkeyed.size()) {
      auto& candidate = old[unkeyed[nextUnkeyed]];
      if (candidate && canUpdate(*candidate->widget(), *w)) {
        match = std::move(candidate);
        ++nextUnkeyed;
      }
    }
    result.push_back(updateChild(std::move(match), w));
  }
  for (auto& leftover : old) unmountTree(std::move(leftover));
  return result;
}

void visitTree(Element& root, const std::function<void(Element&)>& fn) {
  fn(root);
  root.visitChildren([&](Element& c) { visitTree(c, fn); });
}

// ---- ComponentElement ---------------------------------------------------------------------------

void ComponentElement::mount(Element* parent) {
  Element::mount(parent);
  rebuild();
}

void ComponentElement::visitChildren(const std::function<void(Element&)>& fn) const {
  if (child_) fn(*child_);
}

void ComponentElement::unmount() {
  unmountTree(std::move(child_));
  Element::unmount();
}

void ComponentElement::performRebuild() {
  Widget built;
  try {
    built = build();
  } catch (...) {
    auto error = std::current_exception();
    base::reportUnhandledError(error);
    built = errorWidgetFor(error);
  }
  child_ = updateChild(std::move(child_), built);
}

void StatelessElement::update(const Widget& newWidget) {
  Element::update(newWidget);
  rebuild();
}

Widget StatelessElement::build() {
  return static_cast<const StatelessWidget&>(*widget()).build(*this);
}

// ---- StatefulElement ----------------------------------------------------------------------------

StatefulElement::StatefulElement(Widget widget) : ComponentElement(std::move(widget)) {
  auto typed = std::static_pointer_cast<const StatefulWidget>(this->widget());
  state_ = typed->createState();
  state_->widget_ = std::move(typed);
}

StatefulElement::~StatefulElement() = default;

void StatefulElement::mount(Element* parent) {
  state_->element_ = this;
  Element::mount(parent);
  try {
    state_->initState();
    state_->didChangeDependencies();
  } catch (...) {
    base::reportUnhandledError(std::current_exception());
    initFailed_ = true;
  }
  rebuild();
}

void StatefulElement::update(const Widget& newWidget) {
  auto old = state_->widget_;
  Element::update(newWidget);
  state_->widget_ = std::static_pointer_cast<const StatefulWidget>(newWidget);
  try {
    state_->didUpdateWidgetBase(*old);
  } catch (...) {
    base::reportUnhandledError(std::current_exception());
  }
  rebuild();
}

void StatefulElement::unmount() {
  ComponentElement::unmount();
  try {
    state_->deactivate();
    state_->dispose();
  } catch (...) {
    base::reportUnhandledError(std::current_exception());
  }
  state_->disposed_ = true;
  state_->element_ = nullptr;
}

void StatefulElement::dependencyChanged() {
  dependenciesChanged_ = true;
  markNeedsBuild();
}

Widget StatefulElement::build() {
  if (initFailed_) throw std::runtime_error("initState of " + widget()->typeName() + " failed");
  if (dependenciesChanged_) {
    dependenciesChanged_ = false;
    state_->didChangeDependencies();
  }
  return state_->build(*this);
}

// ---- InheritedElement ---------------------------------------------------------------------------

void InheritedElement::mount(Element* parent) {
  Element::mount(parent);
  child_ = updateChild(nullptr, static_cast<const InheritedWidget&>(*widget()).child());
}

void InheritedElement::update(const Widget& newWidget) {
  Widget old = widget();
  Element::update(newWidget);
  const auto& now = static_cast<const InheritedWidget&>(*newWidget);
  if (now.updateShouldNotify(static_cast<const InheritedWidget&>(*old))) {
    auto dependents = dependents_;
    for (Element* d : dependents) d->dependencyChanged();
  }
  if (owner()) owner()->countRebuild();
  child_ = updateChild(std::move(child_), now.child());
}

void InheritedElement::unmount() {
  unmountTree(std::move(child_));
  Element::unmount();
}

void InheritedElement::visitChildren(const std::function<void(Element&)>& fn) const {
  if (child_) fn(*child_);
}

// ---- RenderElement ------------------------------------------------------------------------------

void RenderElement::mount(Element* parent) {
  Element::mount(parent);
  if (owner()) {
    owner()->noteRenderMounted(this);
    if (auto* rp = renderParent()) owner()->noteRenderChanged(rp);
  }
  rebuild();
}

void RenderElement::update(const Widget& newWidget) {
  Element::update(newWidget);
  if (owner()) owner()->noteRenderChanged(this);
  rebuild();
}

void RenderElement::performRebuild() {
  syncChildren();
}

void RenderElement::syncChildren() {
  children_ = updateChildren(std::move(children_), childWidgets());
}

void RenderElement::unmount() {
  for (auto& c : children_) unmountTree(std::move(c));
  children_.clear();
  if (owner()) {
    if (auto* rp = renderParent()) owner()->noteRenderChanged(rp);
    owner()->noteRenderRemoved(this);
  }
  Element::unmount();
}

void RenderElement::visitChildren(const std::function<void(Element&)>& fn) const {
  for (auto& c : children_)
    if (c) fn(*c);
}

RenderElement* RenderElement::renderParent() const {
  for (Element* e = parent(); e; e = e->parent())
    if (auto* r = dynamic_cast<RenderElement*>(e)) return r;
  return nullptr;
}

std::vector<RenderElement*> RenderElement::renderChildren() const {
  std::vector<RenderElement*> out;
  std::function<void(Element&)> collect = [&](Element& e) {
    if (auto* r = dynamic_cast<RenderElement*>(&e)) {
      out.push_back(r);
      return;
    }
    e.visitChildren(collect);
  };
  visitChildren(collect);
  return out;
}

}  // namespace ui
