// The element tree: one element per mounted widget, holding state, dependencies and children.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/core/widget.h"

namespace ui {

class BuildOwner;
class InheritedElement;
class RenderElement;

// The type an inherited lookup asks for, with its name's hash worked out once: across shared
// libraries one type can have two type_info objects, and comparing them compares the names.
struct InheritedTypeKey {
  const std::type_info* type;
  std::size_t hash;
  template <typename T>
  static const InheritedTypeKey& of() {
    static const InheritedTypeKey key{&typeid(T), typeid(T).hash_code()};
    return key;
  }
};

// What build methods see of their element: inherited lookups, ancestors, the owning binding.
class BuildContext {
 public:
  // The nearest ancestor widget of type T (an InheritedWidget); registers a dependency, so this
  // context rebuilds when that widget changes. Null when there is none.
  template <typename T>
  const T* dependOnInherited() {
    return static_cast<const T*>(dependOnInheritedOfType(InheritedTypeKey::of<T>()));
  }
  // The same lookup without a dependency (for callbacks and initState).
  template <typename T>
  const T* findInherited() const {
    return static_cast<const T*>(findInheritedOfType(InheritedTypeKey::of<T>()));
  }
  // The state of the nearest ancestor StatefulWidget whose state is an S.
  template <typename S>
  S* findAncestorState() const {
    S* found = nullptr;
    visitAncestors([&](Element& e) { return !(found = stateAs<S>(e)); });
    return found;
  }
  template <typename S>
  S* findRootAncestorState() const {
    S* found = nullptr;
    visitAncestors([&](Element& e) {
      if (auto* s = stateAs<S>(e)) found = s;
      return true;
    });
    return found;
  }
  // Nearest first; stops when fn returns false.
  void visitAncestors(const std::function<bool(Element&)>& fn) const;
  bool mounted() const;
  const Widget& widget() const;
  Element& element();
  const Element& element() const;

 protected:
  BuildContext() = default;
  ~BuildContext() = default;

 private:
  template <typename S>
  static S* stateAs(Element& e);
  InheritedElement* findInheritedElement(const InheritedTypeKey& type) const;
  const InheritedWidget* dependOnInheritedOfType(const InheritedTypeKey& type);
  const InheritedWidget* findInheritedOfType(const InheritedTypeKey& type) const;
};

class Element : public BuildContext {
 public:
  explicit Element(Widget widget);
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  virtual ~Element();

  const Widget& widget() const { return widget_; }
  Element* parent() const { return parent_; }
  int depth() const { return depth_; }
  // Stable for the element's life; renderers key their native widgets by it.
  std::uint64_t id() const { return id_; }
  BuildOwner* owner() const { return owner_; }
  bool isMounted() const { return mounted_; }
  bool isDirty() const { return dirty_; }
  // Taken out of the tree this frame; unmounted at the frame's end unless a global key retakes it.
  bool isInactive() const { return inactive_; }

  // Schedules a rebuild for the next frame.
  void markNeedsBuild();
  virtual void visitChildren(const std::function<void(Element&)>& fn) const;

  // Driven by the parent.
  virtual void mount(Element* parent);
  virtual void update(const Widget& newWidget);
  virtual void unmount();
  // Driven by the build owner.
  void rebuild();
  // An inherited widget this element depends on changed.
  virtual void dependencyChanged();
  void mountAsRoot(BuildOwner* owner);
  // Detaches child from this element's storage (a global key moves it elsewhere). Null when this
  // element does not hold it now.
  virtual std::unique_ptr<Element> forgetChild(Element* child);

  // The nearest render element at or above this one.
  RenderElement* nearestRender();
  // This element as a primitive's, else null (cheaper than a dynamic_cast).
  RenderElement* asRender();
  const RenderElement* asRender() const;

 protected:
  virtual void performRebuild() {}
  // Reconciles one child slot with a new widget (null removes the child).
  std::unique_ptr<Element> updateChild(std::unique_ptr<Element> child, const Widget& newWidget);
  // Reconciles a child list: matched in order from both ends while type and key agree; in the
  // middle keyed children follow their key and the rest are built anew.
  std::vector<std::unique_ptr<Element>> updateChildren(std::vector<std::unique_ptr<Element>> old,
                                                       const std::vector<Widget>& widgets);
  std::unique_ptr<Element> inflate(const Widget& widget);
  static void unmountTree(std::unique_ptr<Element> element);
  // Takes a child out of the tree for the rest of the frame (see isInactive).
  void deactivateChild(std::unique_ptr<Element> child);
  void setWidget(const Widget& w) { widget_ = w; }

 private:
  friend class BuildContext;
  friend class InheritedElement;
  friend class RenderElement;
  friend class BuildOwner;

  // The element mounted with w's global key, detached from wherever it is, if it can continue w.
  std::unique_ptr<Element> retakeGlobal(const Widget& w);
  void setInactive(bool inactive);
  void reattach(Element* parent);
  void forgetDependencies();

  Widget widget_;
  Element* parent_ = nullptr;
  BuildOwner* owner_ = nullptr;
  int depth_ = 0;
  std::uint64_t id_;
  bool dirty_ = false;
  bool mounted_ = false;
  bool inactive_ = false;
  // Set by InheritedElement and RenderElement, so walks over the tree need no dynamic_cast.
  bool inherited_ = false;
  bool render_ = false;
  // The nearest inherited element above this one: lookups walk only those.
  InheritedElement* inheritedAbove_ = nullptr;
  // Each inherited element this one depends on, with this element's place in its dependents.
  struct Dependency {
    InheritedElement* on;
    std::uint32_t slot;
  };
  std::vector<Dependency> dependencies_;
};

// An element with a single built child (stateless, stateful).
class ComponentElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent) override;
  void visitChildren(const std::function<void(Element&)>& fn) const override;
  void unmount() override;
  std::unique_ptr<Element> forgetChild(Element* child) override;
  Element* child() const { return child_.get(); }

 protected:
  virtual Widget build() = 0;
  void performRebuild() override;

 private:
  std::unique_ptr<Element> child_;
};

class StatelessElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(const Widget& newWidget) override;

 protected:
  Widget build() override;
};

class StatefulElement : public ComponentElement {
 public:
  explicit StatefulElement(Widget widget);
  ~StatefulElement() override;
  StateBase* state() const { return state_.get(); }
  const std::shared_ptr<StateBase>& sharedState() const { return state_; }
  void mount(Element* parent) override;
  void update(const Widget& newWidget) override;
  void unmount() override;
  void dependencyChanged() override;

 protected:
  Widget build() override;

 private:
  std::shared_ptr<StateBase> state_;
  bool dependenciesChanged_ = false;
  bool initFailed_ = false;
};

class InheritedElement : public Element {
 public:
  explicit InheritedElement(Widget widget);
  void mount(Element* parent) override;
  void update(const Widget& newWidget) override;
  void unmount() override;
  void visitChildren(const std::function<void(Element&)>& fn) const override;
  std::unique_ptr<Element> forgetChild(Element* child) override;
  std::size_t dependentCount() const { return dependents_.size(); }

 private:
  friend class BuildContext;
  friend class Element;
  bool holds(const InheritedTypeKey& type) const {
    return typeHash_ == type.hash && (type_ == type.type || *type_ == *type.type);
  }
  // e's place in dependents_, which e keeps in its Dependency entry.
  std::uint32_t addDependent(Element* e);
  void removeDependent(Element* e, std::uint32_t slot);

  std::unique_ptr<Element> child_;
  std::vector<Element*> dependents_;
  const std::type_info* type_;
  std::size_t typeHash_;
};

// The element of a primitive. Its render children are the nearest render elements below its
// children; composites in between are transparent to renderers.
class RenderElement : public Element {
 public:
  explicit RenderElement(Widget widget) : Element(std::move(widget)) { render_ = true; }
  const RenderWidget& renderWidget() const { return static_cast<const RenderWidget&>(*widget()); }
  const char* kind() const { return renderWidget().kind(); }
  template <typename P>
  const P* propsAs() const {
    auto* p = dynamic_cast<const Primitive<P>*>(widget().get());
    return p ? &p->props() : nullptr;
  }
  void mount(Element* parent) override;
  void update(const Widget& newWidget) override;
  void unmount() override;
  void visitChildren(const std::function<void(Element&)>& fn) const override;
  std::unique_ptr<Element> forgetChild(Element* child) override;

  static constexpr std::uint32_t kNoChangeSlot = ~std::uint32_t{0};

  // The pointer callbacks of this node (the widget's unless the element supplies its own).
  virtual const GestureCallbacks* gestures() const { return renderWidget().gestures(); }
  // Nearest render descendants, in child order.
  std::vector<RenderElement*> renderChildren() const;
  void appendRenderChildren(std::vector<RenderElement*>& out) const;
  // The elements of its widget children, in order.
  const std::vector<std::unique_ptr<Element>>& elementChildren() const { return children_; }
  RenderElement* renderParent() const;

 protected:
  // Lets a subclass (a lazy list) own which children exist.
  virtual std::vector<Widget> childWidgets() const { return renderWidget().children(); }
  void performRebuild() override;
  std::vector<std::unique_ptr<Element>>& childElements() { return children_; }
  void syncChildren();

 private:
  friend class BuildOwner;
  std::vector<std::unique_ptr<Element>> children_;
  // Its place in each of the build owner's change records.
  std::uint32_t changeSlots_[2] = {kNoChangeSlot, kNoChangeSlot};
};

inline RenderElement* Element::asRender() {
  return render_ ? static_cast<RenderElement*>(this) : nullptr;
}
inline const RenderElement* Element::asRender() const {
  return render_ ? static_cast<const RenderElement*>(this) : nullptr;
}

template <typename S>
S* BuildContext::stateAs(Element& e) {
  auto* se = dynamic_cast<StatefulElement*>(&e);
  return se ? dynamic_cast<S*>(se->state()) : nullptr;
}

// Takes e out of list (null when it is not there).
std::unique_ptr<Element> takeElement(std::vector<std::unique_ptr<Element>>& list, Element* e);

// Calls fn for every element below root (root included), depth first in child order.
void visitTree(Element& root, const std::function<void(Element&)>& fn);

}  // namespace ui
