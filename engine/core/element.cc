/*
 * Turns widgets into a tree of longer-lived elements and keeps that tree in step when widgets
 * change. A build yields a widget, updateChild decides whether the existing child element can take
 * it, and inflate makes or fetches an element when it cannot. Dropped children are handed to the
 * BuildOwner as inactive rather than unmounted on the spot, so a global key can still bring them
 * back. Inherited elements keep a list of dependents to mark dirty, and render elements tell the
 * owner when their children change.
 */
#include "engine/core/element.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

#include "base/future.h"
#include "engine/core/build_owner.h"
#include "engine/core/framework_errors.h"

namespace ui {

namespace {
std::uint64_t g_nextElementId = 1;

// Adds the nearest render elements at or below e to out.
void appendRenderTops(Element& e, std::vector<RenderElement*>& out) {
  if (auto* r = e.asRender()) {
    out.push_back(r);
    return;
  }
  e.visitChildren([&](Element& x) { appendRenderTops(x, out); });
}

std::vector<RenderElement*> renderTops(Element& e) {
  std::vector<RenderElement*> out;
  appendRenderTops(e, out);
  return out;
}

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

InheritedElement* BuildContext::findInheritedElement(const InheritedTypeKey& type) const {
  // The chain links inherited elements only, so the plain ancestors between them are skipped. It
  // starts above this element: an inherited element does not find itself.
  for (InheritedElement* e = element().inheritedAbove_; e; e = e->inheritedAbove_)
    if (e->holds(type)) return e;
  return nullptr;
}

const InheritedWidget* BuildContext::findInheritedOfType(const InheritedTypeKey& type) const {
  InheritedElement* e = findInheritedElement(type);
  return e ? static_cast<const InheritedWidget*>(e->widget().get()) : nullptr;
}

const InheritedWidget* BuildContext::dependOnInheritedOfType(const InheritedTypeKey& type) {
  InheritedElement* ie = findInheritedElement(type);
  if (!ie) return nullptr;
  Element& self = element();
  auto& deps = self.dependencies_;
  // One record per inherited element, however often build asks for it; a second would list the
  // dependent twice.
  if (std::find_if(deps.begin(), deps.end(), [&](const auto& d) { return d.on == ie; }) ==
      deps.end()) {
    if (deps.empty()) deps.reserve(4);
    deps.push_back({ie, ie->addDependent(&self)});
  }
  return static_cast<const InheritedWidget*>(ie->widget().get());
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
    // Either the parent itself or whatever the parent sees above it.
    inheritedAbove_ =
        parent->inherited_ ? static_cast<InheritedElement*>(parent) : parent->inheritedAbove_;
  }
  mounted_ = true;
  if (auto* slot = widget_->key().globalSlot(); slot && widget_->key().isGlobal()) {
    // An inactive holder is not a clash, since it has already left the active tree. After a real
    // clash the error is reported and the newer element still takes the key.
    if (slot->element && slot->element != this && !slot->element->inactive_) {
      reportFrameworkError(std::make_exception_ptr(
          std::logic_error("A GlobalKey was used by two widgets at once: " + widget_->typeName())));
    }
    slot->element = this;
  }
}

void Element::update(const Widget& newWidget) {
  widget_ = newWidget;
}

void Element::unmount() {
  forgetDependencies();
  // Another element may have taken the key since; its registration must stay.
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
  // An inactive element returns with dirty_ still set, which reattach reads to schedule it again
  // if it is moved back into the tree.
  if (!mounted_ || inactive_) return;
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
    if (auto* r = e->asRender()) return r;
  return nullptr;
}

std::unique_ptr<Element> Element::inflate(const Widget& widget) {
  // A global key takes precedence: the element that holds it moves here with its state and
  // subtree, instead of a new one being made.
  if (auto moved = retakeGlobal(widget)) {
    moved->reattach(this);
    if (moved->widget() != widget) moved->update(widget);
    return moved;
  }
  auto child = widget->createElement();
  child->mount(this);
  return child;
}

std::unique_ptr<Element> Element::retakeGlobal(const Widget& widget) {
  if (!widget->key().isGlobal()) return nullptr;
  auto* slot = widget->key().globalSlot();
  Element* held = slot ? slot->element : nullptr;
  if (!held || !canUpdate(*held->widget(), *widget)) return nullptr;
  for (Element* e = this; e; e = e->parent_)
    if (e == held) return nullptr;  // cannot move under itself
  std::unique_ptr<Element> out;
  // A holder with a parent is taken straight from it. That includes one deep inside a deactivated
  // subtree, whose render parent needs no notice because the removal of the subtree was already
  // noted. The root of such a subtree has no parent and is taken from the owner instead.
  if (held->parent_) {
    if (!held->inactive_) {
      if (RenderElement* rp = held->parent_->nearestRender(); rp && owner_)
        owner_->noteRenderChanged(rp);
    }
    out = held->parent_->forgetChild(held);
  } else if (owner_) {
    out = owner_->takeInactive(held);
  }
  return out;
}

void Element::reattach(Element* parent) {
  parent_ = parent;
  owner_ = parent->owner_;
  // Parents are walked before children, so above->inheritedAbove_ is already correct when a child
  // copies it.
  std::function<void(Element&, int)> walk = [&](Element& e, int depth) {
    Element* above = e.parent_;
    e.inheritedAbove_ =
        above->inherited_ ? static_cast<InheritedElement*>(above) : above->inheritedAbove_;
    bool wasDirty = e.dirty_;
    // Taken off the schedule under the old depth. markNeedsBuild below puts it back once depth_ is
    // new and dirty_ is cleared, since it ignores an element that is still dirty.
    if (wasDirty && owner_) owner_->forget(&e);
    e.depth_ = depth;
    e.inactive_ = false;
    e.dirty_ = false;
    if (wasDirty) e.markNeedsBuild();
    // New ancestors may hold other inherited values.
    if (!e.dependencies_.empty()) {
      e.forgetDependencies();
      e.dependencyChanged();
    }
    e.visitChildren([&](Element& c) { walk(c, depth + 1); });
  };
  walk(*this, parent->depth_ + 1);
  // The render elements at the top of the moved subtree have a new render parent. A moved element
  // that is not one itself may have several below it.
  if (owner_) {
    if (auto* self = asRender()) {
      if (auto* rp = self->renderParent()) owner_->noteRenderChanged(rp);
    } else {
      for (RenderElement* top : renderTops(*this))
        if (auto* rp = top->renderParent()) owner_->noteRenderChanged(rp);
    }
  }
}

void Element::forgetDependencies() {
  for (const auto& dep : dependencies_) dep.on->removeDependent(this, dep.slot);
  dependencies_.clear();
}

void Element::setInactive(bool inactive) {
  std::function<void(Element&)> walk = [&](Element& e) {
    e.inactive_ = inactive;
    e.visitChildren(walk);
  };
  walk(*this);
}

std::unique_ptr<Element> Element::forgetChild(Element*) {
  return nullptr;
}

void Element::unmountTree(std::unique_ptr<Element> element) {
  if (element) element->unmount();
}

void Element::deactivateChild(std::unique_ptr<Element> child) {
  if (!child) return;
  if (!owner_) {
    child->unmount();
    return;
  }
  // The render parent is noted and onDeactivate runs while the child still points at its parent.
  // parent_ is cleared before the owner takes the child, because retakeGlobal reads a null parent
  // as held by the owner.
  if (RenderElement* rp = nearestRender()) owner_->noteRenderChanged(rp);
  child->setInactive(true);
  if (owner_->onDeactivate) owner_->onDeactivate(*child, *this);
  child->parent_ = nullptr;
  owner_->deactivate(std::move(child));
}

std::unique_ptr<Element> Element::updateChild(std::unique_ptr<Element> child,
                                              const Widget& newWidget) {
  if (!newWidget) {
    deactivateChild(std::move(child));
    return nullptr;
  }
  if (child) {
    // The very same widget object is taken as unchanged: the subtree is skipped, and dirty
    // elements in it rebuild through the owner's schedule.
    if (child->widget() == newWidget) return child;
    if (canUpdate(*child->widget(), *newWidget)) {
      child->update(newWidget);
      return child;
    }
    deactivateChild(std::move(child));
  }
  return inflate(newWidget);
}

// Old children are matched from the top, from the bottom, then by key in between. Example with
// keys and one type: old a b c d, new a c e d. The top run takes a and the bottom run sets d
// aside; b is not wanted and is deactivated, c is found by key, e is inflated, and d is updated
// last. An unkeyed child left in the middle is not reused.
std::vector<std::unique_ptr<Element>> Element::updateChildren(
    std::vector<std::unique_ptr<Element>> old, const std::vector<Widget>& given) {
  // Null widgets are left out (copied only when there are some).
  std::vector<Widget> present;
  const bool gaps = std::find(given.begin(), given.end(), nullptr) != given.end();
  if (gaps)
    std::copy_if(given.begin(), given.end(), std::back_inserter(present),
                 [](auto& w) { return w != nullptr; });
  const std::vector<Widget>& widgets = gaps ? present : given;
  std::erase(old, nullptr);
  // A first build has nothing to match.
  if (old.empty()) {
    std::vector<std::unique_ptr<Element>> result;
    result.reserve(widgets.size());
    for (const Widget& w : widgets)
      if (auto child = updateChild(nullptr, w)) result.push_back(std::move(child));
    return result;
  }

  auto matches = [](const std::unique_ptr<Element>& e, const Widget& w) {
    return e && canUpdate(*e->widget(), *w);
  };
  std::vector<std::unique_ptr<Element>> result(widgets.size());
  std::size_t newTop = 0, oldTop = 0;
  std::size_t newEnd = widgets.size(), oldEnd = old.size();

  // Same type and key from the top...
  while (newTop < newEnd && oldTop < oldEnd && matches(old[oldTop], widgets[newTop])) {
    result[newTop] = updateChild(std::move(old[oldTop]), widgets[newTop]);
    ++newTop, ++oldTop;
  }
  // ...and from the bottom (updated last, in order).
  while (newTop < newEnd && oldTop < oldEnd && matches(old[oldEnd - 1], widgets[newEnd - 1]))
    --newEnd, --oldEnd;

  // The middle: keyed old children wait for their key, the rest go.
  std::unordered_map<Key, std::size_t, KeyHash> keyed;
  std::unordered_map<Key, bool, KeyHash> wanted;
  for (std::size_t i = newTop; i < newEnd; ++i)
    if (!widgets[i]->key().empty()) wanted[widgets[i]->key()] = true;
  for (std::size_t i = oldTop; i < oldEnd; ++i) {
    const Key& k = old[i]->widget()->key();
    // When two old children share a key, the first keeps it and the second is deactivated.
    if (!k.empty() && wanted.count(k) && !keyed.count(k))
      keyed.emplace(k, i);
    else
      deactivateChild(std::move(old[i]));
  }
  for (std::size_t i = newTop; i < newEnd; ++i) {
    std::unique_ptr<Element> match;
    if (const Key& k = widgets[i]->key(); !k.empty()) {
      if (auto it = keyed.find(k); it != keyed.end()) {
        // With the same key but another type, match stays empty, a new element is inflated, and
        // the old one is dropped by the loop over the old middle.
        if (matches(old[it->second], widgets[i])) match = std::move(old[it->second]);
        keyed.erase(it);
      }
    }
    result[i] = updateChild(std::move(match), widgets[i]);
  }
  for (auto& [k, i] : keyed) deactivateChild(std::move(old[i]));
  // Reused children were moved out and are null by now, which deactivateChild ignores, so this
  // drops what is left.
  for (std::size_t i = oldTop; i < oldEnd; ++i) deactivateChild(std::move(old[i]));

  for (std::size_t i = newEnd, j = oldEnd; i < widgets.size(); ++i, ++j)
    result[i] = updateChild(std::move(old[j]), widgets[i]);
  std::erase(result, nullptr);
  return result;
}

std::unique_ptr<Element> takeElement(std::vector<std::unique_ptr<Element>>& list, Element* e) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& held) { return held.get() == e; });
  if (it == list.end()) return nullptr;
  auto out = std::move(*it);
  list.erase(it);
  return out;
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

std::unique_ptr<Element> ComponentElement::forgetChild(Element* child) {
  if (child_.get() != child) return nullptr;
  return std::move(child_);
}

void ComponentElement::performRebuild() {
  Widget built;
  // A throwing build is reported and replaced by an error widget, so the exception stops here and
  // child_ still gets something to show.
  try {
    built = build();
  } catch (...) {
    auto error = std::current_exception();
    reportFrameworkError(error);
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
  // The state has its widget before mount, so initState can read the configuration.
  state_->widget_ = std::move(typed);
}

StatefulElement::~StatefulElement() = default;

void StatefulElement::mount(Element* parent) {
  state_->element_ = this;
  // Element::mount is called rather than ComponentElement::mount, which would build before
  // initState has run.
  Element::mount(parent);
  try {
    state_->initState();
    state_->didChangeDependencies();
  } catch (...) {
    reportFrameworkError(std::current_exception());
    // build() throws while this is set, so rebuilds show the error widget and the half-initialised
    // state is not asked to build.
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
    reportFrameworkError(std::current_exception());
  }
  rebuild();
}

void StatefulElement::unmount() {
  // The subtree is unmounted first, while the objects the state owns still exist.
  ComponentElement::unmount();
  try {
    state_->deactivate();
    state_->dispose();
  } catch (...) {
    reportFrameworkError(std::current_exception());
  }
  // These steps sit outside the try, so they run even when a hook has thrown.
  state_->disposed_ = true;
  state_->endOwnedAsync();
  state_->element_ = nullptr;
}

void StatefulElement::dependencyChanged() {
  dependenciesChanged_ = true;
  markNeedsBuild();
}

Widget StatefulElement::build() {
  if (initFailed_) throw std::runtime_error("initState of " + widget()->typeName() + " failed");
  // Several values changed since the last build lead to one call. The flag is cleared before the
  // call, so a throw does not repeat it.
  if (dependenciesChanged_) {
    dependenciesChanged_ = false;
    state_->didChangeDependencies();
  }
  return state_->build(*this);
}

// ---- InheritedElement ---------------------------------------------------------------------------

namespace {
const std::type_info& dynamicType(const Widget& w) {
  const WidgetBase& base = *w;
  return typeid(base);
}
}  // namespace

InheritedElement::InheritedElement(Widget widget)
    : Element(std::move(widget)),
      type_(&dynamicType(this->widget())),
      typeHash_(type_->hash_code()) {
  inherited_ = true;
}

// The dependent stores the returned position, so removal needs no search through the list.
std::uint32_t InheritedElement::addDependent(Element* e) {
  dependents_.push_back(e);
  return static_cast<std::uint32_t>(dependents_.size() - 1);
}

void InheritedElement::removeDependent(Element* e, std::uint32_t slot) {
  if (slot >= dependents_.size() || dependents_[slot] != e) return;
  // With dependents A, B, C, removing A from slot 0 moves C there, giving C, B, and C's own record
  // changes from 2 to 0.
  Element* last = dependents_.back();
  dependents_.pop_back();
  if (last == e) return;
  // The last dependent takes the freed place and is told where it now is.
  dependents_[slot] = last;
  for (auto& d : last->dependencies_)
    if (d.on == this) {
      d.slot = slot;
      break;
    }
}

void InheritedElement::mount(Element* parent) {
  Element::mount(parent);
  child_ = updateChild(nullptr, static_cast<const InheritedWidget&>(*widget()).child());
}

void InheritedElement::update(const Widget& newWidget) {
  Widget old = widget();
  Element::update(newWidget);
  const auto& now = static_cast<const InheritedWidget&>(*newWidget);
  // Dependents are marked before the child is updated: when the child widget is the same object,
  // updateChild skips it and these marks are what gets them rebuilt. The loop runs over a copy, so
  // a dependent that registers or leaves meanwhile cannot invalidate it.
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

std::unique_ptr<Element> InheritedElement::forgetChild(Element* child) {
  if (child_.get() != child) return nullptr;
  return std::move(child_);
}

void InheritedElement::visitChildren(const std::function<void(Element&)>& fn) const {
  if (child_) fn(*child_);
}

// ---- RenderElement ------------------------------------------------------------------------------

void RenderElement::mount(Element* parent) {
  Element::mount(parent);
  // The owner hears of this element before rebuild mounts its children, so a render parent is
  // announced ahead of its render children.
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
  // The list is moved out for the update, so children_ must not be relied on until the result is
  // assigned.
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

std::unique_ptr<Element> RenderElement::forgetChild(Element* child) {
  return takeElement(children_, child);
}

RenderElement* RenderElement::renderParent() const {
  // Starts at the parent, unlike nearestRender, so a render element does not get itself back.
  for (Element* e = parent(); e; e = e->parent())
    if (auto* r = e->asRender()) return r;
  return nullptr;
}

std::vector<RenderElement*> RenderElement::renderChildren() const {
  std::vector<RenderElement*> out;
  appendRenderChildren(out);
  return out;
}

void RenderElement::appendRenderChildren(std::vector<RenderElement*>& out) const {
  // Components are looked through: a child component that builds a render element contributes that
  // element, in child order.
  for (const auto& c : children_)
    if (c) appendRenderTops(*c, out);
}

}  // namespace ui
