// What assistive technology sees of a window: the primitives that mean something to a user (a
// button, a field, a heading, a row) as a tree of nodes with a role, a name, states and the
// actions they take, placed where the layout put them. Built fresh from the element tree; the
// platform layer maps it to its own accessibility objects. GTK-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/binding.h"
#include "engine/core/geometry.h"
#include "engine/core/text_input.h"

namespace ui {

enum class SemanticsRole {
  group,  // the window's root, and a named box around several things
  label,
  button,
  checkBox,
  radio,
  toggle,  // a switch
  textField,
  passwordField,
  comboBox,
  list,
  listItem,
  tab,
  tabList,
  dialog,
  heading,
  link,
  image,
  menu,
  menuItem,
  tableRow,
  tableCell,
  slider,
  progressBar,
};
const char* semanticsRoleName(SemanticsRole role);

// Names a node across frames: the primitive that makes it, and a link's span within its text
// (or kCellPart for the table cell around the primitive).
inline constexpr int kCellPart = -2;
struct SemanticsKey {
  std::uint64_t element = 0;
  int part = -1;
  bool operator==(const SemanticsKey&) const = default;
};

struct SemanticsNode {
  SemanticsKey key;
  SemanticsRole role = SemanticsRole::group;
  std::string name;
  std::string description;
  std::string value;  // a field's text (bullets when obscured), a slider's number
  Rect rect;          // in window coordinates; empty without layout
  bool focusable = false;
  bool focused = false;
  bool enabled = true;
  bool selected = false;
  bool editable = false;
  bool multiline = false;
  bool obscured = false;
  std::optional<bool> checked;   // checkable roles only
  std::optional<bool> expanded;  // expandable roles only
  bool pressable = false;        // has a press (or toggle) action
  TextSelection selection;       // fields
  std::vector<SemanticsNode> children;

  // The first node at or below this one (depth first) that matches.
  const SemanticsNode* find(SemanticsRole role, const std::string& name) const;
};

// The window's tree: a group root holding the nodes of every primitive shown, the focused one
// marked. Rects come from the engine's layout when it lays the binding's frames out.
SemanticsNode semanticsTreeOf(Binding& binding);

// Actions on the live tree by key; false when the node is gone or takes no such action.
// Press runs the node's tap (a button's press, a toggle's flip, a tab's selection).
bool semanticsPress(Binding& binding, const SemanticsKey& key);
// Moves the keyboard focus to a field.
bool semanticsFocus(Binding& binding, const SemanticsKey& key);
// A field's text and selection, as the user's edit (input filters apply).
bool semanticsEdit(Binding& binding, const SemanticsKey& key, const TextEditingValue& value);
std::optional<TextEditingValue> semanticsTextOf(Binding& binding, const SemanticsKey& key);

}  // namespace ui
