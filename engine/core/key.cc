/*
 * Gives keys their identity: value keys compare by tagged text, unique and global keys by the
 * address of a shared slot. Copies of a key share that slot and so stay equal. A global key also
 * reads the slot to reach the mounted element and its state.
 */
#include "engine/core/key.h"

#include <functional>

#include "engine/core/element.h"

namespace ui {

bool Key::operator==(const Key& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::none:
      return true;
    case Kind::value:
      return value_ == o.value_;
    default:
      return global_ == o.global_;
  }
}

// Hashes just what operator== compares, so equal keys hash alike.
std::size_t Key::hash() const {
  if (kind_ == Kind::value) return std::hash<std::string>()(value_);
  return std::hash<const void*>()(global_.get()) ^ static_cast<std::size_t>(kind_);
}

std::string Key::describe() const {
  switch (kind_) {
    case Kind::none:
      return "<no key>";
    case Kind::value:
      return "[" + value_.substr(1) + "]";
    case Kind::unique:
      return "[#unique]";
    case Kind::global:
      return "[#global]";
  }
  return "";
}

// The first character keeps text and number values apart.
Key ValueKey(std::string value) {
  // The number 3 is stored as "i3" and the text "3" as "s3"; describe() drops that first
  // character.
  Key k;
  k.kind_ = Key::Kind::value;
  k.value_ = "s" + value;
  return k;
}

Key ValueKey(std::int64_t value) {
  Key k;
  k.kind_ = Key::Kind::value;
  k.value_ = "i" + std::to_string(value);
  return k;
}

Key UniqueKey() {
  Key k;
  k.kind_ = Key::Kind::unique;
  k.global_ = std::make_shared<Key::GlobalSlot>();
  return k;
}

GlobalKeyBase::GlobalKeyBase() {
  kind_ = Kind::global;
  global_ = std::make_shared<GlobalSlot>();
}

BuildContext* GlobalKeyBase::currentContext() const {
  return global_->element;
}

StateBase* GlobalKeyBase::currentStateBase() const {
  auto* e = dynamic_cast<StatefulElement*>(global_->element);
  return e ? e->state() : nullptr;
}

}  // namespace ui
