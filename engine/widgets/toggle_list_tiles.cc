/*
 * Builds list rows in which the row and the control inside it report through one callback. Each
 * builder first folds enabled and the caller's callback into one function, left empty when the row
 * must be inert; the control receives that function, and the tile receives it or a tap derived
 * from it. No state is kept here: the callback carries the change out, and the row shows it when
 * the caller builds it again with the new value.
 */
#include "engine/widgets/toggle_list_tiles.h"

#include "engine/widgets/cards.h"
#include "engine/widgets/toggles.h"

namespace ui {

namespace {
// An empty onTap disables the tile, so no separate flag is passed. Only leading is tested, so
// platform lands on the trailing side.
Widget row(Key key, Widget control, Widget secondary, ListTileControlAffinity affinity,
           Widget title, Widget subtitle, bool dense, bool isThreeLine, bool selected,
           std::function<void()> onTap) {
  bool leading = affinity == ListTileControlAffinity::leading;
  // Designated initializers run in the order written: enabled reads onTap before the last one
  // moves it away.
  return ListTile({.key = std::move(key),
                   .leading = leading ? control : std::move(secondary),
                   .title = std::move(title),
                   .subtitle = std::move(subtitle),
                   .trailing = leading ? std::move(secondary) : control,
                   .dense = dense,
                   .isThreeLine = isThreeLine,
                   .enabled = static_cast<bool>(onTap),
                   .selected = selected,
                   .onTap = std::move(onTap)});
}
}  // namespace

Widget CheckboxListTile(CheckboxListTileProps p) {
  std::function<void(std::optional<bool>)> changed;
  if (p.enabled && p.onChanged) changed = p.onChanged;
  std::function<void()> tap;
  if (changed) {
    // The row steps through the same values as the box: false, true, (none when tristate).
    tap = [v = p.value, tristate = p.tristate, changed] {
      std::optional<bool> next;
      // None compares unequal to both false and true, so it falls to the last branch and gives
      // false, as true does without tristate.
      if (v == false)
        next = true;
      else if (v == true && tristate)
        next = std::nullopt;
      else
        next = false;
      // v is the value of this build, so two taps before a rebuild both report the same next
      // value.
      changed(next);
    };
  }
  Widget box = Checkbox({.value = p.value,
                         .onChanged = changed,
                         .tristate = p.tristate,
                         .activeColor = p.activeColor});
  return row(std::move(p.key), std::move(box), std::move(p.secondary), p.controlAffinity,
             std::move(p.title), std::move(p.subtitle), p.dense, p.isThreeLine, p.selected,
             std::move(tap));
}

Widget SwitchListTile(SwitchListTileProps p) {
  std::function<void(bool)> changed;
  if (p.enabled && p.onChanged) changed = p.onChanged;
  std::function<void()> tap;
  if (changed) tap = [v = p.value, changed] { changed(!v); };
  Widget toggle = Switch({.value = p.value, .onChanged = changed, .activeColor = p.activeColor});
  return row(std::move(p.key), std::move(toggle), std::move(p.secondary), p.controlAffinity,
             std::move(p.title), std::move(p.subtitle), p.dense, p.isThreeLine, p.selected,
             std::move(tap));
}

Widget RadioListTile(RadioListTileProps p) {
  std::function<void()> chosen;
  if (p.enabled && p.onSelected) chosen = p.onSelected;
  // The radio gets a copy, since chosen is still needed for the tile's enabled and onTap. Nothing
  // here holds back onSelected when the row is already selected.
  Widget radio =
      Radio({.selected = p.selected, .onSelected = chosen, .activeColor = p.activeColor});
  return ListTile({.key = std::move(p.key),
                   .leading = std::move(radio),
                   .title = std::move(p.title),
                   .subtitle = std::move(p.subtitle),
                   .trailing = std::move(p.trailing),
                   .dense = p.dense,
                   .isThreeLine = p.isThreeLine,
                   .enabled = static_cast<bool>(chosen),
                   .selected = p.selected,
                   .onTap = std::move(chosen)});
}

}  // namespace ui
