// The dialog in which staff paste rows copied from a spreadsheet: one tall field filled with a
// sample, "Cancel" and "Import".
#pragma once

#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/element.h"

namespace app {

// Dialogs of 420 of content: the dialog adds 24 each side.
inline constexpr double kShowDialogWidth = 420 + 2 * 24;

struct ShowPasteDialogOptions {
  std::string title;
  std::string helperText;
  std::string sample;
  int lines = 8;
  std::string fieldKey;
  std::string importKey;
};

// The field's whole text after "Import"; none after "Cancel" or any other way of closing.
base::Future<std::optional<std::string>> showPasteDialog(ui::BuildContext& context,
                                                         ShowPasteDialogOptions options);

}  // namespace app
