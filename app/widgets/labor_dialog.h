// The "Add labor" dialog of the document editors: its text fields, a note under them, and
// "Cancel" and "Add".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "engine/core/widget.h"
#include "engine/widgets/number_field.h"

namespace app {

struct LaborDialogField {
  std::string key;
  std::string label;
  std::string initial;
  std::string hint;
  std::string prefix;
  bool autofocus = false;
  // A number field: what it takes; "Add" keeps the dialog open while it cannot be read.
  std::optional<ui::NumberRules> number;
};

struct LaborDialogOptions {
  std::vector<LaborDialogField> fields;
  std::string note;  // none when empty
  double width = 360;
};

// The fields' texts in their order on "Add" (keyed "labor-add"), none on "Cancel"
// ("labor-cancel") or when dismissed. "Add" does nothing but show the reasons while a number field
// refuses what it holds.
base::Future<std::optional<std::vector<std::string>>> showLaborDialog(ui::BuildContext& context,
                                                                      LaborDialogOptions options);

}  // namespace app
