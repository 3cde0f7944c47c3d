// Keyboard focus: nodes attached to the tree by Focus widgets, scopes that keep traversal inside a
// route, key events that bubble from the focused node to its ancestors until one handles them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/change_notifier.h"
#include "engine/core/element.h"
#include "engine/core/keyboard.h"

namespace ui {

class FocusNode;
using KeyHandler = std::function<KeyEventResult(FocusNode&, const KeyEvent&)>;

struct FocusNodeOptions {
  std::string debugLabel;
  bool skipTraversal = false;
  bool canRequestFocus = true;
  KeyHandler onKeyEvent;
};

// Listeners hear when hasFocus() changes.
class FocusNode : public base::ChangeNotifier {
 public:
  explicit FocusNode(FocusNodeOptions options = {});
  ~FocusNode() override;
  static std::shared_ptr<FocusNode> create(FocusNodeOptions options = {}) {
    return std::make_shared<FocusNode>(std::move(options));
  }

  bool hasPrimaryFocus() const;
  // This node or one below it has the primary focus.
  bool hasFocus() const;
  void requestFocus();
  void unfocus();

  bool skipTraversal = false;
  bool canRequestFocus = true;
  // Text inputs give up focus when a pointer goes down outside them.
  bool unfocusOnTapOutside = false;
  // Text inputs: keys that edit text stay with them, ahead of shortcuts bound above.
  bool editsText = false;
  KeyHandler onKeyEvent;
  std::string debugLabel;

  BuildContext* context() const { return element_; }
  // The nearest node above this one in the tree.
  FocusNode* parentNode() const;
  virtual bool isScope() const { return false; }

 private:
  friend class FocusAttachment;
  Element* element_ = nullptr;
};

class FocusScopeNode : public FocusNode {
 public:
  using FocusNode::FocusNode;
  static std::shared_ptr<FocusScopeNode> create(FocusNodeOptions options = {}) {
    return std::make_shared<FocusScopeNode>(std::move(options));
  }
  bool isScope() const override { return true; }
};

// Ties a node to the element of the Focus widget that holds it.
class FocusAttachment {
 public:
  static void attach(FocusNode& node, Element* element);
  static void detach(FocusNode& node, Element* element);
};

class FocusManager {
 public:
  FocusNode* primaryFocus() const { return primary_; }
  void setPrimaryFocus(FocusNode* node);
  // Takes the focus away for good: no scope hands it back to that node later.
  void dropFocus();
  // A focused node that leaves the tree hands the focus to its nearest remaining scope.
  void nodeDetached(FocusNode* node);
  // The subtree under top leaves parent this frame: if the focus is inside, this finds where it
  // lands when the focused node is unmounted (unless a global key moves the subtree back).
  void subtreeLeaving(Element& top, Element& parent);

  // Sends a key to the focused node, then its ancestors. Unhandled Tab and Shift+Tab move focus.
  // With nothing focused, the scope on top takes the focus first, handing it to the node it last
  // held if that is still there (the page's, once a dialog above it closed).
  KeyEventResult dispatchKey(const KeyEvent& event);
  // Moves the primary focus to the next (or previous) traversable node in the current scope.
  bool nextFocus() { return moveFocus(true); }
  bool previousFocus() { return moveFocus(false); }
  // A pointer went down on target: text inputs elsewhere lose focus.
  void handlePointerDown(Element* target);
  // A handler that sees keys nobody in the focus chain handled; the latest added is asked first.
  // Gives the id that removes it.
  int addFallbackHandler(KeyHandler handler);
  void removeFallbackHandler(int id);

  base::ChangeNotifier& changes() { return changes_; }

 private:
  // Where focus lands when the focused node goes: its scope, and the nearest node on its way up
  // (a shortcut widget, perhaps), from which keys keep bubbling.
  struct Landing {
    FocusNode* scope = nullptr;
    FocusNode* anchor = nullptr;
  };
  static Landing landingAbove(Element* e);
  FocusNode* keyPathStart() const;
  bool moveFocus(bool forward);
  FocusNode* primary_ = nullptr;
  Landing pending_;              // for a primary node whose subtree is leaving
  FocusNode* anchor_ = nullptr;  // set while a scope holds the focus a removed node had
  std::vector<std::pair<FocusNode*, FocusNode*>> lastFocused_;  // scope, node it last held
  base::ChangeNotifier changes_;
  std::vector<std::pair<int, KeyHandler>> fallbacks_;
  int nextFallbackId_ = 1;
};

// Every traversable node in the scope, in tree order (nested scopes and offstage parts skipped).
std::vector<FocusNode*> traversalOrder(FocusNode& scope);
// The scope traversal uses when nothing has focus: the last visible scope in tree order.
FocusNode* activeScope(Element& root);

// Whether an element sits under an Offstage primitive that hides it.
bool isOffstage(const Element& e);

}  // namespace ui
