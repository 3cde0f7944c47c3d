/*
 * Closes a form dialog once validation passes; with no current form state it closes unchecked.
 */
#include "app/widgets/form_dialog.h"

#include "engine/core/navigator.h"

namespace app {

void closeIfValid(ui::BuildContext& dialog, const ui::GlobalKey<ui::FormState>& form) {
  if (auto* state = form.currentState(); state && !state->validate()) return;
  ui::Navigator::pop(dialog, true);
}

}  // namespace app
