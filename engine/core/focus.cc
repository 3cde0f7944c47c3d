/*
 * Tracks which node holds the keyboard focus and moves it as the user tabs, taps elsewhere or the
 * tree changes. Parents, scopes and tab order aren't stored; they are found by walking elements
 * when asked, so they follow the tree as it is at that moment. The widget's state ties a node to
 * its element, and nodes pass requests to the manager reached through the binding. Removal takes
 * two steps: subtreeLeaving notes a landing place while the parent is known, and nodeDetached uses
 * it once the node goes. The manager holds raw pointers, so a node must pass through nodeDetached
 * before it dies.
 */
#include "engine/core/focus.h"

#include <algorithm>

#include "engine/core/binding.h"
#include "engine/core/focus_widgets.h"

namespace ui {

namespace {
// Null when no binding exists, so a node can still be queried or destroyed then; callers check for
// it.
FocusManager* manager() {
  auto* b = Binding::maybeInstance();
  return b ? &b->focusManager() : nullptr;
}

// Nothing is focused, or only a scope above the node stands in for its nodes.
bool mayAutofocus(const FocusManager& m, const FocusNode& n) {
  FocusNode* focused = m.primaryFocus();
  if (!focused) return true;
  if (!focused->isScope()) return false;
  // A focused scope gives way only to nodes inside it. A scope elsewhere, such as a sibling
  // route's, keeps its focus.
  for (FocusNode* p = n.parentNode(); p; p = p->parentNode())
    if (p == focused) return true;
  return false;
}

class FocusStateBase : public State<class Focus> {
 public:
  FocusNode& node() { return *node_; }

  void initState() override {
    node_ = widget().props.focusNode;
    if (!node_) {
      node_ = widget().isScope ? std::shared_ptr<FocusNode>(FocusScopeNode::create())
                               : FocusNode::create();
    }
    applyOptions();
    listen();
    if (widget().props.autofocus) {
      // The widget may be gone by the time the frame ends, so the callback holds the node weakly
      // and checks again that it is attached and visible.
      std::weak_ptr<FocusNode> weak = node_;
      Binding::of(context()).addPostFrameCallback([weak] {
        auto n = weak.lock();
        if (n && n->context() && !isOffstage(n->context()->element())) {
          auto* m = manager();
          if (m && mayAutofocus(*m, *n)) n->requestFocus();
        }
      });
    }
  }
  void didUpdateWidget(const class Focus& old) override {
    // A widget that stops supplying a node keeps the current one; only a different supplied node
    // causes a swap.
    if (widget().props.focusNode && widget().props.focusNode != node_) {
      node_->removeListener(listener_);
      // Runs while the old node still has its element, from which nodeDetached finds the scope
      // that takes over its focus.
      FocusAttachment::detach(*node_, &context().element());
      node_ = widget().props.focusNode;
      listen();
    }
    (void)old;
    // After the swap, so that a new node gets the options too.
    applyOptions();
  }
  void dispose() override {
    node_->removeListener(listener_);
    FocusAttachment::detach(*node_, &context().element());
  }
  Widget build(BuildContext&) override { return widget().props.child; }

 private:
  void listen() {
    FocusAttachment::attach(*node_, &context().element());
    hadFocus_ = node_->hasFocus();
    listener_ = node_->addListener([this] {
      bool now = node_->hasFocus();
      // A focus move notifies the old and the new chain, so a shared ancestor hears it twice
      // though nothing changed for it. Moving from A to B under P, P has focus at both calls and
      // onFocusChange stays quiet.
      if (now != hadFocus_) {
        hadFocus_ = now;
        if (widget().props.onFocusChange) widget().props.onFocusChange(now);
      }
    });
  }
  // Writes only the options the widget sets, so a node supplied from outside keeps its own values
  // for the rest.
  void applyOptions() {
    const auto& p = widget().props;
    if (p.onKeyEvent) node_->onKeyEvent = p.onKeyEvent;
    if (p.canRequestFocus) node_->canRequestFocus = *p.canRequestFocus;
    if (p.skipTraversal) node_->skipTraversal = *p.skipTraversal;
  }
  std::shared_ptr<FocusNode> node_;
  base::Listenable::ListenerId listener_ = 0;
  bool hadFocus_ = false;
};

FocusNode* nodeOf(Element& e) {
  auto* se = dynamic_cast<StatefulElement*>(&e);
  if (!se) return nullptr;
  auto* fs = dynamic_cast<FocusStateBase*>(se->state());
  return fs ? &fs->node() : nullptr;
}

// The nearest scope above n.
FocusNode* scopeOf(const FocusNode& n) {
  // Starts at the parent, so a scope's own scope is the one enclosing it.
  for (FocusNode* p = n.parentNode(); p; p = p->parentNode())
    if (p->isScope()) return p;
  return nullptr;
}

}  // namespace

// ---- FocusNode ----------------------------------------------------------------------------------

FocusNode::FocusNode(FocusNodeOptions o)
    : skipTraversal(o.skipTraversal),
      canRequestFocus(o.canRequestFocus),
      onKeyEvent(std::move(o.onKeyEvent)),
      debugLabel(std::move(o.debugLabel)) {}

// Clears the manager's raw pointers to this node, even if it was never attached.
FocusNode::~FocusNode() {
  if (auto* m = manager()) m->nodeDetached(this);
}

bool FocusNode::hasPrimaryFocus() const {
  auto* m = manager();
  return m && m->primaryFocus() == this;
}

bool FocusNode::hasFocus() const {
  auto* m = manager();
  for (FocusNode* n = m ? m->primaryFocus() : nullptr; n; n = n->parentNode())
    if (n == this) return true;
  return false;
}

void FocusNode::requestFocus() {
  if (!element_ || !canRequestFocus) return;
  if (auto* m = manager()) m->setPrimaryFocus(this);
}

// Also works on an ancestor of the focused node: the focus is dropped wherever it sits below.
void FocusNode::unfocus() {
  auto* m = manager();
  if (m && hasFocus()) m->dropFocus();
}

FocusNode* FocusNode::parentNode() const {
  if (!element_) return nullptr;
  // Skips the node's own element, which would only yield this node again.
  for (Element* e = element_->parent(); e; e = e->parent())
    if (auto* n = nodeOf(*e)) return n;
  return nullptr;
}

void FocusAttachment::attach(FocusNode& node, Element* element) {
  node.element_ = element;
}

void FocusAttachment::detach(FocusNode& node, Element* element) {
  // A node may already be attached to another element; the earlier holder must not cut that newer
  // tie.
  if (node.element_ != element) return;
  if (auto* m = manager()) m->nodeDetached(&node);
  node.element_ = nullptr;
}

// ---- FocusManager -------------------------------------------------------------------------------

void FocusManager::setPrimaryFocus(FocusNode* node) {
  // An explicit choice overrides any landing worked out for a removal, even when the node stays
  // the same.
  pending_ = {};
  anchor_ = nullptr;
  if (node == primary_) return;
  std::vector<FocusNode*> affected;
  for (FocusNode* n = primary_; n; n = n->parentNode()) affected.push_back(n);
  primary_ = node;
  for (FocusNode* n = primary_; n; n = n->parentNode()) affected.push_back(n);
  // Each scope remembers the node it last held, to hand the focus back when it takes it again.
  if (node && !node->isScope()) {
    if (FocusNode* scope = scopeOf(*node)) {
      // One entry for each scope: the new node replaces the one remembered before.
      std::erase_if(lastFocused_, [scope](const auto& e) { return e.first == scope; });
      lastFocused_.emplace_back(scope, node);
    }
  }
  // Listeners run last, so hasFocus() already gives the new answer when they ask.
  for (FocusNode* n : affected) n->notifyListeners();
  changes_.notifyListeners();
}

void FocusManager::dropFocus() {
  FocusNode* dropped = primary_;
  // Forgotten first, or dispatchKey would give the focus back to this node at the next key.
  std::erase_if(lastFocused_, [dropped](const auto& e) { return e.second == dropped; });
  setPrimaryFocus(nullptr);
}

namespace {
Element* elementOf(const FocusNode* n) {
  return n && n->context() ? &n->context()->element() : nullptr;
}

// Whether e, taken out of the tree this frame, was taken out with top.
bool leavesWith(Element* e, const Element& top) {
  // Parent links of a removed element still lead up to top, which tells this removal from another
  // in the same frame.
  if (!e || !e->isInactive()) return false;
  for (; e; e = e->parent())
    if (e == &top) return true;
  return false;
}
}  // namespace

// The first node met is the anchor and the first scope ends the walk; they may be the same node.
// For a field inside CallbackShortcuts inside a scope, the anchor is the shortcuts node. Without a
// scope the result is empty, as an anchor alone can't hold focus.
FocusManager::Landing FocusManager::landingAbove(Element* e) {
  Landing out;
  for (; e; e = e->parent()) {
    FocusNode* n = nodeOf(*e);
    if (!n) continue;
    if (!out.anchor) out.anchor = n;
    if (n->isScope()) {
      out.scope = n;
      break;
    }
  }
  if (!out.scope) return {};
  return out;
}

void FocusManager::subtreeLeaving(Element& top, Element& parent) {
  if (!primary_) return;
  // A landing chosen earlier this frame may itself be leaving now. If a field goes first and then
  // the part holding its scope, the landing is worked out again from the higher parent.
  if (leavesWith(elementOf(primary_), top) || leavesWith(elementOf(pending_.scope), top) ||
      leavesWith(elementOf(pending_.anchor), top))
    pending_ = landingAbove(&parent);
  if (leavesWith(elementOf(anchor_), top)) {
    Landing l = landingAbove(&parent);
    // An anchor is of use only below the scope that holds the focus.
    anchor_ = l.scope == primary_ ? l.anchor : nullptr;
  }
}

void FocusManager::nodeDetached(FocusNode* node) {
  std::erase_if(lastFocused_,
                [node](const auto& e) { return e.first == node || e.second == node; });
  if (anchor_ == node) anchor_ = nullptr;
  if (pending_.scope == node || pending_.anchor == node) pending_ = {};
  if (primary_ != node) return;
  Landing to;
  // A node without an element gives no landing, so the focus ends up with nobody.
  if (Element* e = elementOf(node)) {
    if (e->isInactive()) {
      to = pending_;  // it left this frame with its subtree
    } else if (e->isMounted()) {
      to = landingAbove(e->parent());  // its widget took another node
    }
  }
  pending_ = {};
  primary_ = to.scope;
  anchor_ = to.anchor != to.scope ? to.anchor : nullptr;
  if (primary_) primary_->notifyListeners();
  changes_.notifyListeners();
}

// Keys start at the anchor so that shortcuts between a removed field and its scope keep working.
// If the anchor no longer sits under the focused scope, they start at the scope.
FocusNode* FocusManager::keyPathStart() const {
  if (!anchor_ || !primary_) return primary_;
  for (FocusNode* n = anchor_; n; n = n->parentNode())
    if (n == primary_) return anchor_;
  return primary_;
}

KeyEventResult FocusManager::dispatchKey(const KeyEvent& event) {
  if (!primary_) {
    auto* b = Binding::maybeInstance();
    if (FocusNode* top = b && b->rootElement() ? activeScope(*b->rootElement()) : nullptr) {
      FocusNode* to = top;
      // The remembered node must still be in the tree, focusable, visible and under this same
      // scope; otherwise the scope itself takes the focus.
      for (auto [scope, last] : lastFocused_) {
        Element* e = elementOf(last);
        if (scope == top && e && !e->isInactive() && last->canRequestFocus && !isOffstage(*e) &&
            scopeOf(*last) == top)  // a global key may have moved it elsewhere
          to = last;
      }
      setPrimaryFocus(to);
    }
  }
  for (FocusNode* n = keyPathStart(); n; n = n->parentNode()) {
    if (n->onKeyEvent && n->onKeyEvent(*n, event) == KeyEventResult::handled)
      return KeyEventResult::handled;
  }
  // A handler may remove itself (its navigator goes away); ask a copy.
  auto fallbacks = fallbacks_;
  for (auto it = fallbacks.rbegin(); it != fallbacks.rend(); ++it) {
    // No node in the chain stands behind a fallback, so the handler gets an unattached one.
    FocusNode dummy;
    if (it->second && it->second(dummy, event) == KeyEventResult::handled)
      return KeyEventResult::handled;
  }
  // Reached only when nodes and fallbacks all declined, so a handler can claim Tab for itself. The
  // key counts as handled even if there was nowhere to move.
  if (event.key == LogicalKey::tab && event.isDownOrRepeat() && !event.control && !event.alt) {
    moveFocus(!event.shift);
    return KeyEventResult::handled;
  }
  return KeyEventResult::ignored;
}

int FocusManager::addFallbackHandler(KeyHandler handler) {
  // Ids are not reused, so removing one twice does nothing.
  int id = nextFallbackId_++;
  fallbacks_.emplace_back(id, std::move(handler));
  return id;
}

void FocusManager::removeFallbackHandler(int id) {
  std::erase_if(fallbacks_, [id](const auto& f) { return f.first == id; });
}

void FocusManager::handlePointerDown(Element* target) {
  if (!primary_ || !primary_->unfocusOnTapOutside || !primary_->context()) return;
  Element* focused = &primary_->context()->element();
  // A tap on the focused element or anything inside it keeps the focus; a null target drops it.
  for (Element* e = target; e; e = e->parent())
    if (e == focused) return;
  dropFocus();
}

bool FocusManager::moveFocus(bool forward) {
  // A scope holding the focus itself (its node went) traverses its own nodes.
  FocusNode* scope = primary_ && primary_->isScope() ? primary_ : nullptr;
  for (FocusNode* n = primary_ && !scope ? primary_->parentNode() : nullptr; n; n = n->parentNode())
    if (n->isScope()) {
      scope = n;
      break;
    }
  if (!scope) {
    auto* b = Binding::maybeInstance();
    if (b && b->rootElement()) scope = activeScope(*b->rootElement());
  }
  if (!scope) return false;
  auto order = traversalOrder(*scope);
  if (order.empty()) return false;
  // A scope, a skipped node or no focus at all isn't in the order, so traversal enters at an end.
  // With A, B, C: forward from C wraps to A, backward from A to C, and backward from the scope
  // itself gives C.
  auto it = std::find(order.begin(), order.end(), primary_);
  FocusNode* next;
  if (it == order.end()) {
    next = forward ? order.front() : order.back();
  } else if (forward) {
    next = (it + 1 == order.end()) ? order.front() : *(it + 1);
  } else {
    next = (it == order.begin()) ? order.back() : *(it - 1);
  }
  next->requestFocus();
  return true;
}

bool isOffstage(const Element& e) {
  // Starts at the parent, since a hiding element hides its children and not itself.
  for (const Element* p = e.parent(); p; p = p->parent()) {
    if (auto* r = p->asRender(); r && r->renderWidget().hidesChildren()) return true;
  }
  return false;
}

std::vector<FocusNode*> traversalOrder(FocusNode& scope) {
  std::vector<FocusNode*> out;
  if (!scope.context()) return out;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (auto* r = e.asRender(); r && r->renderWidget().hidesChildren()) return;
    if (FocusNode* n = nodeOf(e); n && n != &scope) {
      // A nested scope is left out with everything below it. A node that merely can't take focus
      // is passed over, but its children are still visited.
      if (n->isScope()) return;
      if (n->canRequestFocus && !n->skipTraversal) out.push_back(n);
    }
    e.visitChildren(walk);
  };
  scope.context()->element().visitChildren(walk);
  return out;
}

FocusNode* activeScope(Element& root) {
  FocusNode* last = nullptr;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (auto* r = e.asRender(); r && r->renderWidget().hidesChildren()) return;
    // Later visits overwrite earlier ones, so a nested scope beats the one around it, and a dialog
    // placed after the page beats the page.
    if (FocusNode* n = nodeOf(e); n && n->isScope()) last = n;
    e.visitChildren(walk);
  };
  walk(root);
  return last;
}

// ---- Widgets ------------------------------------------------------------------------------------

std::shared_ptr<StateBase> Focus::createState() const {
  return std::make_shared<FocusStateBase>();
}

FocusNode* Focus::of(BuildContext& context) {
  // Starts at the context's own element, so a Focus asking with its own context gets its own node.
  for (Element* e = &context.element(); e; e = e->parent())
    if (auto* n = nodeOf(*e)) return n;
  return nullptr;
}

FocusNode* FocusScope::of(BuildContext& context) {
  for (Element* e = &context.element(); e; e = e->parent())
    if (auto* n = nodeOf(*e); n && n->isScope()) return n;
  return nullptr;
}

Widget Focus(FocusProps props) {
  return std::make_shared<const class Focus>(std::move(props));
}

Widget FocusScope(FocusProps props) {
  return std::make_shared<const class Focus>(std::move(props), true);
}

Widget CallbackShortcuts(CallbackShortcutsProps props) {
  // Shared, so copies of the key handler use one list.
  auto bindings = std::make_shared<std::vector<ShortcutBinding>>(std::move(props.bindings));
  // The node can't take focus or a tab stop, yet keys still reach it, since bubbling checks
  // neither option.
  return Focus({.key = std::move(props.key),
                .onKeyEvent =
                    [bindings](FocusNode&, const KeyEvent& e) {
                      for (auto& b : *bindings) {
                        if (b.activator.accepts(e)) {
                          // The first match ends the search and consumes the key, even with no
                          // action bound.
                          if (b.action) b.action();
                          return KeyEventResult::handled;
                        }
                      }
                      return KeyEventResult::ignored;
                    },
                .canRequestFocus = false,
                .skipTraversal = true,
                .child = std::move(props.child)});
}

}  // namespace ui
