// List rows that carry a check box, a switch or a radio: a title, an optional subtitle and a
// secondary widget, where a tap anywhere on the row flips the control.
#pragma once

#include <functional>
#include <optional>

#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

// Which side of the row the control sits on; the secondary widget takes the other side.
enum class ListTileControlAffinity { leading, trailing, platform };

struct CheckboxListTileProps {
  Key key;
  std::optional<bool> value = false;  // none only when tristate
  // None disables the row and its box.
  std::function<void(std::optional<bool>)> onChanged;
  bool tristate = false;
  Widget title;
  Widget subtitle;
  Widget secondary;
  ListTileControlAffinity controlAffinity = ListTileControlAffinity::platform;  // trailing
  bool dense = false;
  bool isThreeLine = false;
  bool selected = false;
  bool enabled = true;
  std::optional<Color> activeColor;
};
Widget CheckboxListTile(CheckboxListTileProps p);

struct SwitchListTileProps {
  Key key;
  bool value = false;
  std::function<void(bool)> onChanged;  // none disables the row and its switch
  Widget title;
  Widget subtitle;
  Widget secondary;
  ListTileControlAffinity controlAffinity = ListTileControlAffinity::platform;  // trailing
  bool dense = false;
  bool isThreeLine = false;
  bool selected = false;
  bool enabled = true;
  std::optional<Color> activeColor;
};
Widget SwitchListTile(SwitchListTileProps p);

// One choice of a group: a radio, a title, an optional subtitle and an optional trailing widget
// (a button acts on its own; a tap elsewhere on the row chooses it). A disabled row and its radio
// are inert and drawn as such.
struct RadioListTileProps {
  Key key;
  bool selected = false;
  std::function<void()> onSelected;  // none disables the row and its radio
  Widget title;
  Widget subtitle;
  Widget trailing;
  bool dense = false;
  bool isThreeLine = false;
  bool enabled = true;
  std::optional<Color> activeColor;
};
Widget RadioListTile(RadioListTileProps p);

}  // namespace ui
