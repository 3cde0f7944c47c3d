// A dialog or sheet whose form must hold what its fields take before it closes.
#pragma once

#include "engine/core/forward.h"
#include "engine/core/key.h"
#include "engine/widgets/form.h"

namespace app {

// Closes the dialog of `dialog` with true when every field of `form` is valid; otherwise it stays
// open, each field saying why under itself and the first one focused.
void closeIfValid(ui::BuildContext& dialog, const ui::GlobalKey<ui::FormState>& form);

}  // namespace app
