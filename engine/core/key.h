// Keys tell reconciliation which old element a new widget continues.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

class Element;
class StateBase;
class BuildContext;

class Key {
 public:
  Key() = default;
  bool empty() const { return kind_ == Kind::none; }
  bool isGlobal() const { return kind_ == Kind::global; }
  bool operator==(const Key& o) const;
  std::size_t hash() const;
  std::string describe() const;

  // Shared slot of a global key: the element currently mounted with it.
  struct GlobalSlot {
    Element* element = nullptr;
  };
  GlobalSlot* globalSlot() const { return global_.get(); }

 protected:
  enum class Kind { none, value, unique, global };
  Kind kind_ = Kind::none;
  std::string value_;
  std::shared_ptr<GlobalSlot> global_;  // identity for unique and global keys

  friend Key ValueKey(std::string value);
  friend Key ValueKey(std::int64_t value);
  friend Key UniqueKey();
};

// Equal when the values are equal (the text "3" and the number 3 differ).
Key ValueKey(std::string value);
Key ValueKey(std::int64_t value);
inline Key ValueKey(const char* value) {
  return ValueKey(std::string(value));
}
inline Key ValueKey(int value) {
  return ValueKey(static_cast<std::int64_t>(value));
}
// A key equal only to itself: a widget built with a fresh one always gets fresh state.
Key UniqueKey();

// A key unique in the whole tree that reaches the element and state mounted with it.
class GlobalKeyBase : public Key {
 public:
  GlobalKeyBase();
  BuildContext* currentContext() const;
  StateBase* currentStateBase() const;
};

template <typename S = StateBase>
class GlobalKey : public GlobalKeyBase {
 public:
  S* currentState() const { return dynamic_cast<S*>(currentStateBase()); }
};

struct KeyHash {
  std::size_t operator()(const Key& k) const { return k.hash(); }
};

}  // namespace ui
