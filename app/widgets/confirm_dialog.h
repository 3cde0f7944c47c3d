// A yes-or-no question before an action that cannot be undone.
#pragma once

#include <string>

#include "base/future.h"
#include "engine/core/forward.h"

namespace app {

struct ConfirmDialogProps {
  std::string title;
  std::string message;  // empty: the title alone
  std::string confirmLabel;
  bool filledConfirm = false;  // the confirming button filled rather than plain
  // The buttons' keys: keyPrefix + "-cancel" and keyPrefix + "-confirm".
  std::string keyPrefix;
  std::string cancelLabel = "Cancel";
};

// True only when the confirming button was pressed; Cancel and a dismissed dialog give false.
base::Future<bool> confirmDialog(ui::BuildContext& context, ConfirmDialogProps props);

// "Sign out?": resolves to true only when the user confirms.
base::Future<bool> confirmSignOut(ui::BuildContext& context);

}  // namespace app
